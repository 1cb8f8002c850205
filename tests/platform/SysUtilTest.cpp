// System and time utilities: priorities, atomics, the monotonic clock,
// TimeVal conversions and local time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <thread>
#include <vector>

#include "platform/SysUtil.h"
#include "platform/TimeUtil.h"

namespace {

// The platform wrappers are checked against known values, the C library's own answers and a second
// thread. Priority, atomics and thread ids use extra threads, which are joined before their
// results are read. The time tests convert between milliseconds, TimeVal and struct tm, and allow
// some slack where two clock readings are compared.
TEST(SysUtilTest, PriorityLevels) {
    // A separate thread takes the priority changes, so the thread that runs the other tests keeps
    // its own.
    std::thread t([] {
        struct Case {
            int requested;
            // Levels from -2 to 2 read back as set; a request outside them, such as 3 or -7, still
            // succeeds but gives level 0.
            int expected;
        } cases[] = {{-2, -2}, {-1, -1}, {1, 1}, {2, 2}, {0, 0}, {5, 0}, {-7, 0}, {3, 0}};
        for (const auto& c : cases) {
            EXPECT_TRUE(setCurrentThreadPriority(c.requested)) << c.requested;
            EXPECT_EQ(c.expected, getCurrentThreadPriority()) << c.requested;
        }
    });
    t.join();
}

// Exchange and add return the value before the change, increment and decrement the value after it:
// 5, 9, 10, 9, 12.
TEST(SysUtilTest, Atomics) {
    int32_t v = 5;
    EXPECT_EQ(5, atomicExchange(&v, 9));
    EXPECT_EQ(10, atomicIncrement(&v));
    EXPECT_EQ(9, atomicDecrement(&v));
    EXPECT_EQ(9, atomicAdd(&v, 3));
    EXPECT_EQ(12, v);

    // Four threads add 10000 each, so one lost update would leave the sum below 40000.
    int32_t shared = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 10000; ++k) {
                atomicIncrement(&shared);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(40000, shared);
}

TEST(SysUtilTest, IdsAndClock) {
    EXPECT_EQ(static_cast<uint32_t>(getpid()), getCurrentProcessId());
    uint32_t mine = getCurrentThreadId();
    uint32_t other = 0;
    std::thread t([&] { other = getCurrentThreadId(); });
    t.join();
    EXPECT_NE(0u, mine);
    EXPECT_NE(mine, other);

    uint64_t t0 = getTickCountMs();
    sleepMs(30);
    uint64_t t1 = getTickCountMs();
    // One millisecond of slack covers the rounding of the two readings.
    EXPECT_GE(t1 - t0, 29u);
    EXPECT_LT(t1 - t0, 5000u);
    sleepUs(999);  // under a millisecond: no sleep at all
    sleepMs(0);
    yieldThread();
}

TEST(SysUtilTest, TimeValConversions) {
    TimeVal tv{};
    timeValFromMs(&tv, 2500);
    EXPECT_EQ(2, tv.tv_sec);
    EXPECT_EQ(500000, tv.tv_usec);
    EXPECT_DOUBLE_EQ(2500.0, msFromTimeVal(&tv));
    timeValFromMs(&tv, 999);
    EXPECT_EQ(0, tv.tv_sec);
    EXPECT_EQ(999000, tv.tv_usec);
    // 1 s and 1500 us make 1001.5 ms, so the fraction must survive.
    TimeVal fine{1, 1500};
    EXPECT_DOUBLE_EQ(1001.5, msFromTimeVal(&fine));
}

TEST(SysUtilTest, TimeOfDay) {
    EXPECT_EQ(-1, getTimeOfDay(nullptr));
    TimeVal tv{};
    ASSERT_EQ(0, getTimeOfDay(&tv));
    time_t now = time(nullptr);
    EXPECT_LE(std::abs(static_cast<long>(now - tv.tv_sec)), 2L);
    EXPECT_GE(tv.tv_usec, 0);
    EXPECT_LT(tv.tv_usec, 1000000);

    struct tm local {};
    TimeVal same{};
    EXPECT_EQ(-1, getLocalTimeOfDay(nullptr, &same));
    EXPECT_EQ(-1, getLocalTimeOfDay(&local, nullptr));
    ASSERT_EQ(0, getLocalTimeOfDay(&local, &same));
    // Both describe the same reading.
    EXPECT_EQ(static_cast<time_t>(same.tv_sec), makeTime(&local));

    struct tm out {};
    time_t fixed = same.tv_sec;
    EXPECT_EQ(&out, localTime(&out, &fixed));
    EXPECT_EQ(local.tm_sec, out.tm_sec);
    EXPECT_EQ(nullptr, localTime(&out, nullptr));
    EXPECT_EQ(static_cast<time_t>(-1), makeTime(nullptr));
    EXPECT_EQ(-1, setTimeOfDay(&tv));
}

}  // namespace
