// Thread: naming, start/stop/wake, finished threads, throwing work loops,
// blocked threads, and the recursive critical section.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "WaitUntil.h"
#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"
#include "platform/Thread.h"

namespace {

constexpr int kBound = 5000;

// A work loop in the library's style: repeat while running, sleep between rounds.
class LoopThread : public Thread {
public:
    explicit LoopThread(unsigned sleepMs, const char* name = "loop") : Thread(name), sleepMs_(sleepMs) {}
    ~LoopThread() override { stop(); }
    void run() override {
        while (isRunning()) {
            ++rounds;
            sleep(sleepMs_);
        }
        finished = true;
    }
    std::atomic<int> rounds{0};
    std::atomic<bool> finished{false};

private:
    unsigned sleepMs_;
};

class ThrowingThread : public Thread {
public:
    ThrowingThread() : Thread("thrower") {}
    ~ThrowingThread() override { stop(); }
    void run() override { throw 42; }
};

class OneShot : public Runnable {
public:
    void run() override { ran = true; }
    std::atomic<bool> ran{false};
};

TEST(ThreadTest, NamesFollowTheProcessWideCounter) {
    // Every construction advances the counter, named or not.
    int before = Thread::getThreadCount();
    Thread named("named");
    Thread unnamed;
    EXPECT_STREQ("named", named.getName());
    EXPECT_EQ("Thread-" + std::to_string(before + 2), unnamed.getName());
    EXPECT_EQ(before + 2, Thread::getThreadCount());

    std::string longName(300, 'n');
    Thread cut(longName.c_str());
    EXPECT_EQ(std::string(255, 'n'), cut.getName());
    cut.setName("short");
    EXPECT_STREQ("short", cut.getName());
}

TEST(ThreadTest, StopCutsALongSleepShort) {
    // Repeated so that some stops land just before the loop begins its sleep:
    // those must not be lost either.
    for (int i = 0; i < 50; ++i) {
        LoopThread t(60000);
        t.start();
        EXPECT_TRUE(t.isRunning());
        EXPECT_TRUE(t.isAlive());
        if (i % 2 == 0) {
            ASSERT_TRUE(kvt2test::waitUntil([&] { return t.rounds > 0; }));
        }
        auto t0 = std::chrono::steady_clock::now();
        t.stop();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(t.finished);
        ASSERT_LT(ms, kBound) << "stop() must end the 60 s sleep";
        EXPECT_FALSE(t.isAlive());
        EXPECT_FALSE(t.isRunning());
        EXPECT_FALSE(t.hasHandle());
    }
}

TEST(ThreadTest, WakeEndsTheCurrentSleepOnly) {
    LoopThread t(60000);
    t.start();
    ASSERT_TRUE(kvt2test::waitUntil([&] { return t.rounds == 1; }));
    // A pulse is lost unless the loop is asleep, so pulse until the next round starts.
    ASSERT_TRUE(kvt2test::waitUntil([&] {
        t.wake();
        return t.rounds >= 2;
    }));
    EXPECT_TRUE(t.isRunning()) << "wake() does not stop the loop";
    t.stop();
}

TEST(ThreadTest, StartTwiceAndStopIdleChangeNothing) {
    LoopThread t(1);
    t.stop();  // idle: nothing to do
    EXPECT_FALSE(t.hasHandle());
    t.start();
    uint32_t firstId = 0;
    ASSERT_TRUE(kvt2test::waitUntil([&] { return (firstId = t.getThreadId()) != 0; }));
    t.start();  // already started
    EXPECT_EQ(firstId, t.getThreadId());
    t.stop();
    EXPECT_TRUE(t.finished);

    // A stopped thread can be started again on the same object.
    t.finished = false;
    t.start();
    ASSERT_TRUE(kvt2test::waitUntil([&] { return t.rounds > 0 && t.isRunning(); }));
    t.stop();
    EXPECT_TRUE(t.finished);
}

TEST(ThreadTest, FinishedThreadIsStoppedWithoutWaiting) {
    OneShot job;
    Thread t(&job, "oneshot");
    t.start();
    ASSERT_TRUE(kvt2test::waitUntil([&] { return !t.isAlive(); }));
    EXPECT_TRUE(job.ran);
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(t.hasHandle()) << "the handle is held until stop()";
    t.stop();
    EXPECT_FALSE(t.hasHandle());
}

TEST(ThreadTest, ThrowingRunEndsTheThreadNormally) {
    ThrowingThread t;
    t.start();
    ASSERT_TRUE(kvt2test::waitUntil([&] { return !t.isAlive(); }));
    EXPECT_FALSE(t.isRunning());
    t.stop();
}

// A thread stuck in a call that closing cannot interrupt: terminateIfBlocked
// lets cancelBlockedCall() release it and then calls onTerminated().
class BlockedThread : public Thread {
public:
    BlockedThread() : Thread("blocked") {}
    ~BlockedThread() override { stop(); }
    void run() override {
        setBlocked(true);
        release.wait(-1);  // the "uninterruptible" call
        setBlocked(false);
    }
    void onTerminated() override { terminatedCalls++; }
    ManualEvent release;
    std::atomic<int> terminatedCalls{0};

protected:
    void cancelBlockedCall() override { release.set(); }
};

TEST(ThreadTest, TerminateIfBlockedEndsOnlyABlockedThread) {
    BlockedThread t;
    t.terminateIfBlocked();  // not started, not blocked
    EXPECT_EQ(0, t.terminatedCalls.load());
    t.start();
    ASSERT_TRUE(kvt2test::waitUntil([&] { return t.isBlocked(); }));
    t.terminateIfBlocked();
    EXPECT_EQ(1, t.terminatedCalls.load());
    EXPECT_FALSE(t.isBlocked());
    EXPECT_FALSE(t.hasHandle());
    EXPECT_FALSE(t.isAlive());

    LoopThread free(1);
    free.start();
    free.terminateIfBlocked();
    EXPECT_TRUE(free.hasHandle()) << "a thread that is not blocked keeps running";
    free.stop();
}

TEST(ThreadTest, ConcurrentStopsJoinOnce) {
    LoopThread t(5);
    t.start();
    std::thread a([&] { t.stop(); });
    std::thread b([&] { t.stop(); });
    a.join();
    b.join();
    EXPECT_TRUE(t.finished);
    EXPECT_FALSE(t.hasHandle());
}

TEST(ThreadTest, CriticalSectionIsRecursiveAndExclusive) {
    CriticalSection cs;
    {
        CSLock outer(cs);
        CSLock inner(cs);  // the owner may enter again
        std::atomic<bool> got{true};
        std::thread other([&] { got = cs.tryEnter(); });
        other.join();
        EXPECT_FALSE(got) << "another thread must not enter while it is held";
    }
    std::atomic<bool> got{false};
    std::thread other([&] {
        got = cs.tryEnter();
        if (got) {
            cs.leave();
        }
    });
    other.join();
    EXPECT_TRUE(got) << "the lock is free once every entry has left";

    // The guard leaves the lock when an exception passes through.
    try {
        CSLock guard(cs);
        throw 1;
    } catch (int) {}
    std::thread after([&] {
        got = cs.tryEnter();
        if (got) {
            cs.leave();
        }
    });
    after.join();
    EXPECT_TRUE(got);
}

#if GTEST_HAS_DEATH_TEST && !defined(NDEBUG) && !defined(_WIN32) && !defined(__SANITIZE_THREAD__)
// A subclass whose destructor forgets to stop its thread would leave ~Thread
// joining a loop whose object is half gone; that is caught where it happens.
TEST(ThreadDeathTest, ASubclassThatDoesNotStopItsThreadIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Forgetful : Thread {
        Forgetful() : Thread("forgetful") {}
        void run() override {
            while (isRunning()) sleep(5);
        }
    };
    EXPECT_DEATH(
        {
            Forgetful t;
            t.start();
        },
        "stops its thread before its destructor ends");
    LoopThread stopped(5);
    stopped.start();
}
#endif

TEST(ThreadTest, CriticalSectionSerialisesCounters) {
    CriticalSection cs;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CSLock guard(cs);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(40000, counter);
}

}  // namespace
