// The protocol library's process-wide state (the shared integrity instances
// and the class-attribute caches) is used by every connection's threads at
// once: results must stay exact and the accesses free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "velkcomm/Checksum16.h"
#include "velkcomm/VCCConfigClass.h"
#include "velkcomm/VCCDAQClass.h"
#include "velkcomm/VCCSupervisorClass.h"
#include "velkcomm/VCTestUtil.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 2000;

TEST(SharedStateThreadTest, SharedChecksumComputesExactlyFromManyThreads) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            // Each thread has its own length and byte value, so mixed-up state would show as a
            // wrong sum. Thread 1 has 65 bytes of 2: the sum is 130 and the expected result 0xFFFF
            // - 130 = 65405.
            std::vector<uint8_t> data(64 + t, static_cast<uint8_t>(t + 1));
            uint16_t sum = 0;
            for (uint8_t b : data) sum = static_cast<uint16_t>(sum + b);
            const uint16_t expected = static_cast<uint16_t>(0xFFFF - sum);
            for (int i = 0; i < kRounds; ++i)
                if (Checksum16::shared().compute(data.data(), static_cast<int>(data.size())) != expected) ++wrong;
        });
    }
    // Joined before the count is read; destroying a thread that is still joinable would end the
    // program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, wrong.load());
}

TEST(SharedStateThreadTest, ClassCachesTakeConcurrentDecodesAndSets) {
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failed] {
            // The objects belong to one thread each, so what the threads share is only the state
            // behind the classes.
            VCCDAQClass daq(35, nullptr, 1);
            VCCConfigClass cfg(53, nullptr, 1);
            VCCSupervisorClass sup;
            VCPacket r(20);
            VCPacket cmd(20);
            for (int i = 0; i < kRounds; ++i) {
                // Each thread writes its own range of 16 values: thread 2 writes 32 to 47, and the
                // highest value of all is 63.
                const uint8_t v = static_cast<uint8_t>(t * 16 + (i & 15));
                if (receiveFrame(r, {1, 4, 1, 35, 0, 4}, {0, 0, 0, v}) != 1 ||
                    daq.decodeGetAttribute(r, 4, nullptr, 0) != 1)
                    ++failed;
                if (cfg.buildSetAttribute(cmd, 1, &v, 1, false) != 1) ++failed;
                if (sup.buildSetAttribute(cmd, 1, &v, 1, false) != 1) ++failed;
                VCT_daqClassAttr d;
                VCT_configClassAttr c;
                daq.getClassAttributes(&d);
                cfg.getClassAttributes(&c);
                // Every value seen is one some thread wrote.
                if (d.attr4 >= kThreads * 16u || c.attr1 >= kThreads * 16) ++failed;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, failed.load());
}

}  // namespace
