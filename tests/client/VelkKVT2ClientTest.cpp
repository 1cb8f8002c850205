// The instrument client against the simulated instrument: connecting and
// disconnecting, revision, clock, component information, attenuation,
// averaging, the standard configuration and scanning into the data pool.
// Every test has its own test address on port 10050.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "WaitUntil.h"
#include "SimInstrument.h"
#include "TestSim.h"
#include "client/VelkKVT2Client.h"
#include "device/AttnCfgObj.h"
#include "device/AvgExObj.h"
#include "device/KVTDataPool.h"
#include "device/StdCfgObj.h"
#include "device/StdDataset.h"
#include "platform/ManualEvent.h"
#include "platform/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

// One complete standard configuration as the client takes it: a header, three fundamentals and
// four states. The arrays are passed at full size even when NumFunds or NumStates uses fewer.
struct StdCfg {
    KVT2_StdConfig h;
    KVT2_Fundamental f[3];
    KVT2_State s[4];
};

class ClientFixture : public ::testing::Test {
protected:
    void startSim(const SimOptions& options = SimOptions()) {
        sim_.reset(new SimInstrument(options));
        kvt2test::startSim(*sim_, addr_.host(), VelkKVT2Client::kTcpPort);
        client_.reset(new VelkKVT2Client(addr_.c_str(), VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity, 0));
    }

    void connect(const SimOptions& options = SimOptions()) {
        startSim(options);
        ASSERT_EQ(1, client_->connect(0));
        ASSERT_TRUE(client_->isSetUp());
    }

    // The client goes first, while the simulator can still answer it.
    void TearDown() override {
        client_.reset();
        if (sim_) sim_->stop();
    }

    // The memory is cleared first so that whole records, including bytes the client does not
    // write, can later be compared with memcmp.
    StdCfg defaults() {
        StdCfg c;
        std::memset(&c, 0, sizeof(c));
        EXPECT_EQ(1, client_->initStdConfig(&c.h, c.f, c.s));
        return c;
    }

    kvt2test::TestAddress addr_;
    std::unique_ptr<SimInstrument> sim_;
    // Outlives the client, whose scanner may hold it.
    ManualEvent notify_;
    std::unique_ptr<VelkKVT2Client> client_;
};

TEST_F(ClientFixture, ConnectPresentsTheLibraryAndReadsTheInstrument) {
    connect();
    EXPECT_EQ("VelkKVT2API", sim_->clientIdentityName());
    EXPECT_TRUE(sim_->waitForConnections(1, 2000));
    // A client that has a transport does not connect again.
    EXPECT_EQ(2, client_->connect(0));
    EXPECT_EQ(1, sim_->openConnections());

    KVT2_Revision rev;
    std::memset(&rev, 0x7F, sizeof(rev));
    ASSERT_EQ(1, client_->getRevision(&rev));
    EXPECT_STREQ("KVT2 Simulator", rev.name);
    for (size_t i = std::strlen("KVT2 Simulator"); i < sizeof(rev.name); ++i)
        ASSERT_EQ('\0', rev.name[i]) << "name field is cleared at " << i;
    EXPECT_EQ(2, rev.major);
    EXPECT_EQ(4, rev.minor);
    EXPECT_EQ(20210315u, rev.build);

    const SimComponent expected[3] = {SimOptions::defaultComponents()[0], SimOptions::defaultComponents()[1],
                                      SimOptions::defaultComponents()[2]};
    for (int c = 0; c < 3; ++c) {
        KVT2_SystemInfo info;
        std::memset(&info, 'x', sizeof(info));
        info.component = c;
        ASSERT_EQ(1, client_->getSystemInfo(&info)) << c;
        EXPECT_EQ(expected[c].text2, info.secondText) << c;
        EXPECT_EQ(expected[c].text1, info.firstText) << c;
        EXPECT_EQ(expected[c].text3, info.thirdText) << c;
    }

    EXPECT_EQ(1, client_->disconnect());
    EXPECT_FALSE(client_->isSetUp());
    EXPECT_EQ(2, client_->disconnect());
    EXPECT_EQ(2, client_->getRevision(&rev));
    EXPECT_TRUE(sim_->waitForConnections(0, 2000));
}

TEST_F(ClientFixture, ShortComponentTextsReadAsUnavailable) {
    SimOptions o;
    o.components = {
        {"", "S1", "12345678", 0, 0, 0},    // first empty, third of 8 characters
        {"A", "S2", "123456789", 0, 0, 0},  // first of 1 character, third of 9
        {"AB", "", "", 0, 0, 0},
    };
    connect(o);
    struct {
        int component;
        const char* first;
        const char* second;
        const char* third;
    } rows[] = {
        {0, "Unavailable", "S1", "Unavailable"},
        {1, "Unavailable", "S2", "123456789"},
        {2, "AB", "", "Unavailable"},
    };
    for (const auto& r : rows) {
        KVT2_SystemInfo info;
        std::memset(&info, 0, sizeof(info));
        info.component = r.component;
        ASSERT_EQ(1, client_->getSystemInfo(&info));
        EXPECT_STREQ(r.first, info.firstText) << r.component;
        EXPECT_STREQ(r.second, info.secondText) << r.component;
        EXPECT_STREQ(r.third, info.thirdText) << r.component;
    }
}

TEST_F(ClientFixture, ClockIsSetAndReadBack) {
    connect();
    VCT_datetime t{2021, 4, 20, 13, 5, 9, 123, 456};
    ASSERT_EQ(1, client_->setSystemTime(&t));
    VCT_datetime back;
    std::memset(&back, 0, sizeof(back));
    ASSERT_EQ(1, client_->getSystemTime(&back));
    // The instrument's clock runs on from the value set.
    EXPECT_EQ(2021, back.year);
    EXPECT_EQ(4, back.month);
    EXPECT_EQ(20, back.day);
    EXPECT_EQ(13, back.hour);
    EXPECT_EQ(5, back.minute);
    EXPECT_GE(back.second, 9);
    EXPECT_LE(back.second, 11);
}

TEST_F(ClientFixture, AttenuationIsWrittenAndReadBack) {
    connect();
    KVT_attn a{0, 0, 0, 0};
    ASSERT_EQ(1, client_->initAttenuation(&a));
    EXPECT_EQ(1, a.IsAuto);
    EXPECT_EQ(6, a.Voltage);
    EXPECT_EQ(6, a.Current);
    EXPECT_EQ(10, a.ResetDelay);

    KVT_attn set{0, 12, 18, 40};
    ASSERT_EQ(1, client_->setAttenuation(&set));
    AttnCfgObj onInstrument;
    sim_->getAttenuation(onInstrument);
    KVT_attn stored;
    onInstrument.getRecord(&stored);
    EXPECT_EQ(0, std::memcmp(&set, &stored, sizeof(set)));

    KVT_attn back{9, 9, 9, 9};
    ASSERT_EQ(1, client_->getAttenuation(&back));
    EXPECT_EQ(0, std::memcmp(&set, &back, sizeof(set)));

    // A refused record is not sent.
    const uint64_t framesBefore = sim_->counters().framesReceived;
    KVT_attn bad{1, 7, 6, 10};
    EXPECT_EQ(44, client_->setAttenuation(&bad));
    EXPECT_EQ(framesBefore, sim_->counters().framesReceived);
}

TEST_F(ClientFixture, RefusalsReachTheApplicationAsTheirStatus) {
    connect();
    KVT_attn a{1, 6, 6, 10};
    KVT2_AvgConfig avg;
    KVT2_StdConfig h;
    KVT2_Fundamental f[3];
    KVT2_State s[4];
    VCT_datetime t{2021, 1, 2, 3, 4, 5, 6, 7};
    KVT2_SystemInfo info;
    struct {
        const char* what;
        uint8_t classId, service, code;
        std::function<int()> call;
    } rows[] = {
        {"set attenuation", 34, 5, 21, [&] { return client_->setAttenuation(&a); }},
        {"get attenuation", 34, 4, 13, [&] { return client_->getAttenuation(&a); }},
        {"set clock", 33, 2, 21, [&] { return client_->setSystemTime(&t); }},
        {"get clock", 33, 1, 9, [&] { return client_->getSystemTime(&t); }},
        {"component information", 32, 4, 8,
         [&] {
             std::memset(&info, 0, sizeof(info));
             info.component = 1;
             return client_->getSystemInfo(&info);
         }},
        {"get averaging", 50, 4, 20, [&] { return client_->getAvgConfig(&avg); }},
        {"get standard configuration", 53, 4, 21, [&] { return client_->getStdConfig(&h, f, s); }},
    };
    for (const auto& r : rows) {
        sim_->faults().nakNext(r.classId, r.service, r.code);
        EXPECT_EQ(r.code, r.call()) << r.what;
    }
    // Nothing that was refused is handed out.
    std::memset(&t, 0x22, sizeof(t));
    sim_->faults().nakNext(33, 1, 9);
    EXPECT_EQ(9, client_->getSystemTime(&t));
    EXPECT_EQ(0, t.year);
    KVT_attn keep{1, 24, 24, 20};
    sim_->faults().nakNext(34, 4, 13);
    EXPECT_EQ(13, client_->getAttenuation(&keep));
    EXPECT_EQ(24, keep.Voltage);
    // The next request goes through again.
    EXPECT_EQ(1, client_->getAttenuation(&keep));
}

TEST_F(ClientFixture, DefaultConfigurationIsAcceptedUnchanged) {
    connect();
    StdCfg c = defaults();
    EXPECT_EQ(3u, c.h.NumFunds);
    EXPECT_EQ(2400u, c.h.PulseSyncDelay);
    EXPECT_EQ(10u, c.h.DataUpdateRate);
    EXPECT_EQ(1u, c.h.NumStates);
    EXPECT_EQ(10000u, c.h.PulsePeriod);
    for (const auto& f : c.f) {
        EXPECT_EQ(13560000u, f.Freq);
        EXPECT_EQ(1u, f.FundSel);
        EXPECT_EQ(0u, f.DetFilter);
        EXPECT_FLOAT_EQ(2.5f, f.vNoiseLevel);
        EXPECT_FLOAT_EQ(0.03f, f.iNoiseLevel);
        EXPECT_EQ(1u, f.viTrackSel);
        EXPECT_EQ(0u, f.MeasMode);
        EXPECT_EQ(1u, f.TrackingMode);
        EXPECT_EQ(13560000u, f.StateFreq[0]);
        EXPECT_EQ(0u, f.StateFreq[1]) << "only state 1 outside the pulsed mode";
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(static_cast<uint32_t>(10 + 110 * k), c.s[k].TrkStateDelay);
        EXPECT_EQ(100u, c.s[k].TrkStateDur);
        EXPECT_EQ(1u, c.s[k].TrkStateNumFrames);
    }

    int req = 0;
    ASSERT_EQ(1, client_->setStdConfig(&c.h, c.f, c.s, &req));
    EXPECT_EQ(3, req);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return sim_->isAcquiring(); }));
    EXPECT_EQ(5, sim_->supervisorMode());

    StdCfgObj onInstrument;
    sim_->getStdConfig(onInstrument);
    EXPECT_EQ(3, onInstrument.getNumFundamentals());
    EXPECT_EQ(10, onInstrument.getDataUpdateRate());
    EXPECT_EQ(2400, onInstrument.getPulseSyncDelay());
    EXPECT_EQ(3, onInstrument.getAvgWindow());

    StdCfg back;
    std::memset(&back, 0, sizeof(back));
    ASSERT_EQ(1, client_->getStdConfig(&back.h, back.f, back.s));
    EXPECT_EQ(0, std::memcmp(&c.h, &back.h, sizeof(c.h)));
    EXPECT_EQ(0, std::memcmp(c.f, back.f, sizeof(c.f)));
    EXPECT_EQ(0, std::memcmp(c.s, back.s, sizeof(c.s)));
}

TEST_F(ClientFixture, PulsedConfigurationReachesTheInstrument) {
    connect();
    StdCfg c = defaults();
    c.h.NumFunds = 1;
    c.h.NumStates = 4;
    c.h.PulsePeriod = 1000;
    c.h.DataUpdateRate = 50;
    for (auto& h : c.f[0].HarmSel) h = 1;
    c.f[0].MeasMode = 2;
    c.f[0].DetFilter = 1;
    for (auto& sf : c.f[0].StateFreq) sf = 13560000;
    const uint32_t delays[4] = {10, 120, 230, 340};
    for (int k = 0; k < 4; ++k) c.s[k] = {delays[k], 100, 1};
    int req = 0;
    ASSERT_EQ(1, client_->setStdConfig(&c.h, c.f, c.s, &req));
    EXPECT_EQ(20, req);

    ASSERT_TRUE(kvt2test::waitUntil([&] { return sim_->isAcquiring(); }));
    StdCfgObj cfg;
    sim_->getStdConfig(cfg);
    EXPECT_EQ(1, cfg.getNumFundamentals());
    EXPECT_EQ(4, cfg.getNumStates());
    EXPECT_EQ(1000, cfg.getPulsePeriod());
    EXPECT_EQ(20, cfg.getNumMeasurements());
    StdCfgFund fund;
    ASSERT_TRUE(cfg.getFundamental(fund, 0));
    EXPECT_EQ(0x1E, fund.HarmSel) << "bits 1..4, never bit 0";
    // The detection window follows the tracking window by the filter's
    // minimum duration (16 + 5).
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(static_cast<int>(delays[k]), cfg.getTrkStateDelay(k));
        EXPECT_EQ(static_cast<int>(delays[k]) + 21, cfg.getDetStateDelay(k));
        EXPECT_EQ(100 - 21, cfg.getDetStateDur(k));
    }
}

TEST_F(ClientFixture, AveragingGoesOutWithTheNextConfiguration) {
    connect();
    KVT2_AvgConfig avg;
    std::memset(&avg, 0xEE, sizeof(avg));
    avg.IsEnabled = 1;
    avg.WinSize = 8;
    ASSERT_EQ(1, client_->setAvgConfig(&avg));
    AvgExObj onInstrument;
    sim_->getAveraging(onInstrument);
    EXPECT_FALSE(onInstrument.isEnabled()) << "nothing is sent before setStdConfig";

    StdCfg c = defaults();
    int req = 0;
    ASSERT_EQ(1, client_->setStdConfig(&c.h, c.f, c.s, &req));
    ASSERT_TRUE(kvt2test::waitUntil([&] {
        AvgExObj o;
        sim_->getAveraging(o);
        return o.isEnabled() && o.getWinSize() == 8;
    }));

    KVT2_AvgConfig back;
    std::memset(&back, 0xEE, sizeof(back));
    ASSERT_EQ(1, client_->getAvgConfig(&back));
    EXPECT_EQ(1, back.IsEnabled);
    EXPECT_EQ(8u, back.WinSize);
    EXPECT_EQ(0xEE, back.reserved[0]) << "only the first byte of IsEnabled is written";
}

// Waits until getStdData delivers a complete set.
int fetch(VelkKVT2Client& c, int n, StdDatasetHeader& header, StdMeasurement* entries, int ms) {
    int count = 0;
    int status = 0;
    kvt2test::waitUntil(
        [&] {
            status = c.getStdData(n, &header, entries, &count);
            return status == 1;
        },
        ms);
    return status == 1 ? count : -status;
}

TEST_F(ClientFixture, ScanDeliversTheConfiguredEntries) {
    connect();
    StdCfg c = defaults();
    c.h.NumFunds = 1;
    c.f[0].HarmSel[0] = 1;  // harmonic 1 (2 x f)
    c.f[0].HarmSel[2] = 1;  // harmonic 3 (4 x f)
    int req = 0;
    ASSERT_EQ(1, client_->setStdConfig(&c.h, c.f, c.s, &req));
    ASSERT_EQ(3, req);
    ASSERT_EQ(1, client_->startScan(10));
    EXPECT_TRUE(kvt2test::waitUntil([&] { return client_->isPolling(); }));
    EXPECT_TRUE(client_->waitForData(5000)) << "a delivery wakes the reader";

    StdDatasetHeader header;
    StdMeasurement entries[VelkKVT2Client::kMaxEntries];
    std::memset(entries, 0, sizeof(entries));
    ASSERT_EQ(3, fetch(*client_, 3, header, entries, 5000));
    EXPECT_EQ(3, header.Count);
    EXPECT_GT(header.Timestamp.date, 20200000u) << "stamped with the local time";
    const int harmonics[3] = {1, 2, 4};  // fundamental, then its harmonics in order
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1, entries[i].Fund) << i;
        EXPECT_EQ(harmonics[i], entries[i].Harmonic) << i;
        EXPECT_EQ(0, entries[i].ImdK) << i;
        EXPECT_EQ(1, entries[i].State) << i;
    }
    // The fundamental sees the simulated 50 ohm load.
    ASSERT_GT(entries[0].Current, 0.0f);
    EXPECT_NEAR(50.0, entries[0].Voltage / entries[0].Current, 1.0);

    // Fewer entries than asked for: the header is copied, nothing else.
    int count = -1;
    StdDatasetHeader h2;
    std::memset(&h2, 0, sizeof(h2));
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->dataPool().getCount() > 0; }));
    std::memset(entries, 0x5A, sizeof(entries));
    EXPECT_EQ(0, client_->getStdData(4, &h2, entries, &count));
    EXPECT_EQ(0, count);
    // The header is the latest dataset's: three entries, stamped like the others.
    EXPECT_EQ(3, h2.Count);
    EXPECT_GT(h2.Timestamp.date, 20200000u);
    EXPECT_GE(h2.Timestamp.date, header.Timestamp.date);
    EXPECT_EQ(0x5A, reinterpret_cast<const uint8_t*>(entries)[0]) << "no entry written";

    ASSERT_EQ(1, client_->stopScan(1000));
    EXPECT_FALSE(client_->isPolling());
    EXPECT_EQ(0, client_->dataPool().getCount());
    const auto t0 = Clock::now();
    EXPECT_FALSE(client_->waitForData(200)) << "nothing arrives after the stop";
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(150));
}

TEST_F(ClientFixture, DataNotifyReachesTheScannerOfALaterConnect) {
    startSim();
    // Handed over before the connection exists: the scanner created by the
    // connect takes it.
    client_->setDataNotify(&notify_);
    ASSERT_EQ(1, client_->connect(0));
    EXPECT_EQ(&notify_, client_->dataNotify());
    StdCfg c = defaults();
    c.h.NumFunds = 1;
    int req = 0;
    ASSERT_EQ(1, client_->setStdConfig(&c.h, c.f, c.s, &req));
    ASSERT_EQ(1, client_->startScan(10));
    ASSERT_EQ(Waitable::kWaitSignalled, notify_.wait(5000));
    EXPECT_GT(client_->dataPool().getCount(), 0);

    // Removed: one delivery may still have been under way; after that the
    // event stays quiet while datasets keep coming.
    client_->setDataNotify(nullptr);
    EXPECT_EQ(nullptr, client_->dataNotify());
    client_->dataPool().reset();
    ASSERT_TRUE(client_->waitForData(5000));
    notify_.reset();
    client_->dataPool().reset();
    ASSERT_TRUE(client_->waitForData(5000));
    EXPECT_EQ(Waitable::kWaitTimeout, notify_.wait(0));
    EXPECT_EQ(1, client_->stopScan(1000));
}

TEST_F(ClientFixture, EachFetchTakesAsManyDatasetsAsEntriesAsked) {
    connect();
    StdCfg c = defaults();
    int req = 0;
    ASSERT_EQ(1, client_->setStdConfig(&c.h, c.f, c.s, &req));
    ASSERT_EQ(3, req);
    ASSERT_TRUE(kvt2test::waitUntil([&] { return client_->dataPool().getCount() >= 5; }));
    // No more data from now on: the pool keeps what it holds.
    sim_->faults().answerNothing(true);
    int stable = -1;
    ASSERT_TRUE(kvt2test::waitUntil([&] {
        int now = client_->dataPool().getCount();
        bool same = now == stable;
        stable = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return same;
    }));
    ASSERT_GE(stable, 3);

    StdDatasetHeader header;
    StdMeasurement entries[VelkKVT2Client::kMaxEntries];
    int count = 0;
    ASSERT_EQ(1, client_->getStdData(3, &header, entries, &count));
    EXPECT_EQ(3, count) << "the entries are copied once";
    EXPECT_EQ(stable - 3, client_->dataPool().getCount()) << "three datasets taken out";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i + 1, entries[i].Fund) << "fundamentals in order";
    EXPECT_EQ(3, header.Count);
    client_->stopScan(1000);
    sim_->faults().answerNothing(false);
}

TEST_F(ClientFixture, DatasetWithoutALatestCopyGivesNoData) {
    connect();
    // A dataset in the pool before the scanner has seen any.
    KVTDataPool& pool = client_->dataPool();
    ASSERT_TRUE(pool.setSlotSize(68 + 32 * 2));
    StdDataset ds(2);
    StdMeasurement m{};
    m.Fund = 1;
    m.Harmonic = 1;
    m.State = 1;
    ASSERT_TRUE(ds.addRecord(&m));
    m.Harmonic = 2;
    ASSERT_TRUE(ds.addRecord(&m));
    ASSERT_TRUE(pool.put(ds));

    StdDatasetHeader header;
    std::memset(&header, 0x33, sizeof(header));
    StdMeasurement entries[VelkKVT2Client::kMaxEntries];
    int count = -1;
    EXPECT_EQ(23, client_->getStdData(1, &header, entries, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0x33, reinterpret_cast<uint8_t*>(&header)[0]) << "header not written";
}

TEST_F(ClientFixture, DisconnectWhileScanningStopsEverything) {
    connect();
    StdCfg c = defaults();
    int req = 0;
    ASSERT_EQ(1, client_->setStdConfig(&c.h, c.f, c.s, &req));
    ASSERT_EQ(1, client_->startScan(2));
    StdDatasetHeader header;
    StdMeasurement entries[VelkKVT2Client::kMaxEntries];
    ASSERT_EQ(3, fetch(*client_, 3, header, entries, 5000));

    const auto t0 = Clock::now();
    EXPECT_EQ(1, client_->disconnect());
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(client_->isPolling());
    EXPECT_TRUE(sim_->waitForConnections(0, 3000));
    int count = 0;
    EXPECT_EQ(2, client_->getStdData(3, &header, entries, &count));
    client_.reset();  // nothing left running to join
}

TEST_F(ClientFixture, DisconnectDoesNotWaitForASilentInstrument) {
    connect();
    sim_->faults().answerNothing(true);
    KVT_attn a;
    int status = -1;
    const uint64_t framesBefore = sim_->counters().framesReceived;
    std::thread reader([&] { status = client_->getAttenuation(&a); });
    // The request has reached the instrument, and the reader waits for its reply.
    EXPECT_TRUE(kvt2test::waitUntil([&] { return sim_->counters().framesReceived > framesBefore; }));
    const auto t0 = Clock::now();
    EXPECT_EQ(1, client_->disconnect());
    reader.join();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(0, status) << "the unanswered request fails with status 0";
}

TEST_F(ClientFixture, RefusedIdentityEndsTheConnectWithItsCode) {
    startSim();
    sim_->faults().refuseIdentity(true);
    EXPECT_EQ(3, client_->connect(0));
    EXPECT_FALSE(client_->isSetUp());
}

TEST(ClientConnectTest, SerialLinkCarriesTheSameProtocol) {
    SimInstrument sim{SimOptions()};
    std::string path;
    try {
        path = sim.startSerial();
    } catch (...) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    // The client is given the number 7 and opens COM7 by name; the mapping leads that name to the
    // simulator's terminal.
    SerialPort::mapPortName("COM7", path.c_str());
    {
        // The inner block destroys the client before the port mapping is removed and the simulator
        // stops. The address is not used on the serial link.
        VelkKVT2Client c("unused", VelkKVT2Client::kTcpPort, 7, VelkKVT2Client::kFifoCapacity, 0);
        ASSERT_EQ(1, c.connect(VelkKVT2Client::kModeSerial));
        EXPECT_EQ(VelkKVT2Client::kModeSerial, c.connMode());
        KVT2_Revision rev;
        ASSERT_EQ(1, c.getRevision(&rev));
        EXPECT_STREQ("KVT2 Simulator", rev.name);
        KVT_attn a{1, 12, 12, 20};
        EXPECT_EQ(1, c.setAttenuation(&a));
        KVT_attn back{};
        ASSERT_EQ(1, c.getAttenuation(&back));
        EXPECT_EQ(0, std::memcmp(&a, &back, sizeof(a)));
        EXPECT_EQ(1, c.disconnect());
    }
    SerialPort::mapPortName("COM7", nullptr);
    sim.stop();
}

TEST(ClientConnectTest, NoInstrumentGivesStatus0) {
    kvt2test::TestAddress addr;
    VelkKVT2Client c(addr.c_str(), VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity, 0);
    EXPECT_EQ(0, c.connect(0));
    EXPECT_FALSE(c.isSetUp());
}

TEST_F(ClientFixture, LimitsComeFromTheFeatures) {
    SimOptions o;
    o.features = {
        {1, "Minimum Frequency", true, 100000.0f},
        {2, "Maximum Frequency", true, 300000000.0f},
        {3, "Fpga Id", true, 7.0f},
        {4, "Number of Frequencies", true, 6.0f},
        {5, "Reserved", false, 0.0f},
        {6, "Time Domain Mode Available", false, 0.0f},
    };
    connect(o);
    EXPECT_EQ(300000u, client_->minFreq());
    EXPECT_EQ(253000000u, client_->maxFreq());
    EXPECT_EQ(6, client_->maxComponents());

    // Three fundamentals with three harmonics each are 12 components: too
    // many for this instrument.
    StdCfg c = defaults();
    for (auto& f : c.f)
        for (int k = 0; k < 3; ++k) f.HarmSel[k] = 1;
    int req = 0;
    EXPECT_EQ(133, client_->setStdConfig(&c.h, c.f, c.s, &req));
}

TEST_F(ClientFixture, FiveFeaturesGiveTheDefaultLimits) {
    SimOptions o;
    o.features = {
        {1, "Minimum Frequency", true, 1000000.0f},
        {2, "Maximum Frequency", true, 100000000.0f},
        {3, "Fpga Id", true, 7.0f},
        {4, "Number of Frequencies", true, 3.0f},
        {6, "Time Domain Mode Available", false, 0.0f},
    };
    connect(o);
    EXPECT_EQ(300000u, client_->minFreq());
    EXPECT_EQ(253000000u, client_->maxFreq());
    EXPECT_EQ(12, client_->maxComponents());
}

}  // namespace
