// The API worker: derived values of a measurement, the header record, and
// the hand-out of published entry sets while the worker polls a client.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "WaitUntil.h"
#include "FakeClient.h"
#include "api/VelkKVT2APIThread.h"
#include "api/VelkKVT2ClientMap.h"

namespace {

// An entry, built as its 32-byte image.
StdMeasurement entry(uint8_t fund, uint8_t harm, int8_t order, uint8_t state, float v, float i, float phi,
                     int32_t value = 0, uint8_t sa = 0, uint8_t sb = 0) {
    // Bytes 0 to 5 hold the small fields, 8 the value, and 12, 16 and 20 the three floats; the
    // rest stays zero. StdMeasurement must be no larger than these 32 bytes, because the final
    // copy reads sizeof m from them.
    std::vector<uint8_t> e(32, 0);
    e[0] = fund;
    e[1] = harm;
    // Copied as a raw byte to keep the sign pattern: an order of -1 is stored as 0xFF.
    std::memcpy(&e[2], &order, 1);
    e[3] = state;
    e[4] = sa;
    e[5] = sb;
    std::memcpy(&e[8], &value, 4);
    std::memcpy(&e[12], &v, 4);
    std::memcpy(&e[16], &i, 4);
    std::memcpy(&e[20], &phi, 4);
    StdMeasurement m;
    std::memcpy(&m, e.data(), sizeof m);
    return m;
}

// Keeps the header's count in step with the entries. The tests use the date as a tag that tells
// one set's header from another's.
FakeClient::Dataset dataset(uint32_t date, std::initializer_list<StdMeasurement> entries) {
    FakeClient::Dataset d;
    d.header.Count = static_cast<uint16_t>(entries.size());
    d.header.Timestamp.date = date;
    d.entries.assign(entries.begin(), entries.end());
    return d;
}

}  // namespace

TEST(VelkKVT2APIThread, DerivedValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Impedance is v / i, resistance and reactance are its cosine and sine parts, and power is v *
    // i * cos(phi). Forward power is v²/200 + power/2 + 50 * i²/4, and reflected power is forward
    // minus power. At 10 V and 0.1 A in phase that is 0.5 + 0.5 + 0.125 = 1.125 forward and 0.125
    // reflected. Outside the impedance and phase window both are 0, while the other values are
    // still filled in.
    struct Case {
        const char* what;
        float v, i, phi;
        double z, r, x, p, fwd, refl, thetaDeg;
    } cases[] = {
        {"50 ohm, in phase", 10.f, 0.2f, 0.f, 50, 50, 0, 2, 2, 0, 0},
        {"100 ohm, window edge", 10.f, 0.1f, 0.f, 100, 100, 0, 1, 1.125, 0.125, 0},
        {"90 degrees: outside the window", 10.f, 0.2f, 1.5707963f, 50, 0, 50, 0, 0, 0, 90},
        {"no current", 10.f, 0.f, 0.3f, 0, 0, 0, 0, 0, 0, 17.188733854},
        {"200 ohm: above the window", 20.f, 0.1f, 0.f, 200, 200, 0, 2, 0, 0, 0},
        {"20 ohm: below the window", 2.f, 0.1f, 0.f, 20, 20, 0, 0.2, 0, 0, 0},
        {"4 rad wraps to -130.8 deg", 1.f, 1.f, 4.f, 1, std::cos(4.0), std::sin(4.0), std::cos(4.0), 0, 0,
         4.0 * 180 / 3.1415926535 - 360},
        {"-4 rad wraps to 130.8 deg", 1.f, 1.f, -4.f, 1, std::cos(-4.0), std::sin(-4.0), std::cos(-4.0), 0, 0,
         -4.0 * 180 / 3.1415926535 + 360},
        {"just inside 20 deg", 50.f, 1.f, 0.349f, 50, 50 * std::cos(0.349), 50 * std::sin(0.349), 50 * std::cos(0.349),
         2500.0 / 200 + 50 * std::cos(0.349) / 2 + 50.0 / 4,
         2500.0 / 200 + 50 * std::cos(0.349) / 2 + 50.0 / 4 - 50 * std::cos(0.349), 0.349 * 180 / 3.1415926535},
        {"just outside 20 deg", 50.f, 1.f, 0.3495f, 50, 50 * std::cos(0.3495), 50 * std::sin(0.3495),
         50 * std::cos(0.3495), 0, 0, 0.3495 * 180 / 3.1415926535},
        {"NaN phase does not hang", 1.f, 1.f, static_cast<float>(nan), 1, nan, nan, nan, 0, 0, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = entry(1, 1, 0, 1, c.v, c.i, c.phi);
        KVT2_Measurement m;
        std::memset(&m, 0, sizeof m);
        VelkKVT2APIThread::fillMeasurement(e, &m);
        // The floats are compared at their own precision.
        const double tol = 1e-4 * std::max(1.0, std::fabs(c.z));
        // NaN compares unequal to everything, itself included, so an expected NaN needs its own
        // test.
        auto near = [&](double got, double want) {
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << got;
            } else {
                EXPECT_NEAR(got, want, tol);
            }
        };
        near(m.impedance, c.z);
        near(m.resistance, c.r);
        near(m.reactance, c.x);
        near(m.power, c.p);
        near(m.forwardPower, c.fwd);
        near(m.reflectedPower, c.refl);
        near(m.phase, c.thetaDeg);
        // Voltage and current are passed through without arithmetic, so they must match exactly.
        EXPECT_EQ(m.voltage, c.v);
        EXPECT_EQ(m.current, c.i);
    }
}

TEST(VelkKVT2APIThread, WildPhasesEndInRange) {
    // At 1e30 neighbouring floating-point values lie far more than 360 apart, so taking off one
    // turn at a time would never change the number. The wrap has to finish for such input as well.
    for (float phi : {1e30f, -1e30f, 7e3f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(phi);
        auto e = entry(1, 1, 0, 1, 1.f, 1.f, phi);
        KVT2_Measurement m;
        VelkKVT2APIThread::fillMeasurement(e, &m);
        // Infinity has no angle to wrap to, so for that input the test asks only that the call
        // returns and that forward power is 0.
        if (std::isfinite(phi)) {
            EXPECT_GE(m.phase, -180.f);
            EXPECT_LE(m.phase, 180.f);
        }
        // 1 V at 1 A is 1 ohm, which is below the window whatever the phase.
        EXPECT_EQ(m.forwardPower, 0.0);
    }
}

TEST(VelkKVT2APIThread, EntryBytesAreCopiedAndPaddingIsLeftAlone) {
    // The negative order and value would expose a lost sign, and the two status bytes differ so
    // that a swap shows.
    auto e = entry(3, 2, -1, 4, 1.f, 2.f, 0.5f, -123456, 0xA5, 0x5A);
    KVT2_Measurement m;
    std::memset(&m, 0xEE, sizeof m);
    VelkKVT2APIThread::fillMeasurement(e, &m);
    EXPECT_EQ(m.fund, 3);
    EXPECT_EQ(m.harmonic, 2);
    EXPECT_EQ(m.imdOrder, -1);
    EXPECT_EQ(m.state, 4);
    EXPECT_EQ(m.statusA, 0xA5);
    EXPECT_EQ(m.statusB, 0x5A);
    EXPECT_EQ(m.value, -123456);
    // The reserved bytes keep the caller's fill, so fillMeasurement does not clear the record. A
    // caller that wants zeros there must clear it first.
    EXPECT_EQ(m.reserved[0], 0xEE);
    EXPECT_EQ(m.reserved[1], 0xEE);
    EXPECT_NEAR(m.phase, 0.5 * 180 / 3.1415926535, 1e-4);
}

TEST(VelkKVT2APIThread, HeaderFlagsAreMappedAndFieldsCopied) {
    struct Case {
        uint32_t status;
        uint32_t flags;
    } cases[] = {
        {0x0, 0x0},         {0x8, 0x2},
        {0x20000, 0x4},     {0x40000, 0x8},
        {0x80000, 0x10},    {0x100000, 0x20},
        {0x400000, 0x40},   {0xFFFFFFFFu & ~0x5E0008u, 0x0},
        {0xFFFFFFFF, 0x7E}, {0x8 | 0x400000, 0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        uint8_t image[68];
        // Byte k holds k + 1, so a copied value tells which offset it came from. The fundStatus
        // values 28 to 30 below therefore come from bytes 27 to 29.
        for (int k = 0; k < 68; ++k) image[k] = static_cast<uint8_t>(k + 1);
        std::memcpy(image, &c.status, 4);
        KVT2_DatasetHeader h;
        std::memset(&h, 0xEE, sizeof h);
        StdDatasetHeader record;
        std::memcpy(&record, image, sizeof record);
        VelkKVT2APIThread::fillHeader(record, &h);
        EXPECT_EQ(h.flags, c.flags);
        uint16_t count;
        // Read back from the image instead of being written as a number, so the check does not
        // depend on byte order.
        std::memcpy(&count, image + 4, 2);
        EXPECT_EQ(h.numEntries, count);
        EXPECT_EQ(std::memcmp(&h.timestamp, image + 8, 12), 0);
        EXPECT_EQ(h.fundStatus[0], 28);
        EXPECT_EQ(h.fundStatus[1], 29);
        EXPECT_EQ(h.fundStatus[2], 30);
        // As with measurements, the header's reserved fields keep what the caller had in them.
        EXPECT_EQ(h.reserved1, 0xEEEE);
        EXPECT_EQ(h.reserved2, 0xEE);
    }
}

class WorkerFlow : public ::testing::Test {
protected:
    void SetUp() override {
        client_ = std::make_shared<FakeClient>();
        // Registration takes two steps: add gives a key, and setSlot binds it to the handle. The
        // registry must be set before the worker starts, because the thread looks clients up
        // through it.
        map_.setSlot(0, map_.add(client_));
        worker_.setRegistry(&map_);
        worker_.start();
    }
    // Also runs after tests that have already shut the worker down, so a second shutdown must do
    // no harm.
    void TearDown() override { worker_.shutdown(); }

    // Each call hands out one entry. 1 means that an entry was delivered and 23 that there is no
    // data.
    int fetch(KVT2_DatasetHeader* h, KVT2_Measurement* m) { return worker_.fetchSingle(0, h, m); }

    // A stop request ends whatever the worker waits for, at once.
    void expectPromptShutdown() {
        const auto t0 = std::chrono::steady_clock::now();
        worker_.shutdown();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        EXPECT_FALSE(worker_.isAlive());
    }

    // Members are destroyed in reverse order, so the worker goes before the registry it points to.
    // Keep the map declared first.
    VelkKVT2ClientMap map_;
    VelkKVT2APIThread worker_;
    std::shared_ptr<FakeClient> client_;
};

TEST_F(WorkerFlow, NothingBeforeAScanGivesNoDataAndZeroedRecords) {
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    // Filled with garbage first, so the zeros checked below must have been written by fetchSingle.
    std::memset(&h, 0xEE, sizeof h);
    std::memset(&m, 0xEE, sizeof m);
    EXPECT_EQ(fetch(&h, &m), 23);
    const uint8_t* hb = reinterpret_cast<const uint8_t*>(&h);
    const uint8_t* mb = reinterpret_cast<const uint8_t*>(&m);
    for (size_t k = 0; k < sizeof h; ++k) ASSERT_EQ(hb[k], 0) << k;
    for (size_t k = 0; k < sizeof m; ++k) ASSERT_EQ(mb[k], 0) << k;
    EXPECT_FALSE(worker_.isAcquiring());
    // fetchSingle reads only what the worker has published; it does not ask the client itself.
    EXPECT_EQ(client_->fetches.load(), 0);
}

TEST_F(WorkerFlow, InactiveHandleIsNotPolled) {
    worker_.startHandle(0, 1);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return worker_.isAcquiring(); }));
    client_->queue(dataset(1, {entry(1, 1, 0, 1, 1.f, 1.f, 0.f)}));
    // Without markActive the worker never asks the client.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(client_->fetches.load(), 0);
    worker_.markActive(0, 1);
    EXPECT_TRUE(kvt2test::waitUntil([&] { return client_->queued() == 0; }));
}

TEST_F(WorkerFlow, SetOfThreeIsHandedOutInOrderThenNoData) {
    worker_.markActive(0, 1);
    client_->queue(dataset(20210420, {entry(1, 1, 0, 1, 10.f, 0.2f, 0.f), entry(1, 2, 0, 1, 5.f, 0.5f, 0.f),
                                      entry(1, 1, -1, 1, 1.f, 0.1f, 0.f)}));
    worker_.startHandle(0, 3);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->queued() == 0; }));
    EXPECT_EQ(client_->lastFetchCount.load(), 3);
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    ASSERT_TRUE(kvt2test::waitUntil([&] { return fetch(&h, &m) == 1; }));
    EXPECT_EQ(h.numEntries, 3);
    EXPECT_EQ(h.timestamp.date, 20210420u);
    EXPECT_EQ(m.harmonic, 1);
    EXPECT_EQ(m.imdOrder, 0);
    EXPECT_DOUBLE_EQ(m.impedance, 10.0 / static_cast<double>(0.2f));
    EXPECT_EQ(fetch(&h, &m), 1);
    EXPECT_EQ(m.harmonic, 2);
    EXPECT_EQ(fetch(&h, &m), 1);
    EXPECT_EQ(m.imdOrder, -1);
    EXPECT_EQ(fetch(&h, &m), 23);
}

TEST_F(WorkerFlow, SetArrivingWhileReadingIsDroppedWithItsHeader) {
    worker_.markActive(0, 1);
    client_->queue(dataset(1, {entry(1, 1, 0, 1, 1.f, 1.f, 0.f), entry(1, 2, 0, 1, 2.f, 1.f, 0.f)}));
    worker_.startHandle(0, 2);
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    ASSERT_TRUE(kvt2test::waitUntil([&] { return fetch(&h, &m) == 1; }));
    EXPECT_EQ(h.timestamp.date, 1u);
    EXPECT_EQ(m.voltage, 1.f);
    // A second set arrives between the first and the last entry.
    int before = client_->fetches.load();
    client_->queue(dataset(2, {entry(2, 1, 0, 1, 7.f, 1.f, 0.f), entry(2, 2, 0, 1, 8.f, 1.f, 0.f)}));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->queued() == 0 && client_->fetches.load() > before + 1; }));
    EXPECT_EQ(fetch(&h, &m), 1);
    EXPECT_EQ(m.voltage, 2.f);        // still the first set
    EXPECT_EQ(h.timestamp.date, 1u);  // with its own header
    EXPECT_EQ(fetch(&h, &m), 23);     // the second set was dropped
}

// A set ends after its own entries: a start that raises the count while
// the application reads it does not stretch it into entries it never had.
TEST_F(WorkerFlow, SetKeepsItsOwnCountWhenAStartRaisesIt) {
    worker_.markActive(0, 1);
    client_->queue(dataset(1, {entry(1, 1, 0, 1, 1.f, 1.f, 0.f), entry(2, 1, 0, 1, 2.f, 1.f, 0.f)}));
    worker_.startHandle(0, 2);
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    ASSERT_TRUE(kvt2test::waitUntil([&] { return fetch(&h, &m) == 1; }));
    EXPECT_EQ(m.fund, 1);
    worker_.startHandle(0, 3);
    EXPECT_EQ(fetch(&h, &m), 1);
    EXPECT_EQ(m.fund, 2);
    EXPECT_EQ(fetch(&h, &m), 23) << "entry 2 of a two-entry set: fund " << int(m.fund);
    // The next fetch takes the new count, and its set all three entries.
    client_->queue(dataset(
        2, {entry(1, 1, 0, 1, 1.f, 1.f, 0.f), entry(1, 2, 0, 1, 2.f, 1.f, 0.f), entry(1, 3, 0, 1, 3.f, 1.f, 0.f)}));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return fetch(&h, &m) == 1; }));
    EXPECT_EQ(client_->lastFetchCount.load(), 3);
    for (int k = 2; k <= 3; ++k) {
        EXPECT_EQ(fetch(&h, &m), 1);
        EXPECT_EQ(m.harmonic, k);
    }
    EXPECT_EQ(fetch(&h, &m), 23);
}

// A fetch that brings fewer entries than a set holds publishes nothing:
// the missing entries would go out as zeroed measurements.
TEST_F(WorkerFlow, ShortFetchIsNotPublished) {
    worker_.markActive(0, 1);
    worker_.startHandle(0, 3);
    client_->queue(dataset(1, {entry(1, 1, 0, 1, 1.f, 1.f, 0.f), entry(1, 2, 0, 1, 2.f, 1.f, 0.f)}));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->queued() == 0 && client_->fetchesDone.load() > 0; }));
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    EXPECT_EQ(fetch(&h, &m), 23);
    // A whole set after it goes out as usual.
    client_->queue(dataset(
        2, {entry(1, 1, 0, 1, 1.f, 1.f, 0.f), entry(1, 2, 0, 1, 2.f, 1.f, 0.f), entry(1, 3, 0, 1, 3.f, 1.f, 0.f)}));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return fetch(&h, &m) == 1; }));
    EXPECT_EQ(h.timestamp.date, 2u);
    EXPECT_EQ(fetch(&h, &m), 1);
    EXPECT_EQ(fetch(&h, &m), 1);
    EXPECT_EQ(m.harmonic, 3);
    EXPECT_EQ(fetch(&h, &m), 23);
}

TEST_F(WorkerFlow, StopHaltsPollingAndStartResumesIt) {
    worker_.markActive(0, 1);
    worker_.startHandle(0, 1);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->fetches.load() > 2; }));
    // The stop comes while a cycle is inside its fetch.
    client_->closeGate();
    client_->gateFetches = true;
    ASSERT_TRUE(client_->waitUntilInside(5000));
    const int doneBefore = client_->fetchesDone.load();
    worker_.setStopped(true);
    EXPECT_FALSE(worker_.isAcquiring());
    client_->gateFetches = false;
    client_->openGate();
    // That fetch ends its cycle; from then on the count must stand still.
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->fetchesDone.load() > doneBefore; }));
    int stoodAt = client_->fetches.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(client_->fetches.load(), stoodAt);
    worker_.startHandle(0, 1);
    EXPECT_TRUE(kvt2test::waitUntil([&] { return client_->fetches.load() > stoodAt; }));
}

TEST_F(WorkerFlow, DisconnectedHandleIsSkippedAndShutdownIsPrompt) {
    worker_.markActive(0, 1);
    worker_.markActive(1, 1);  // never connected
    worker_.startHandle(0, 1);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->fetches.load() > 0; }));
    EXPECT_EQ(map_.remove(0), 1);
    client_.reset();
    expectPromptShutdown();
}

// Between deliveries the worker sleeps: the client's notification wakes it,
// not a pace of its own. The fallback wait is set far beyond every bound
// here, so only the notification can bring the data in time.
TEST_F(WorkerFlow, DeliveriesWakeTheWorkerAndAnIdleWorkerSleeps) {
    worker_.setDataWaitMs(60000);
    worker_.markActive(0, 1);
    worker_.startHandle(0, 1);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->fetches.load() > 0; }));
    EXPECT_NE(client_->dataNotify(), nullptr) << "the worker handed its event over";

    // Nothing arrives: no cycles (a 1 ms pace would run about 300).
    ASSERT_TRUE(kvt2test::waitUntil([&] {
        long a = worker_.cycleCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return worker_.cycleCount() == a;
    }));
    const long idleFrom = worker_.cycleCount();
    const int fetchesFrom = client_->fetches.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(worker_.cycleCount(), idleFrom);
    EXPECT_EQ(client_->fetches.load(), fetchesFrom);

    // Each delivery is handed out at once, in order.
    for (uint32_t k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        const long before = worker_.cycleCount();
        client_->queue(dataset(k, {entry(1, 1, 0, 1, static_cast<float>(k), 1.f, 0.f)}));
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        ASSERT_TRUE(kvt2test::waitUntil([&] { return fetch(&h, &m) == 1; }));
        EXPECT_EQ(h.timestamp.date, k);
        EXPECT_EQ(m.voltage, static_cast<float>(k));
        // A wake-up fetches until a cycle finds nothing, then sleeps again.
        ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->queued() == 0; }));
        EXPECT_LE(worker_.cycleCount() - before, 4);
    }

    // Also from the wait for data, with 60 s left of it.
    expectPromptShutdown();
}

// Datasets queued at once are handed out one set at a time: the worker does
// not fetch the next before the application has read the last (with the
// waits set far beyond the bounds here, nothing else lets it go on), and
// the application's reading of a set lets it go on at once.
TEST_F(WorkerFlow, AQueuedBatchIsHandedOutNoFasterThanTheApplicationReads) {
    worker_.setFetchedWaitMs(60000);
    worker_.setDataWaitMs(60000);
    worker_.markActive(0, 1);
    const int n = 8;
    for (int k = 1; k <= n; ++k) {
        const float v = static_cast<float>(k);
        client_->queue(
            dataset(static_cast<uint32_t>(k), {entry(1, 1, 0, 1, v, 1.f, 0.f), entry(1, 2, 0, 1, v, 1.f, 0.f)}));
    }
    worker_.startHandle(0, 2);
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        ASSERT_TRUE(kvt2test::waitUntil([&] { return fetch(&h, &m) == 1; }));
        EXPECT_EQ(m.voltage, static_cast<float>(k)) << "every queued set, in order";
        EXPECT_EQ(client_->queued(), static_cast<size_t>(n - k)) << "no set fetched before this one is read";
        ASSERT_EQ(fetch(&h, &m), 1);
        EXPECT_EQ(m.voltage, static_cast<float>(k));
    }
}

TEST_F(WorkerFlow, WithoutDeliveriesTheFallbackWaitStillLooks) {
    worker_.setDataWaitMs(20);
    worker_.markActive(0, 1);
    worker_.startHandle(0, 1);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return worker_.cycleCount() > 0; }));
    // The client announces nothing (a scanner that delivers without a
    // notification): the worker still looks every 20 ms, and no faster.
    const long from = worker_.cycleCount();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(kvt2test::waitUntil([&] { return worker_.cycleCount() >= from + 5; }));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(60));
}

TEST(VelkKVT2APIThreadEnd, AnExceptionEndsTheWorkerWithItsLine) {
    struct Case {
        int kind;
        const char* line;
    } cases[] = {
        {1, "api--> Excecption caught: fetch exploded\napi--> Stopped gracefully.\n"},
        {2, "api--> Unknown exception caught!\napi--> Stopped gracefully.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        VelkKVT2ClientMap map;
        auto client = std::make_shared<FakeClient>();
        client->throwOnFetch = c.kind;
        map.setSlot(0, map.add(client));
        VelkKVT2APIThread worker;
        worker.setRegistry(&map);
        testing::internal::CaptureStdout();
        worker.start();
        worker.markActive(0, 1);
        worker.startHandle(0, 1);
        bool ended = kvt2test::waitUntil([&] { return !worker.isAlive(); });
        worker.shutdown();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended);
        EXPECT_EQ(out, c.line);
        EXPECT_FALSE(worker.isAcquiring());
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        EXPECT_EQ(worker.fetchSingle(0, &h, &m), 23);
    }
}
