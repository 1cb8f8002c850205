// The listener thread of a communication resource.
#include "velkcomm/InputStreamListener.h"

#include <algorithm>

#include "platform/ByteFIFO.h"
#include "platform/IOExc.h"
#include "platform/InputStream.h"
#include "platform/ManualEvent.h"

InputStreamListener::InputStreamListener(InputStream* input, ByteFIFO* fifo, const char* name,
                                         ListenerEndFn onListenerEnd, void* context)
    : Thread(name),
      p_input_(input),
      p_fifo_(fifo),
      p_readBuf_(nullptr),
      readBufSize_(0),
      feeding_(false),
      endEvent_(),
      onListenerEnd_(onListenerEnd),
      p_context_(context) {
    const int capacity = fifo != nullptr ? fifo->getCapacity() : 0;
    readBufSize_ = std::max(capacity, kMinReadBufferSize);
    p_readBuf_ = new uint8_t[static_cast<size_t>(readBufSize_)];
}

InputStreamListener::~InputStreamListener() {
    // The thread must be gone before the buffer it reads into.
    requestStop();
    stop();
    delete[] p_readBuf_;
}

void InputStreamListener::start() {
    if (!hasHandle()) {
        feeding_.store(true);
        endEvent_.reset();
    }
    Thread::start();
}

void InputStreamListener::requestStop() {
    setRunning(false);
    feeding_.store(false);
    if (p_fifo_ != nullptr) {
        p_fifo_->releaseRoomWaiter();
    }
}

bool InputStreamListener::waitForEnd(int timeoutMs) {
    if (!isAlive()) {
        return true;
    }
    return endEvent_.wait(timeoutMs) == Waitable::kWaitSignalled || !isAlive();
}

void InputStreamListener::endFeeding() {
    if (p_fifo_ == nullptr) {
        return;
    }
    p_fifo_->discard(true);
    ManualEvent* event = p_fifo_->getEvent();
    if (event != nullptr) {
        event->set();
    }
}

int InputStreamListener::waitForRoom() {
    // The reader that takes bytes from the full FIFO ends the wait; a stop
    // clears feeding_ and ends it too.
    return p_fifo_->waitForRoom(kFullWaitMs, feeding_);
}

void InputStreamListener::run() {
    feeding_.store(true);
    int errors = 0;
    const bool interruptible = p_input_ != nullptr && p_input_->isInterruptible();
    while (isRunning() && feeding_.load()) {
        try {
            if (p_input_ == nullptr || p_fifo_ == nullptr) {
                throw IOStreamClosedExc();
            }
            int want = readBufSize_;
            const int queued = p_input_->available();
            if (queued >= 0) {
                want = std::clamp(queued, 1, readBufSize_);
            }
            // A reply larger than the FIFO (a batch of datasets can be two
            // or three times its size) arrives while the reader drains it:
            // take only what fits and leave the rest with the transport until
            // the reader makes room. Only a FIFO that stays full is an overflow.
            const int room = waitForRoom();
            if (room <= 0) {
                if (!isRunning()) {
                    break;
                }
                throw FIFOOverIOExc(p_fifo_->getCapacity(), std::max(queued, 1));
            }
            want = std::min(want, room);
            if (!interruptible) {
                setBlocked(true);
            }
            const int got = p_input_->read(p_readBuf_, 0, want);
            if (!interruptible) {
                setBlocked(false);
            }
            if (got == -1) {
                // The peer ended the stream.
                feeding_.store(false);
                endFeeding();
                break;
            }
            if (got > 0) {
                const int stored = p_fifo_->write(p_readBuf_, got);
                if (stored < got) {
                    throw FIFOOverIOExc(p_fifo_->getCapacity(), got - std::max(stored, 0));
                }
            }
            errors = 0;
        } catch (const IOStreamClosedExc&) {
            setBlocked(false);
            feeding_.store(false);
            endFeeding();
        } catch (const FIFOOverIOExc&) {
            setBlocked(false);
            feeding_.store(false);
            endFeeding();
        } catch (const Exc& e) {
            setBlocked(false);
            (void)e.getMessage();
            if (++errors >= kMaxConsecutiveErrors) {
                feeding_.store(false);
                endFeeding();
            }
        } catch (...) {
            setBlocked(false);
            feeding_.store(false);
            endFeeding();
        }
    }
    // Only a listener that stopped by itself reports it; close() clears the
    // keep-running flag before it closes the stream.
    if (onListenerEnd_ != nullptr && isRunning()) {
        onListenerEnd_(p_context_);
    }
    feeding_.store(false);
    endEvent_.set();
}
