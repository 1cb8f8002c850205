// The device interface's send retries: the pause between two attempts holds
// no lock other senders need, and a close ends it at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "device/KVTCInt.h"
#include "platform/ManualEvent.h"
#include "velkcomm/CommRsc.h"
#include "velkcomm/NullDataIntegrity.h"
#include "Elapsed.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(5);

using kvt2test::msSince;

// A resource whose next writes fail while it stays open; the first failure
// is announced, so a test can act while the sender pauses before its retry.
class FailingWritesRsc : public CommRsc {
public:
    explicit FailingWritesRsc(int failures) : failuresLeft_(failures) {}

    ManualEvent firstFailure;
    std::atomic<int> writes{0};

    void open() override { open_ = true; }
    void close() override { open_ = false; }
    void flushInput() override {}
    int write(const uint8_t*, int n, int) override {
        ++writes;
        if (failuresLeft_.fetch_sub(1) > 0) {
            firstFailure.set();
            return 0;
        }
        return n;
    }
    int tryWrite(const uint8_t* buffer, int n, int timeoutMs) override { return write(buffer, n, timeoutMs); }
    int read(uint8_t*, int, int) override { return 0; }
    int tryRead(uint8_t*, int, int) override { return 0; }
    int readAvailable(uint8_t*, int) override { return 0; }
    int peek(uint8_t*, int) override { return 0; }
    int waitAvailable(int, int) override { return 0; }
    int available() override { return 0; }
    bool isOpen() override { return open_; }
    bool isBusy() override { return false; }
    bool resizeBuffer(int) override { return true; }
    VCDataIntegrity& dataIntegrity() override { return NullDataIntegrity::shared(); }
    bool isConnected() override { return open_; }

private:
    std::atomic<int> failuresLeft_;
    std::atomic<bool> open_{true};
};

// The two transfers that retry a failed write 200 ms later.
struct Sender {
    const char* what;
    int (*send)(KVTCInt&);
};
const Sender kSenders[] = {
    {"sendPacket (heartbeat)", [](KVTCInt& intf) { return intf.sendHeartbeat(1, 1000); }},
    {"writeBytes",
     [](KVTCInt& intf) {
         static const uint8_t bytes[4] = {0, 2, 9, 9};
         return intf.writeBytes(bytes, 4, 1000);
     }},
};

TEST(KVTCIntTest, OtherSendersGoAheadWhileARetryPauses) {
    for (const Sender& s : kSenders) {
        SCOPED_TRACE(s.what);
        FailingWritesRsc rsc(1);
        KVTCInt intf(&rsc);
        auto retrying = std::async(std::launch::async, [&] { return s.send(intf); });
        ASSERT_EQ(Waitable::kWaitSignalled, rsc.firstFailure.wait(5000));
        // The first sender now pauses 200 ms before its second attempt.
        const auto t0 = Clock::now();
        EXPECT_GT(s.send(intf), 0);
        EXPECT_LT(msSince(t0), 190) << "the other sender waited for the pause";
        ASSERT_EQ(std::future_status::ready, retrying.wait_for(kBound));
        EXPECT_GT(retrying.get(), 0) << "the retry after the pause succeeds";
        EXPECT_EQ(3, rsc.writes.load());
    }
}

TEST(KVTCIntTest, ACloseEndsThePauseBeforeARetry) {
    for (const Sender& s : kSenders) {
        SCOPED_TRACE(s.what);
        FailingWritesRsc rsc(100);
        KVTCInt intf(&rsc);
        auto retrying = std::async(std::launch::async, [&] { return s.send(intf); });
        ASSERT_EQ(Waitable::kWaitSignalled, rsc.firstFailure.wait(5000));
        const auto t0 = Clock::now();
        intf.close();
        ASSERT_EQ(std::future_status::ready, retrying.wait_for(kBound));
        EXPECT_LT(msSince(t0), 190) << "the pause went on after the close";
        EXPECT_EQ(0, retrying.get());
        EXPECT_EQ(1, rsc.writes.load()) << "no attempt after the close";
        EXPECT_FALSE(intf.isOpen());
    }
}

TEST(KVTCIntTest, RetriesKeepTheirCountAndPause) {
    // Every attempt fails: three of them, 200 ms apart, then 0.
    for (const Sender& s : kSenders) {
        SCOPED_TRACE(s.what);
        FailingWritesRsc rsc(100);
        KVTCInt intf(&rsc);
        const auto t0 = Clock::now();
        EXPECT_EQ(0, s.send(intf));
        EXPECT_EQ(KVTCInt::kSendTries, rsc.writes.load());
        EXPECT_GE(msSince(t0), (KVTCInt::kSendTries - 1) * KVTCInt::kRetryPauseMs - 5);
    }
}

}  // namespace
