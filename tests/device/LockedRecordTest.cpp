// A record with its lock: whole copies taken and stored from several threads
// are never torn, and two records copied into each other at the same time
// never wait for each other (each copy holds one lock at a time).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "device/LockedRecord.h"

namespace {

struct Pair {
    int first;
    int second;  // always equal to first in these tests
};

// Runs two jobs on two threads and joins them if both finish within the
// bound; otherwise they wait for each other and the process ends failed.
void runBoth(const std::function<void()>& one, const std::function<void()>& two) {
    constexpr auto kBound = std::chrono::seconds(30);
    std::promise<void> doneOne;
    std::promise<void> doneTwo;
    std::future<void> finishedOne = doneOne.get_future();
    std::future<void> finishedTwo = doneTwo.get_future();
    std::thread a([&] {
        one();
        doneOne.set_value();
    });
    std::thread b([&] {
        two();
        doneTwo.set_value();
    });
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    if (finishedOne.wait_until(deadline) != std::future_status::ready ||
        finishedTwo.wait_until(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "the jobs still wait after 30 s";
        std::_Exit(1);
    }
    a.join();
    b.join();
}

TEST(LockedRecordTest, SnapshotsAreNeverTorn) {
    LockedRecord<Pair> record(Pair{0, 0});
    std::atomic<int> torn{0};
    runBoth(
        [&] {
            for (int i = 1; i <= 20000; ++i) record.set(Pair{i, i});
        },
        [&] {
            for (int i = 0; i < 20000; ++i) {
                const Pair p = record.snapshot();
                if (p.first != p.second) ++torn;
            }
        });
    EXPECT_EQ(0, torn.load());
    EXPECT_EQ(20000, record.snapshot().first);
}

TEST(LockedRecordTest, CrossCopiesDoNotWaitForEachOther) {
    LockedRecord<Pair> a(Pair{1, 1});
    LockedRecord<Pair> b(Pair{2, 2});
    runBoth(
        [&] {
            for (int i = 0; i < 20000; ++i) a = b;
        },
        [&] {
            for (int i = 0; i < 20000; ++i) b = a;
        });
    const Pair pa = a.snapshot();
    const Pair pb = b.snapshot();
    EXPECT_EQ(pa.first, pa.second);
    EXPECT_EQ(pb.first, pb.second);
}

TEST(LockedRecordTest, CopiesAndSelfAssignment) {
    LockedRecord<Pair> a;
    EXPECT_EQ(0, a.snapshot().first);  // a new record is zero
    a.set(Pair{7, 7});
    LockedRecord<Pair> b(a);
    EXPECT_EQ(7, b.snapshot().first);
    b = b;
    Pair out{};
    b.get(out);
    EXPECT_EQ(7, out.second);
    {
        CSLock g(b.lock());
        b->first = 9;
        (*b).second = 9;
    }
    a = b;
    EXPECT_EQ(9, a.snapshot().second);
}

}  // namespace
