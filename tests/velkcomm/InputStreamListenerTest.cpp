// The listener thread against a scripted input stream: how it sizes its reads,
// which errors it tolerates, how it stops, what a stop does to the FIFO, its
// event and the owner's callback, and how it waits while the FIFO is full.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ByteFIFO.h"
#include "platform/IOExc.h"
#include "platform/InputStream.h"
#include "platform/ManualEvent.h"
#include "platform/StreamSource.h"
#include "velkcomm/InputStreamListener.h"

namespace {

// An upper limit for waits that should end much sooner, so a listener that hangs fails its test
// instead of blocking the run.
constexpr auto kBound = std::chrono::seconds(5);

// One scripted answer of read().
struct Step {
    // kData hands out bytes, kEnd returns -1, and the other three make read() throw. Only kData
    // looks at bytes.
    enum Kind { kData, kEnd, kIOError, kClosed, kForeign } kind;
    std::string bytes;
};

// An input stream that answers from a script, then blocks until closed.
class ScriptedStream : public InputStream {
public:
    // The steps are copied, because read() uses them up while the table of cases stays const.
    // available is the same answer for the whole test; the tests pass -1 for an unknown amount.
    ScriptedStream(std::vector<Step> steps, int available, bool interruptible)
        : steps_(steps.begin(), steps.end()), available_(available), interruptible_(interruptible) {}

    int available() override { return available_; }
    int read(uint8_t* buf, int offset, int length) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Logged before the answer is chosen, so a call that throws or blocks counts too. The
        // overflow test relies on this to notice a third read.
        requested_.push_back(length);
        // Sampled on the listener's own thread while it is inside the read, the one moment when
        // its blocked mark matters.
        if (p_listener_ != nullptr) {
            sawBlocked_.push_back(p_listener_->isBlocked());
        }
        // The script is used up: the wait gives up the mutex, so close() can get in and end it. If
        // close() came first, the condition already holds and the exception follows at once.
        if (steps_.empty()) {
            cond_.wait(lock, [&] { return closed_; });
            throw IOStreamClosedExc();
        }
        const Step step = steps_.front();
        steps_.pop_front();
        switch (step.kind) {
            case Step::kData: {
                // One step answers one read. Bytes past length go with the popped step and are not
                // offered again, so a test that checks content needs steps that fit the requested
                // size.
                const int n = std::min<int>(length, static_cast<int>(step.bytes.size()));
                std::copy(step.bytes.begin(), step.bytes.begin() + n, buf + offset);
                return n;
            }
            case Step::kEnd:
                return -1;
            case Step::kIOError:
                throw SocketIOExc("", 104);
            case Step::kClosed:
                throw IOStreamClosedExc();
            case Step::kForeign:
                throw std::runtime_error("not ours");
        }
        return 0;
    }
    bool isInterruptible() override { return interruptible_; }
    void close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        cond_.notify_all();
    }
    std::vector<int> requested() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requested_;
    }
    std::vector<bool> sawBlocked() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sawBlocked_;
    }
    // Written without the mutex, so it has to be called before the listener starts reading.
    void watch(InputStreamListener* listener) { p_listener_ = listener; }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Step> steps_;
    const int available_;
    const bool interruptible_;
    bool closed_ = false;
    std::vector<int> requested_;
    std::vector<bool> sawBlocked_;
    InputStreamListener* p_listener_ = nullptr;
};

// FIFO, event and a callback that reports the listener's own stop.
struct Harness {
    // With the event attached, a test can set a threshold on the FIFO and wait on the event for
    // that many bytes. Declare the harness before the listener, which holds pointers to its
    // members and to itself as the callback's context.
    explicit Harness(int capacity) : fifo(capacity) { fifo.setEvent(&event); }
    // A promise takes one value, so a second callback for the same harness would throw
    // std::future_error.
    static void onEnd(void* context) { static_cast<Harness*>(context)->ended.set_value(); }
    bool endedByItself() { return endedFuture.wait_for(kBound) == std::future_status::ready; }

    ManualEvent event;
    ByteFIFO fifo;
    std::promise<void> ended;
    // Initialized from ended, so it must stay declared after it.
    std::future<void> endedFuture = ended.get_future();
};

// Takes at most 256 bytes in one read; a count of zero or less gives an empty string.
std::string drain(ByteFIFO& fifo) {
    uint8_t buf[256];
    const int n = fifo.read(buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n > 0 ? n : 0);
}

}  // namespace

TEST(InputStreamListenerTest, HowStopsAndErrorsEndTheListener) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool stopsByItself;
    };
    // Only errors in a row count. The last case has four errors in all, but "ab" arrives after the
    // second, so the run never reaches three and the listener goes on to block in the used-up
    // script.
    const Case cases[] = {
        {"end of stream", {{Step::kData, "ab"}, {Step::kEnd, ""}}, true},
        {"closed stream", {{Step::kData, "ab"}, {Step::kClosed, ""}}, true},
        {"three errors in a row",
         {{Step::kData, "ab"}, {Step::kIOError, ""}, {Step::kIOError, ""}, {Step::kIOError, ""}},
         true},
        {"an error that is not the library's", {{Step::kData, "ab"}, {Step::kForeign, ""}}, true},
        {"two errors, then data: still feeding",
         {{Step::kIOError, ""}, {Step::kIOError, ""}, {Step::kData, "ab"}, {Step::kIOError, ""}, {Step::kIOError, ""}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(64);
        ScriptedStream stream(c.steps, -1, true);
        InputStreamListener listener(&stream, &h.fifo, "ListenerTh1", Harness::onEnd, &h);
        EXPECT_STREQ(listener.getName(), "ListenerTh1");
        if (!c.stopsByItself) {
            // Two is the length of "ab", so the wait below ends when both bytes are in the FIFO
            // and not after the first.
            h.fifo.setThreshold(2);
        }
        listener.start();
        if (c.stopsByItself) {
            ASSERT_TRUE(h.endedByItself());
            listener.stop();
            EXPECT_FALSE(listener.isFeeding());
            // Unread bytes are dropped and a waiting reader is woken.
            EXPECT_EQ(h.fifo.getCount(), 0);
            // A wait of zero time cannot be satisfied later: the event must already be set when
            // the listener has ended.
            EXPECT_EQ(h.event.wait(0), 0);
        } else {
            ASSERT_EQ(h.event.wait(5000), 0);
            EXPECT_EQ(drain(h.fifo), "ab");
            EXPECT_TRUE(listener.isFeeding());
            // The flag has to go down before the close. Closing makes the blocked read throw the
            // same IOStreamClosedExc as the "closed stream" case, where the callback is expected;
            // only the earlier request marks this end as one asked for from outside.
            listener.setRunning(false);
            stream.close();
            listener.stop();
            // Stopped from outside: the owner's callback stays silent.
            EXPECT_EQ(h.endedFuture.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        }
    }
}

TEST(InputStreamListenerTest, ReadSizeFollowsWhatTheStreamReports) {
    struct Case {
        const char* what;
        int capacity;
        int available;
        int expected;
    };
    // For a known amount the expected size is the amount, raised to at least 1 and cut to the
    // capacity: 0 gives 1, 37 stays 37, and 5000 with a capacity of 200 gives 200.
    const Case cases[] = {
        {"unknown amount: the whole buffer", 1000, -1, 1000},
        {"small FIFO: no more than fits", 16, -1, 16},
        {"nothing queued: one byte", 1000, 0, 1},
        {"queued bytes", 1000, 37, 37},
        {"more queued than the buffer", 200, 5000, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(c.capacity);
        ScriptedStream stream({{Step::kData, "x"}, {Step::kEnd, ""}}, c.available, true);
        InputStreamListener listener(&stream, &h.fifo, nullptr, Harness::onEnd, &h);
        listener.start();
        ASSERT_TRUE(h.endedByItself());
        listener.stop();
        const std::vector<int> requested = stream.requested();
        ASSERT_FALSE(requested.empty());
        // Only the first request is compared, since it is made while the FIFO is still empty and
        // its whole capacity is free.
        EXPECT_EQ(requested.front(), c.expected);
    }
}

// "abc" leaves one byte free of four and nobody reads the FIFO, so "defgh" cannot fit. The
// listener gives a full FIFO kFullWaitMs before it gives up, so kBound must stay longer than that.
TEST(InputStreamListenerTest, OverflowStopsFeeding) {
    Harness h(4);
    ScriptedStream stream({{Step::kData, "abc"}, {Step::kData, "defgh"}}, -1, true);
    InputStreamListener listener(&stream, &h.fifo, "ListenerTh2", Harness::onEnd, &h);
    listener.start();
    ASSERT_TRUE(h.endedByItself());
    listener.stop();
    EXPECT_FALSE(listener.isFeeding());
    EXPECT_EQ(h.fifo.getCount(), 0);
    // The stream was not read again after the overflow.
    EXPECT_EQ(stream.requested().size(), 2u);
}

TEST(InputStreamListenerTest, NonInterruptibleReadsAreMarkedBlocked) {
    for (const bool interruptible : {false, true}) {
        SCOPED_TRACE(interruptible ? "interruptible" : "not interruptible");
        Harness h(64);
        ScriptedStream stream({{Step::kData, "a"}, {Step::kEnd, ""}}, -1, interruptible);
        InputStreamListener listener(&stream, &h.fifo, "ListenerTh3", Harness::onEnd, &h);
        stream.watch(&listener);
        listener.start();
        ASSERT_TRUE(h.endedByItself());
        listener.stop();
        // Without this check the loop below would pass on an empty list.
        ASSERT_FALSE(stream.sawBlocked().empty());
        for (bool blocked : stream.sawBlocked()) {
            EXPECT_EQ(blocked, !interruptible);
        }
        EXPECT_FALSE(listener.isBlocked());
    }
}

namespace {

// A FIFO that counts how often its fill level is looked at from outside.
class CountingFifo : public ByteFIFO {
public:
    explicit CountingFifo(int capacity) : ByteFIFO(capacity) {}
    int getCount() override {
        ++looks;
        return ByteFIFO::getCount();
    }
    int getCapacity() override {
        ++looks;
        return ByteFIFO::getCapacity();
    }
    // Atomic because the listener's thread counts while the test resets and reads it.
    std::atomic<int> looks{0};
};

}  // namespace

TEST(InputStreamListenerTest, AFullFifoIsWaitedOnNotPolled) {
    ManualEvent event;
    CountingFifo fifo(4);
    fifo.setEvent(&event);
    ScriptedStream stream({{Step::kData, "abcd"}, {Step::kData, "ef"}}, -1, true);
    InputStreamListener listener(&stream, &fifo, "ListenerTh4");
    listener.start();
    // The four bytes may already be stored by now, so the wait depends on the threshold also being
    // noticed when it is set late.
    fifo.setThreshold(4);
    ASSERT_EQ(event.wait(5000), 0);
    // Full: the listener waits for room with "ef" still in the stream.
    fifo.looks = 0;
    // Shorter than kFullWaitMs, so the listener must still be waiting afterwards. Ten looks in 200
    // ms would be one every 20 ms; the few allowed leave room for a listener just entering its
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(fifo.looks.load(), 10) << "the listener polled the full FIFO";
    EXPECT_TRUE(listener.isFeeding()) << "200 ms full is no overflow yet";

    // Room made: the listener stores the rest at once.
    uint8_t two[2];
    // Taking "ab" leaves "cd" and two free bytes, just enough for "ef". The count is then 4 again,
    // which the renewed threshold waits for.
    ASSERT_EQ(fifo.read(two, 2), 2);
    fifo.setThreshold(4);
    ASSERT_EQ(event.wait(5000), 0);
    EXPECT_EQ(drain(fifo), "cdef");
    // The script is used up, so the listener sits in a read that only the close ends; the stop is
    // requested first, as above.
    listener.requestStop();
    stream.close();
    listener.stop();
}

// "ab" fills the FIFO and "cd" has no room. The test neither reads the FIFO nor closes the stream,
// so only the stop request can end the wait early.
TEST(InputStreamListenerTest, AStopEndsTheWaitForRoom) {
    ManualEvent event;
    ByteFIFO fifo(2);
    fifo.setEvent(&event);
    ScriptedStream stream({{Step::kData, "ab"}, {Step::kData, "cd"}}, -1, true);
    InputStreamListener listener(&stream, &fifo, "ListenerTh5");
    listener.start();
    fifo.setThreshold(2);
    ASSERT_EQ(event.wait(5000), 0);
    // Taken before the request, so the measured time covers all of the listener's reaction. The
    // limit of nine tenths of kFullWaitMs tells a wait cut short from one that simply ran out.
    const auto t0 = std::chrono::steady_clock::now();
    listener.requestStop();
    EXPECT_TRUE(listener.waitForEnd(5000));
    // Well before the second the listener gives a full FIFO.
    EXPECT_LT(std::chrono::steady_clock::now() - t0,
              std::chrono::milliseconds(InputStreamListener::kFullWaitMs * 9 / 10));
    listener.stop();
    EXPECT_FALSE(listener.isFeeding());
}
