// The three event kinds: manual (stays set), auto (pulse, lost without a
// waiter) and sticky auto (held until one waiter passes).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "platform/AutoEvent.h"
#include "platform/ManualEvent.h"
#include "platform/StickyAutoEvent.h"
#include "platform/SysUtil.h"

namespace {

constexpr int kBound = 5000;  // upper bound of any wait that should succeed

// Starts n threads that each wait(timeout) once, counting the successful ones.
struct Waiters {
    std::vector<std::thread> threads;
    std::atomic<int> released{0};
    std::atomic<int> timedOut{0};

    void start(Event& ev, int n, int timeoutMs) {
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([&, timeoutMs] {
                int rc = ev.wait(timeoutMs);
                (rc == 0 ? released : timedOut)++;
            });
        }
    }
    void join() {
        for (auto& t : threads) {
            t.join();
        }
        threads.clear();
    }
};

TEST(EventTest, WaitResults) {
    ManualEvent m;
    AutoEvent a;
    StickyAutoEvent s;
    EXPECT_EQ(258, m.wait(0));
    EXPECT_EQ(258, a.wait(0));
    EXPECT_EQ(258, s.wait(0));
    EXPECT_EQ(258, m.wait(20));

    ManualEvent noHandle;
    noHandle.setHandle(nullptr);
    EXPECT_EQ(-1, noHandle.wait(0));
    EXPECT_EQ(-1, noHandle.wait(-1));
    EXPECT_FALSE(noHandle.set());
    EXPECT_FALSE(noHandle.reset());
}

TEST(EventTest, ManualEventStaysSetUntilReset) {
    ManualEvent ev;
    EXPECT_TRUE(ev.set());
    EXPECT_EQ(0, ev.wait(0));
    EXPECT_EQ(0, ev.wait(-1));
    EXPECT_EQ(0, ev.wait(10));
    EXPECT_TRUE(ev.reset());
    EXPECT_EQ(258, ev.wait(0));
}

TEST(EventTest, ManualEventReleasesEveryWaiter) {
    ManualEvent ev;
    Waiters w;
    w.start(ev, 4, kBound);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return ev.getHandle()->getWaiterCount() == 4; }));
    ev.set();
    w.join();
    EXPECT_EQ(4, w.released.load());
}

TEST(EventTest, AutoEventPulseWithoutWaiterIsLost) {
    AutoEvent ev;
    EXPECT_TRUE(ev.set());
    EXPECT_EQ(258, ev.wait(100));
}

TEST(EventTest, AutoEventPulseReleasesExactlyOneWaiter) {
    AutoEvent ev;
    Waiters w;
    w.start(ev, 3, 1000);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return ev.getHandle()->getWaiterCount() == 3; }));
    ev.set();
    w.join();
    EXPECT_EQ(1, w.released.load()) << "a pulse releases one waiter, not all";
    EXPECT_EQ(2, w.timedOut.load());
}

TEST(EventTest, StickyAutoEventLetsExactlyOneLaterWaiterPass) {
    StickyAutoEvent ev;
    EXPECT_TRUE(ev.set());
    EXPECT_EQ(0, ev.wait(100));
    EXPECT_EQ(258, ev.wait(50));
}

TEST(EventTest, StickyAutoEventReleasesOneOfSeveralWaiters) {
    StickyAutoEvent ev;
    Waiters w;
    w.start(ev, 3, 1000);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return ev.getHandle()->getWaiterCount() == 3; }));
    ev.set();
    w.join();
    EXPECT_EQ(1, w.released.load());
    EXPECT_EQ(2, w.timedOut.load());
    EXPECT_EQ(258, ev.wait(0)) << "the signal was consumed";
}

TEST(EventTest, WaitTimesOutAfterRoughlyItsTime) {
    AutoEvent ev;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(258, ev.wait(80));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 75);
    EXPECT_LT(ms, kBound);
}

}  // namespace

TEST(EventTest, AWaiterMayDestroyTheEventThatReleasedItAtOnce) {
    // set() wakes its waiter after letting go of the event's lock; the woken
    // thread may return and delete the event while set() is still finishing.
    // Many rounds of exactly that (run under the sanitizers, a set() that
    // touched the event after its deletion is reported).
    for (int round = 0; round < 300; ++round) {
        auto* event = new ManualEvent();
        std::atomic<bool> waiting{false};
        std::thread waiter([&] {
            waiting.store(true);
            EXPECT_EQ(0, event->wait(kBound));
            delete event;
        });
        ASSERT_TRUE(kvt2test::waitUntil([&] { return waiting.load() && event->getHandle()->getWaiterCount() == 1; }));
        event->set();
        waiter.join();
    }
}
