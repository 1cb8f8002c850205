// Communication resource over a byte stream with a listener-fed receive FIFO.
#include "velkcomm/IOStreamCommRsc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/IOExc.h"
#include "platform/IOStream.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"
#include "platform/SysUtil.h"
#include "platform/Waitable.h"
#include "velkcomm/NullDataIntegrity.h"

namespace {

// Moves bytes between callers and a stream: writes go straight to its output side, while a
// listener thread fills fifo_ and readers take bytes from there. A reader that finds too few sets
// the FIFO's threshold to the number missing and sleeps on event_, which a stop request also sets.
// Threshold, event_ and busy_ belong to the whole object, not to each reader. open() has to come
// before reading or writing; close() just asks the listener to end, and the next open() or the
// destructor joins it.
std::atomic<int> g_resourceCount{0};

// Clears the trigger level and the busy flag on every way out of a wait.
class WaitScope {
public:
    WaitScope(ByteFIFO& fifo, std::atomic<bool>& busy) : fifo_(fifo), busy_(busy) {}
    ~WaitScope() {
        fifo_.setThreshold(0);
        busy_.store(false);
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    ByteFIFO& fifo_;
    std::atomic<bool>& busy_;
};

}  // namespace

IOStreamCommRsc::IOStreamCommRsc(IOStream* stream, int fifoCapacity, const char* namePrefix, VCDataIntegrity* integrity,
                                 ListenerEndFn onListenerEnd, void* context)
    : fifo_(),
      p_listener_(nullptr),
      onListenerEnd_(onListenerEnd),
      p_context_(context),
      p_stream_(stream),
      event_(),
      busy_(false),
      p_integrity_(integrity != nullptr ? integrity : &NullDataIntegrity::shared()) {
    fifo_.allocate(fifoCapacity > 0 ? fifoCapacity : 0);
    fifo_.setEvent(&event_);
    const int number = ++g_resourceCount;
    std::snprintf(name_, sizeof name_, "%sTh%d", namePrefix != nullptr ? namePrefix : "", number);
}

IOStreamCommRsc::~IOStreamCommRsc() {
    if (p_listener_ != nullptr) {
        if (p_listener_->isAlive()) {
            // Stopping comes before the delete, whose join would otherwise wait for a listener
            // still in its read.
            stopListener();
        }
        delete p_listener_;  // joins the thread
        p_listener_ = nullptr;
    }
    // Members are destroyed in reverse order, event_ before fifo_, so the FIFO has to let go of
    // the event first.
    fifo_.setEvent(nullptr);
}

void IOStreamCommRsc::startListener() {
    if (p_stream_ == nullptr || p_stream_->getInputStream() == nullptr) {
        throw IOStreamClosedExc();
    }
    if (p_listener_ != nullptr) {
        return;
    }
    p_listener_ = new InputStreamListener(p_stream_->getInputStream(), &fifo_, name_, onListenerEnd_, p_context_);
}

void IOStreamCommRsc::setFrameWake(bool on) {
    fifo_.setLengthPrefixedUnits(on);
}

void IOStreamCommRsc::open() {
    if (isOpen()) {
        throw IOStreamAlreadyOpenExc();
    }
    if (p_listener_ == nullptr) {
        startListener();
    }
    if (p_listener_->hasHandle()) {
        // A listener that ended by itself or was stopped by close(): join it first.
        p_listener_->stop();
    }
    p_listener_->start();
}

void IOStreamCommRsc::requestListenerStop() {
    if (p_listener_ == nullptr) {
        return;
    }
    // The request goes first, so a listener whose read is ended by the close below finds it
    // already made.
    p_listener_->requestStop();
    if (p_stream_ != nullptr) {
        // A failing close must not keep the waiting reader from being woken below.
        try {
            p_stream_->close();
        } catch (...) {}
    }
    event_.set();
}

void IOStreamCommRsc::stopListener() {
    if (p_listener_ == nullptr) {
        return;
    }
    requestListenerStop();
    // The listener sets its end event as it leaves its loop.
    p_listener_->waitForEnd(kListenerStopWaitMs);
    InputStream* input = p_stream_ != nullptr ? p_stream_->getInputStream() : nullptr;
    if (input != nullptr && !input->isInterruptible()) {
        p_listener_->terminateIfBlocked();
    }
    // Set once more, because a reader that still saw the listener feeding may have armed again and
    // so cleared the first signal.
    event_.set();
}

void IOStreamCommRsc::close() {
    requestListenerStop();
}

bool IOStreamCommRsc::isOpen() {
    return p_listener_ != nullptr && p_listener_->isRunning();
}

// Narrower than isOpen(): the thread may still run after it has stopped feeding the FIFO. Bytes
// already received can then be read, but waiting for more is pointless.
bool IOStreamCommRsc::isConnected() {
    return isOpen() && p_listener_->isFeeding();
}

void IOStreamCommRsc::flushInput() {
    if (!isOpen()) {
        throw IOStreamClosedExc();
    }
    fifo_.discard(true);
}

int IOStreamCommRsc::write(const uint8_t* buffer, int n, int timeoutMs) {
    (void)timeoutMs;  // writes block until the stream has taken the bytes
    if (!isOpen()) {
        throw IOStreamClosedExc();
    }
    if (n < 1) {
        return 0;
    }
    OutputStream* out = p_stream_->getOutputStream();
    if (out == nullptr) {
        throw IOStreamClosedExc();
    }
    busy_.store(true);
    try {
        out->write(buffer, 0, n);
    } catch (...) {
        // Cleared by hand on both ways out, or isBusy() would stay true after a failed write.
        busy_.store(false);
        throw;
    }
    busy_.store(false);
    return n;
}

int IOStreamCommRsc::tryWrite(const uint8_t* buffer, int n, int timeoutMs) {
    if (!isOpen()) {
        return kNotOpen;
    }
    if (n < 1) {
        return kNothingToWrite;
    }
    // The listener can end between the check above and the one in write(); that exception too
    // comes back as kWriteFailed.
    try {
        return write(buffer, n, timeoutMs);
    } catch (...) {
        busy_.store(false);
        return kWriteFailed;
    }
}

int IOStreamCommRsc::waitForThreshold(int missing, int timeoutMs) {
    // Fixed once, so stray signals cannot stretch the wait: with 500 ms and such a signal after
    // 120 ms, the next round gets 380.
    const uint64_t deadline = getTickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    int left = timeoutMs;
    for (;;) {
        const int result = event_.wait(left);
        // A signalled result does not prove that the bytes are there, since a lost connection ends
        // the wait too. Callers check the count themselves.
        if (result != Waitable::kWaitSignalled || fifo_.isThresholdReached() || !isConnected()) {
            return result;
        }
        // A signal meant for an earlier wait, given after that wait had
        // ended: arm again (which clears it) and wait for the rest of the time.
        fifo_.setThreshold(missing);
        // A negative time-out has no deadline and is handed to each wait unchanged.
        if (timeoutMs >= 0) {
            const uint64_t now = getTickCountMs();
            if (now >= deadline) {
                return Waitable::kWaitTimeout;
            }
            left = static_cast<int>(deadline - now);
        }
    }
}

int IOStreamCommRsc::read(uint8_t* buffer, int n, int timeoutMs) {
    if (!isOpen()) {
        throw IOStreamClosedExc();
    }
    if (n <= 0) {
        return 0;
    }
    if (buffer == nullptr) {
        throw IOExc("buffer != 0");
    }
    // What is already there is taken without waiting; a negative FIFO result counts as no bytes.
    int got = std::max(fifo_.read(buffer, n), 0);
    int missing = n - got;
    if (missing <= 0) {
        return got;
    }
    {
        WaitScope scope(fifo_, busy_);
        // Counts what is still missing, not n: with n = 10 and 4 bytes taken, it is 6. It is armed
        // before the checks below, as arming clears an earlier signal.
        fifo_.setThreshold(missing);
        busy_.store(true);
        // A listener that has already stopped will not wake us.
        if (!isConnected() && fifo_.getCount() < missing) {
            throw IOStreamClosedExc();
        }
        const int result = waitForThreshold(missing, timeoutMs);
        if (result == Waitable::kWaitSignalled) {
            // Signalled with an empty FIFO means the wait ended for the connection, not for data.
            if (fifo_.getCount() == 0) {
                throw IOStreamClosedExc();
            }
        } else if (result == Waitable::kWaitTimeout && fifo_.getCount() < missing) {
            // Bytes held back for the rest of their frame are taken when
            // the wait ends; only fewer than missing are a time-out.
            if (!isConnected()) {
                throw IOStreamClosedExc();
            }
            char text[128];
            // With n = 10, 4 bytes taken and 3 waiting, this reads
            // numAvail=3,bytesToRead=6,bytesRead=4. The 4 have already left the FIFO and are in
            // buffer.
            std::snprintf(text, sizeof text, "Time=%dms, numAvail=%d,bytesToRead=%d,bytesRead=%d", timeoutMs,
                          fifo_.getCount(), missing, got);
            throw TimeoutIOExc(text);
        }
        // Any other wait result: take what is there.
    }
    // The scope has ended, so the threshold is back at 0 before the rest is taken.
    got += std::max(fifo_.read(buffer + got, missing), 0);
    return got;
}

int IOStreamCommRsc::tryRead(uint8_t* buffer, int n, int timeoutMs) {
    if (!isOpen()) {
        return kNotOpen;
    }
    if (n <= 0) {
        return 0;
    }
    if (buffer == nullptr) {
        return kReadFailed;
    }
    int got = std::max(fifo_.read(buffer, n), 0);
    int missing = n - got;
    if (missing <= 0) {
        return got;
    }
    // Declared outside the try block, so the threshold and busy flag are reset after the catch
    // path as well.
    WaitScope scope(fifo_, busy_);
    try {
        fifo_.setThreshold(missing);
        busy_.store(true);
        if (!isConnected() && fifo_.getCount() < missing) {
            return kWokenEmpty;
        }
        const int result = waitForThreshold(missing, timeoutMs);
        if (result == Waitable::kWaitTimeout) {
            // Bytes held back for the rest of their frame are taken when the
            // wait ends; fewer than asked for stay where they are.
            if (fifo_.getCount() < missing) {
                // May be 0, which is a plain time-out and not a lost connection. With n = 10, 4
                // taken and 3 arrived since, it returns 4 and the 3 wait for the next call.
                return got;
            }
        } else if (result != Waitable::kWaitSignalled) {
            return kWaitFailed;
        }
        if (fifo_.getCount() == 0) {
            return kWokenEmpty;
        }
        got += std::max(fifo_.read(buffer + got, missing), 0);
        return got;
    } catch (...) {
        return kReadFailed;
    }
}

int IOStreamCommRsc::readAvailable(uint8_t* buffer, int n) {
    if (!isOpen()) {
        throw IOStreamClosedExc();
    }
    if (buffer == nullptr || n <= 0) {
        return 0;
    }
    return std::max(fifo_.read(buffer, n), 0);
}

int IOStreamCommRsc::peek(uint8_t* buffer, int n) {
    if (!isOpen()) {
        throw IOStreamClosedExc();
    }
    if (buffer == nullptr || n <= 0) {
        return 0;
    }
    // The bytes stay in the FIFO, so a later read gets them again.
    return fifo_.peekBytes(buffer, n);
}

int IOStreamCommRsc::waitAvailable(int n, int timeoutMs) {
    if (!isOpen()) {
        throw IOStreamClosedExc();
    }
    const int held = fifo_.getCount();
    if (held >= n) {
        return held;
    }
    fifo_.setThreshold(n - held);
    // Without a feeding listener no further bytes come, so the wait is skipped.
    if (isConnected()) {
        waitForThreshold(n - held, timeoutMs);
    }
    fifo_.setThreshold(0);
    // A time-out is not reported as such: the result may be below n, and the caller has to
    // compare.
    return fifo_.getCount();
}

int IOStreamCommRsc::available() {
    if (!isOpen()) {
        throw IOStreamClosedExc();
    }
    return fifo_.getCount();
}

// Grows the FIFO but never shrinks it. Received bytes are dropped in each case, even when the
// capacity was enough or the allocation failed.
bool IOStreamCommRsc::resizeBuffer(int n) {
    bool result = true;
    if (fifo_.getCapacity() < n) {
        result = fifo_.allocate(n);
    }
    fifo_.discard(true);
    return result;
}
