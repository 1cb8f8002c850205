// The class clients over a real protocol connection to the simulated
// instrument: retries of a request, refusals, the feature list, acquisition
// start and stop, and fetching datasets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "WaitUntil.h"
#include "DeviceStack.h"
#include "SimInstrument.h"
#include "TestSim.h"
#include "client/CCAttnConfig.h"
#include "client/CCFeatures.h"
#include "client/CCStdTrkDAQ.h"
#include "client/CCSupervisor.h"
#include "device/AttnCfgObj.h"
#include "device/FeatureObj.h"
#include "device/KVTCAttnCfgClass.h"
#include "device/KVTDataPool.h"
#include "device/StdDataset.h"
#include "platform/CriticalSection.h"
#include "velkcomm/VCPacket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Simulator and client stack live here, while the class clients are locals of the test bodies that
// borrow stack_->client as a raw pointer. The lock is shared by the clients of one test, so their
// exchanges use the same one.
class ClassClientTest : public ::testing::Test {
protected:
    // The simulator has to listen before the stack opens, since open() connects to it. The
    // function returns void because ASSERT_EQ leaves the enclosing function with a plain return.
    void start(const SimOptions& o = SimOptions()) {
        sim_.reset(new SimInstrument(o));
        kvt2test::startSim(*sim_, addr_.host(), addr_.port());
        stack_.reset(new DeviceStack());
        ASSERT_EQ(1, stack_->open(addr_.c_str(), addr_.port()));
    }
    // The stack goes first, so the client side closes while the simulator is still running. sim_
    // is kept after stop(), and the feature test calls this method itself before the framework
    // does, so a repeated call has to work.
    void TearDown() override {
        stack_.reset();
        if (sim_) sim_->stop();
    }
    // This is a running total, so the tests note it beforehand and compare differences.
    uint64_t frames() const { return sim_->counters().framesReceived; }

    kvt2test::TestAddress addr_;
    std::unique_ptr<SimInstrument> sim_;
    std::unique_ptr<DeviceStack> stack_;
    CriticalSection exchangeLock_;
};

TEST_F(ClassClientTest, ANakEndsTheRequestAtOnce) {
    start();
    CCAttnConfig attn(stack_->client.get(), &exchangeLock_);
    KVT_attn a{0, 12, 12, 10};
    attn.attn().setRecord(&a);
    // The fault is armed for one request, and its last argument, 21, is what write() returns. The
    // second write() then succeeds with 1, and one more frame for each call proves that a refusal
    // causes no retry.
    sim_->faults().nakNext(34, 5, 21);
    const uint64_t before = frames();
    EXPECT_EQ(21, attn.write());
    EXPECT_EQ(before + 1, frames()) << "one exchange";
    EXPECT_EQ(1, attn.write());
    EXPECT_EQ(before + 2, frames());
}

TEST_F(ClassClientTest, AnUnansweredRequestIsRetriedPerTwoSeconds) {
    start();
    CCAttnConfig attn(stack_->client.get(), &exchangeLock_);
    KVTCAttnCfgClass proxy(1);
    // The command is built by hand and passed to issueCmd directly, because that is where the
    // timeout can be chosen per row. The proxy needs the connection instance of the open stack for
    // it.
    proxy.setConnInst(stack_->client->connInst());
    sim_->faults().answerNothing(true);

    struct {
        int timeoutMs;
        uint64_t attempts;
    } rows[] = {{1000, 1}, {4000, 2}};
    // One attempt lasts about two seconds even if the timeout is shorter: 1000 ms gives one
    // attempt and 4000 ms gives two. For the second row the accepted time runs from 3800 ms up to
    // 9000 ms, the spare 5000 ms allowing for a slow machine.
    for (const auto& r : rows) {
        uint8_t cmdBuf[100], replyBuf[100];
        VCPacket cmd(cmdBuf, sizeof(cmdBuf)), reply(replyBuf, sizeof(replyBuf));
        ASSERT_EQ(1, proxy.buildGetAll(cmd));
        const uint64_t before = frames();
        const auto t0 = Clock::now();
        EXPECT_EQ(0, attn.issueCmd(cmd, reply, r.timeoutMs)) << r.timeoutMs;
        const auto took = Clock::now() - t0;
        // The simulator counts frames on its own side, so the total may lag behind the client's
        // return. Waiting comes first, and the comparison after it prints both numbers on a
        // mismatch.
        EXPECT_TRUE(kvt2test::waitUntil([&] { return frames() == before + r.attempts; })) << r.timeoutMs;
        EXPECT_EQ(before + r.attempts, frames()) << r.timeoutMs;
        EXPECT_GE(took, std::chrono::milliseconds(1900 * static_cast<int>(r.attempts)));
        EXPECT_LT(took, std::chrono::milliseconds(2000 * static_cast<int>(r.attempts) + 5000));
    }
    // Replies are switched back on before TearDown closes the stack against this simulator.
    sim_->faults().answerNothing(false);
}

// Position in the table follows the order of the list and not the number a feature carries: in the
// second row, features 7 and 9 are found at 1 and 2. Eight features exceed the six places and give
// status 15 with a count of 0.
TEST_F(ClassClientTest, FeaturesAreStoredFromIndexOne) {
    struct {
        const char* what;
        std::vector<SimFeature> features;
        int status;
        int count;
    } rows[] = {
        {"six features",
         {{1, "Minimum Frequency", true, 400000.0f},
          {2, "Maximum Frequency", true, 2e8f},
          {3, "Fpga Id", true, 3.0f},
          {4, "Number of Frequencies", true, 9.0f},
          {5, "Feature Five", false, 5.0f},
          {6, "Feature Six", true, 6.0f}},
         1,
         6},
        {"two, numbered from 7",
         {{7, "Minimum Frequency", true, 500000.0f}, {9, "Maximum Frequency", true, 1e8f}},
         1,
         2},
        // A list longer than the table names no feature that could be read.
        {"more than the table",
         {{1, "aaaa", true, 1},
          {2, "bbbb", true, 2},
          {3, "cccc", true, 3},
          {4, "dddd", true, 4},
          {5, "eeee", true, 5},
          {6, "ffff", true, 6},
          {7, "gggg", true, 7},
          {8, "hhhh", true, 8}},
         15,
         0},
    };
    for (auto& r : rows) {
        SimOptions o;
        o.features = r.features;
        start(o);
        CCFeatures features(stack_->client.get(), &exchangeLock_);
        EXPECT_EQ(r.status, features.read()) << r.what;
        EXPECT_EQ(r.count, features.count()) << r.what;
        EXPECT_EQ(nullptr, features.record(0)) << "index 0 is never filled";
        for (int k = 1; k <= 6; ++k) {
            if (k <= r.count) {
                ASSERT_NE(nullptr, features.record(k)) << r.what << " " << k;
                // Table positions start at one and the row's vector at zero, hence k - 1.
                EXPECT_EQ(r.features[k - 1].name, features.record(k)->Name);
                EXPECT_FLOAT_EQ(r.features[k - 1].value, features.value(k));
                EXPECT_EQ(r.features[k - 1].available, features.available(k));
            } else {
                EXPECT_EQ(nullptr, features.record(k)) << r.what << " " << k;
                EXPECT_EQ(0.0f, features.value(k));
            }
        }
        // Each row starts its own simulator on the same address, so the previous one must be
        // stopped before the loop goes round.
        TearDown();
    }
}

TEST_F(ClassClientTest, SupervisorStartsAndStopsAcquisition) {
    start();
    CCSupervisor supervisor(stack_->client.get(), &exchangeLock_);
    // The mode passed to start() is read back from the simulator itself, which shows that the
    // value arrived and was not merely acknowledged.
    EXPECT_EQ(1, supervisor.start(5));
    EXPECT_EQ(5, sim_->supervisorMode());
    EXPECT_TRUE(sim_->isAcquiring());
    EXPECT_EQ(1, supervisor.stop());
    EXPECT_FALSE(sim_->isAcquiring());
    EXPECT_EQ(1, supervisor.readClassAttributes());
}

TEST_F(ClassClientTest, DatasetsAreFetchedIntoThePool) {
    start();
    CCSupervisor supervisor(stack_->client.get(), &exchangeLock_);
    CCStdTrkDAQ daq(stack_->client.get(), &exchangeLock_);
    KVTDataPool pool(26000);
    StdDataset scratch(255);
    // Starting at -1 makes the later check for 0 meaningful: a refused call still stores a count.
    int count = -1;

    // Nothing is sent without a pool, a scratch dataset or a count.
    const uint64_t before = frames();
    EXPECT_EQ(0, daq.exeGetDatasets(&pool, &scratch, count, 0));
    EXPECT_EQ(0, daq.exeGetDatasets(nullptr, &scratch, count, 5));
    EXPECT_EQ(0, daq.exeGetDatasets(&pool, nullptr, count, 5));
    EXPECT_EQ(0, count);
    EXPECT_EQ(before, frames());

    // The simulator measures its default configuration once started.
    ASSERT_EQ(1, supervisor.start(5));
    // Waiting for finished datasets first gives the fetch something to return.
    ASSERT_TRUE(sim_->waitForDatasets(3, 5000));
    // One slot holds the image header plus 20 records, and the size is set before the first
    // dataset is stored.
    ASSERT_TRUE(pool.setSlotSize(StdDataset::kImageHeaderSize + StdDataset::kImageRecordSize * 20));
    int got = 0;
    ASSERT_TRUE(kvt2test::waitUntil([&] {
        int n = 0;
        // A count is added just when the call succeeded. Polling stops at the first call that
        // brings anything, and a call asks for 2 at most, so got ends at 1 or 2 and must match
        // what the pool holds, as nothing has been taken out yet.
        if (daq.exeGetDatasets(&pool, &scratch, n, 2) == 1) got += n;
        return got > 0;
    }));
    EXPECT_LE(got, 2);
    EXPECT_EQ(got, pool.getCount());
    StdDataset ds(255);
    EXPECT_TRUE(pool.get(ds));
    supervisor.stop();
}

}  // namespace
