// The poll scanner: batch sizes and pauses, starting and stopping a poll run
// against the simulated instrument, the latest dataset it keeps, and a run
// that goes on through refused fetches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "WaitUntil.h"
#include "DeviceStack.h"
#include "SimInstrument.h"
#include "TestSim.h"
#include "client/PollScanner.h"
#include "device/KVTDataPool.h"
#include "device/StdCfgObj.h"
#include "device/StdDataset.h"
#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"
#include "velkcomm/VCStatus.h"

namespace {

using Clock = std::chrono::steady_clock;

// More entries per dataset leave room for fewer datasets in one fetch: 20 entries allow 51 (1020
// entries in all) and 40 allow 25 (1000). The batch never exceeds 255 in these rows, which 4
// entries still reach, and a count of 0 gives that same 255 instead of dividing by zero.
TEST(PollScannerSizingTest, BatchFitsTheReplyBuffer) {
    struct {
        int entries, batch;
    } rows[] = {{1, 255}, {4, 255}, {20, 51}, {40, 25}, {0, 255}};
    for (const auto& r : rows) EXPECT_EQ(r.batch, PollScanner::maxDatasetsFor(r.entries)) << r.entries;
}

// The half is an integer division held between 1 and 500: 3 gives 1, 1000 gives 500, and 5000
// would give 2500 but is cut to 500. Zero and negative intervals come out as 1, so the loop always
// pauses a little.
TEST(PollScannerSizingTest, PauseIsHalfTheUpdateRateWithinLimits) {
    struct {
        int interval, wait;
    } rows[] = {{0, 1}, {2, 1}, {3, 1}, {10, 5}, {1000, 500}, {5000, 500}, {-7, 1}};
    for (const auto& r : rows) EXPECT_EQ(r.wait, PollScanner::waitFor(r.interval)) << r.interval;
}

TEST(PollScannerIdleTest, StopWithoutARunReturnsAtOnce) {
    CriticalSection lock;
    KVTDataPool pool;
    ManualEvent event;
    PollScanner scanner(nullptr, &lock, &pool, &event);
    const auto t0 = Clock::now();
    EXPECT_EQ(1, scanner.stopPolling(5000));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2500));  // not the 5 s asked for
    EXPECT_FALSE(scanner.isPolling());
    StdDatasetHeader h;
    EXPECT_EQ(e_vcerrNoData, scanner.getHeader(&h));
    StdMeasurement m;
    EXPECT_FALSE(scanner.findEntry(1, 0, 0, 1, &m));
    VCT_conn conn;
    scanner.getConnRecord(conn);
    EXPECT_EQ(26000, conn.connParam1);
    EXPECT_EQ(1000, conn.connParam2);
    EXPECT_EQ(0, conn.heartbeatEnable);
    EXPECT_EQ(0, conn.heartbeatPeriodMs);
    EXPECT_EQ(0, conn.heartbeatMissLimit);
}

// Lands a stop from another thread exactly between a cycle's check of the
// stop flag and its pause, the first time the run gets there.
class StopBeforePauseScanner : public PollScanner {
public:
    using PollScanner::PollScanner;
    // The run has to end here, while the members that beforeCycleWait uses still exist; they are
    // gone by the time the base destructor runs. The scanner is stopped before stopper_ is looked
    // at, since the hook may still be starting that thread. A std::thread that is still joinable
    // when destroyed terminates the process, hence the join.
    ~StopBeforePauseScanner() override {
        requestStop();
        stop();
        if (stopper_.joinable()) stopper_.join();
    }

    // Set last by the stopping thread, after stopStatus and stopMs are stored, so a test that
    // waits for it reads final values. Until then both hold -1.
    ManualEvent stopDone;
    std::atomic<bool> stopLanded{false};
    std::atomic<int> stopStatus{-1};
    std::atomic<long long> stopMs{-1};

protected:
    void beforeCycleWait() override {
        if (started_) return;
        started_ = true;
        stopper_ = std::thread([this] {
            const auto t0 = Clock::now();
            stopStatus = stopPolling(10000);
            stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
            stopDone.set();
        });
        // The pause begins only once the stop has marked the run stopped.
        stopLanded = kvt2test::waitUntil([this] { return stopRequested(); });
    }

private:
    bool started_ = false;
    std::thread stopper_;
};

class PollScannerTest : public ::testing::Test {
protected:
    template <class S = PollScanner>
    S* start() {
        sim_.reset(new SimInstrument(SimOptions()));
        kvt2test::startSim(*sim_, addr_.host(), addr_.port());
        EXPECT_EQ(1, stack_.open(addr_.c_str(), addr_.port()));
        pool_.allocate(100 * (68 + 32 * 255));
        auto scanner = std::make_unique<S>(stack_.client.get(), &lock_, &pool_, &event_);
        S* s = scanner.get();
        scanner_ = std::move(scanner);
        EXPECT_EQ(1, scanner_->prepare());
        scanner_->start();
        return s;
    }
    void TearDown() override {
        if (scanner_) {
            stack_.interface->close();
            scanner_->requestStop();
            scanner_->stop();
            scanner_.reset();
        }
        if (sim_) sim_->stop();
    }

    // One fundamental at 13.56 MHz with its first harmonic (2 x f): two
    // entries per dataset.
    StdCfgObj config() {
        StdCfgObj cfg;
        StdCfgFund f{};
        f.Freq = 13560000;
        // Bit 1 selects harmonic 1, which lies at 2 x 13.56 = 27.12 MHz. Together with the
        // fundamental this gives the two measurements that the slot size in the tests relies on.
        f.HarmSel = 0x2;
        f.DetFilter = 1;
        f.vNoiseLevel = 2.5f;
        f.iNoiseLevel = 0.03f;
        f.viTrackSel = 1;
        f.TrackingMode = 1;
        f.StateFreq[0] = 13560000;
        cfg.setFundamentals(&f, 1);
        cfg.setDataUpdateRate(10);
        return cfg;
    }

    kvt2test::TestAddress addr_;
    // Members are destroyed from the last to the first, so scanner_ goes before the lock, pool and
    // events it was given pointers to, and the connection goes before the simulator.
    std::unique_ptr<SimInstrument> sim_;
    DeviceStack stack_;
    CriticalSection lock_;
    KVTDataPool pool_;
    ManualEvent event_;
    ManualEvent notify_;
    std::unique_ptr<PollScanner> scanner_;
};

TEST_F(PollScannerTest, RunDeliversStampedDatasetsAndStops) {
    start();
    StdCfgObj cfg = config();
    ASSERT_EQ(2, cfg.getNumMeasurements());
    scanner_->setConfig(Scanner::kModeStd, cfg);
    ASSERT_TRUE(pool_.setSlotSize(68 + 32 * 2));
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    EXPECT_TRUE(scanner_->isPolling());
    // A second start during the run changes nothing.
    EXPECT_TRUE(scanner_->startPolling(Scanner::kModeStd, 500));

    ASSERT_TRUE(kvt2test::waitUntil([&] { return pool_.getCount() >= 2; }));
    EXPECT_TRUE(sim_->isAcquiring());
    StdCfgObj sent;
    sim_->getStdConfig(sent);
    EXPECT_EQ(1, sent.getNumFundamentals());
    EXPECT_EQ(13560000u, sent.getFrequency(0));

    StdDatasetHeader h;
    ASSERT_EQ(e_vcerrSuccess, scanner_->getHeader(&h));
    EXPECT_EQ(2, h.Count);
    EXPECT_GT(h.Timestamp.date, 20200000u);
    StdMeasurement fund, harm;
    ASSERT_TRUE(scanner_->findEntry(1, 0, 0, 1, &fund));
    ASSERT_TRUE(scanner_->findEntry(1, 1, 0, 1, &harm)) << "harmonic 1 lies at 2 x f";
    EXPECT_EQ(1, fund.Harmonic);
    EXPECT_EQ(2, harm.Harmonic);
    EXPECT_FALSE(scanner_->findEntry(2, 0, 0, 1, &fund));
    EXPECT_FALSE(scanner_->findEntry(1, 2, 0, 1, &fund));
    EXPECT_FALSE(scanner_->findEntry(1, 0, 0, 2, &fund)) << "one state only";

    StdDataset ds(255);
    ASSERT_TRUE(pool_.get(ds));
    EXPECT_EQ(2, ds.getCount());

    const auto t0 = Clock::now();
    EXPECT_EQ(1, scanner_->stopPolling(2000));
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2000));
    EXPECT_FALSE(scanner_->isPolling());
    EXPECT_TRUE(scanner_->isRunning()) << "the thread waits for the next run";
    EXPECT_TRUE(kvt2test::waitUntil([&] { return !sim_->isAcquiring(); })) << "acquisition stopped";
}

TEST_F(PollScannerTest, AStopJustBeforeThePauseEndsItAtOnce) {
    StopBeforePauseScanner* s = start<StopBeforePauseScanner>();
    ASSERT_FALSE(HasFailure());
    s->setConfig(Scanner::kModeStd, config());
    ASSERT_TRUE(pool_.setSlotSize(68 + 32 * 2));
    // An update interval of a second: the pause between cycles is 500 ms.
    ASSERT_EQ(500, PollScanner::waitFor(1000));
    ASSERT_TRUE(s->startPolling(Scanner::kModeStd, 1000));
    ASSERT_EQ(Waitable::kWaitSignalled, s->stopDone.wait(10000));
    EXPECT_TRUE(s->stopLanded);
    EXPECT_EQ(1, s->stopStatus.load());
    EXPECT_LT(s->stopMs.load(), 450) << "the stop waited out the pause";
    EXPECT_FALSE(s->isPolling());
}

TEST_F(PollScannerTest, EachDeliveryAlsoWakesASecondReader) {
    start();
    scanner_->setDeliveryNotify(&notify_);
    scanner_->setConfig(Scanner::kModeStd, config());
    ASSERT_TRUE(pool_.setSlotSize(68 + 32 * 2));
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    ASSERT_EQ(Waitable::kWaitSignalled, notify_.wait(5000));
    EXPECT_GE(pool_.getCount(), 1) << "set once the dataset is in the pool";
    EXPECT_EQ(Waitable::kWaitSignalled, event_.wait(0)) << "the client's own event as before";
    ASSERT_EQ(1, scanner_->stopPolling(2000));

    // Removed: deliveries go on without it.
    scanner_->setDeliveryNotify(nullptr);
    notify_.reset();
    pool_.reset();
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return pool_.getCount() >= 1; }));
    EXPECT_EQ(Waitable::kWaitTimeout, notify_.wait(0));
    EXPECT_EQ(1, scanner_->stopPolling(2000));
}

TEST_F(PollScannerTest, RefusedFetchesDoNotEndTheRun) {
    start();
    scanner_->setConfig(Scanner::kModeStd, config());
    ASSERT_TRUE(pool_.setSlotSize(68 + 32 * 2));
    // The next 20 fetches are refused as if no data were waiting.
    sim_->faults().nakNext(54, 3, 23, 20);
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return pool_.getCount() >= 1; }));
    EXPECT_TRUE(scanner_->isPolling());
    EXPECT_TRUE(scanner_->isRunning());
    EXPECT_EQ(1, scanner_->stopPolling(2000));
}

TEST_F(PollScannerTest, AStartDuringASlowStopIsNotLost) {
    start();
    scanner_->setConfig(Scanner::kModeStd, config());
    ASSERT_TRUE(pool_.setSlotSize(68 + 32 * 2));
    // Every reply takes 300 ms: setting up a run takes well over a second.
    sim_->faults().delayReplies(300);
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    EXPECT_EQ(0, scanner_->stopPolling(100)) << "the run is still being set up";
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    // The run that was being stopped is followed by a new one that polls.
    ASSERT_TRUE(kvt2test::waitUntil([&] { return pool_.getCount() >= 1; }, 20000));
    EXPECT_TRUE(scanner_->isPolling());
    sim_->faults().delayReplies(0);
    EXPECT_EQ(1, scanner_->stopPolling(5000));
    EXPECT_FALSE(scanner_->isPolling());
}

TEST_F(PollScannerTest, AStopAfterARestartRequestWins) {
    start();
    scanner_->setConfig(Scanner::kModeStd, config());
    ASSERT_TRUE(pool_.setSlotSize(68 + 32 * 2));
    sim_->faults().delayReplies(300);
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    EXPECT_EQ(0, scanner_->stopPolling(100));
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    EXPECT_EQ(1, scanner_->stopPolling(15000)) << "the last request is a stop";
    EXPECT_FALSE(scanner_->isPolling());
    sim_->faults().delayReplies(0);
}

TEST_F(PollScannerTest, ALostConnectionEndsTheRunNotTheProcess) {
    start();
    scanner_->setConfig(Scanner::kModeStd, config());
    ASSERT_TRUE(pool_.setSlotSize(68 + 32 * 2));
    ASSERT_TRUE(scanner_->startPolling(Scanner::kModeStd, 10));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return pool_.getCount() >= 1; }));
    sim_->stop();
    // Fetches now fail; the run goes on until it is stopped, and stops in time.
    EXPECT_EQ(1, scanner_->stopPolling(5000));
    scanner_->requestStop();
    const auto t0 = Clock::now();
    scanner_->stop();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(scanner_->isRunning());
}

}  // namespace
