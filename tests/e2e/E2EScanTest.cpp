// Scanning through the exports: measurements handed out one by one with
// their derived impedance and power, pulsed states, two instruments at once,
// and stopping, disconnecting and finalizing while data flows.
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "WaitUntil.h"
#include "E2EHelpers.h"

using namespace e2e;

namespace {

constexpr uint32_t kF = 13560000;
constexpr double kPi = 3.14159265358979;

// One fundamental, optionally with harmonic 1, at a fast update rate.
int configure(int handle, bool withHarmonic, bool pulsedStates = false) {
    StdConfig c;
    if (c.init(handle) != kOk) return -1;
    c.hdr.NumFunds = 1;
    c.hdr.DataUpdateRate = 20;
    c.funds[0].Freq = kF;
    c.funds[0].HarmSel[0] = withHarmonic ? 1 : 0;
    if (pulsedStates) {
        c.funds[0].MeasMode = 2;
        c.funds[0].DetFilter = 1;
        for (auto& f : c.funds[0].StateFreq) f = kF;
        c.hdr.NumStates = 4;
        c.hdr.PulsePeriod = 1000;
    }
    return c.set(handle);
}

// The fundamental's measurement in state 1 among the next `n` handed out.
bool nextFundamental(int handle, KVT2_Measurement& out, int ms, KVT2_DatasetHeader* hdr = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        int r = kvt2dll_getStdSingleDataset(handle, &h, &m);
        if (r == kOk && m.fund == 1 && m.harmonic == 1 && m.imdOrder == 0 && m.state == 1) {
            out = m;
            if (hdr) *hdr = h;
            return true;
        }
        if (r != kOk) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Waits until the handle's fundamental shows the impedance magnitude z.
bool settleOn(int handle, double z, KVT2_Measurement& m) {
    return kvt2test::waitUntil(
        [&] { return nextFundamental(handle, m, 500) && std::fabs(m.impedance - z) < 0.02 * z; });
}

// Nothing new is handed out for `ms` once what was published is read. The
// worker's cycle that was running when the scan stopped may still publish
// one set: it is read before the quiet window starts.
bool staysQuiet(int handle, int ms) {
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    for (int k = 0; k < 48 && kvt2dll_getStdSingleDataset(handle, &h, &m) == kOk; ++k) {}
    constexpr int kLastCycleMs = 100;
    int lateSets = 0;
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLastCycleMs);
    while (std::chrono::steady_clock::now() < settle) {
        const int r = kvt2dll_getStdSingleDataset(handle, &h, &m);
        if (r == kOk) {
            if (++lateSets > 1) return false;
            for (int k = 1; k < h.numEntries && kvt2dll_getStdSingleDataset(handle, &h, &m) == kOk; ++k) {}
        } else if (r != ret(23)) {
            return false;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (kvt2dll_getStdSingleDataset(handle, &h, &m) != ret(23)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

TEST(E2EScan, DerivedValuesFollowTheLoad) {
    SimOptions opt;
    opt.forwardPowerW = 100.0;
    opt.statusFlags = 0x8 | 0x400000 | 0x1;
    Instrument inst(opt);
    ASSERT_EQ(kvt2dll_connectTCPIP(0, inst.address(), 0), kOk);

    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    EXPECT_EQ(kvt2dll_getStdSingleDataset(0, &h, &m), ret(23));

    ASSERT_EQ(configure(0, true), kOk);
    int n = 0;
    ASSERT_EQ(kvt2dll_getStdNumMeasurements(0, &n), kOk);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(kvt2dll_startScan(0), kOk);

    ASSERT_TRUE(nextFundamental(0, m, 5000, &h));
    EXPECT_EQ(h.numEntries, 2);
    EXPECT_EQ(h.flags, 0x42u);
    EXPECT_NE(h.timestamp.date, 0u);

    struct Case {
        const char* what;
        double r, x;
        bool inWindow;
    } cases[] = {
        {"matched 50 ohm", 50, 0, true},
        {"75 + j25 ohm", 75, 25, true},
        {"30 - j10 ohm", 30, -10, true},
        {"150 ohm: above the window", 150, 0, false},
        {"50 + j50 ohm: 45 degrees", 50, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inst.sim().model().setLoad(c.r, c.x);
        const double z = std::hypot(c.r, c.x);
        const double deg = std::atan2(c.x, c.r) * 180 / kPi;
        ASSERT_TRUE(settleOn(0, z, m)) << m.impedance;
        EXPECT_NEAR(m.phase, deg, 1.0);
        EXPECT_NEAR(m.resistance, c.r, 0.03 * z);
        EXPECT_NEAR(m.reactance, c.x, 0.03 * z);
        EXPECT_NEAR(m.impedance, m.voltage / m.current, 1e-3 * z);
        EXPECT_NEAR(m.power, m.voltage * m.current * std::cos(deg * kPi / 180), 0.02 * m.power + 0.01);
        if (c.inWindow) {
            // Forward power is what the generator sends; the reflected part
            // follows the reflection coefficient of the load on 50 ohm.
            const double gamma2 = (std::pow(c.r - 50, 2) + c.x * c.x) / (std::pow(c.r + 50, 2) + c.x * c.x);
            EXPECT_NEAR(m.forwardPower, 100.0, 3.0);
            EXPECT_NEAR(m.reflectedPower, m.forwardPower - m.power, 1e-6);
            EXPECT_NEAR(m.reflectedPower / m.forwardPower, gamma2, 0.01);
        } else {
            EXPECT_EQ(m.forwardPower, 0.0);
            EXPECT_EQ(m.reflectedPower, 0.0);
        }
    }
    EXPECT_EQ(kvt2dll_stopScan(0), kOk);
    EXPECT_EQ(kvt2dll_disconnect(0), kOk);
}

TEST(E2EScan, PulsedStatesEachGetTheirLevel) {
    SimOptions opt;
    opt.forwardPowerW = 80.0;
    Instrument inst(opt);
    ASSERT_EQ(kvt2dll_connectTCPIP(1, inst.address(), 0), kOk);
    ASSERT_EQ(configure(1, false, true), kOk);
    int n = 0;
    kvt2dll_getStdNumMeasurements(1, &n);
    ASSERT_EQ(n, 4);
    ASSERT_EQ(kvt2dll_startScan(1), kOk);

    std::vector<KVT2_Measurement> got;
    KVT2_DatasetHeader h;
    ASSERT_EQ(readMeasurements(1, 16, got, &h, 5000), kOk);
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(h.numEntries, 4);
    std::map<int, double> power;
    for (const auto& m : got) {
        EXPECT_EQ(m.fund, 1);
        EXPECT_EQ(m.harmonic, 1);
        ASSERT_GE(m.state, 1);
        ASSERT_LE(m.state, 4);
        power[m.state] = m.power;
    }
    ASSERT_EQ(power.size(), 4u);
    const double level[] = {1.0, 0.5, 0.25, 0.125};
    for (int s = 1; s <= 4; ++s) {
        EXPECT_NEAR(power[s] / power[1], level[s - 1], 0.05 * level[s - 1]) << "state " << s;
    }
    EXPECT_NEAR(power[1], 80.0, 3.0);
    EXPECT_EQ(kvt2dll_disconnect(1), kOk);
}

TEST(E2EScan, TwoInstrumentsAtOnceAndASharedStop) {
    SimOptions a;
    a.load = {50, 0};
    SimOptions b;
    b.load = {35, 5};
    Instrument instA(a);
    Instrument instB(b);
    ASSERT_EQ(kvt2dll_connectTCPIP(0, instA.address(), 0), kOk);
    ASSERT_EQ(kvt2dll_connectTCPIP(1, instB.address(), 0), kOk);
    ASSERT_EQ(configure(0, true), kOk);
    ASSERT_EQ(configure(1, false), kOk);
    ASSERT_EQ(kvt2dll_startScan(0), kOk);
    ASSERT_EQ(kvt2dll_startScan(1), kOk);

    KVT2_Measurement m0, m1;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(nextFundamental(0, m0, 3000));
        ASSERT_TRUE(nextFundamental(1, m1, 3000));
        EXPECT_NEAR(m0.impedance, 50.0, 1.0);
        EXPECT_NEAR(m1.impedance, std::hypot(35.0, 5.0), 1.0);
    }

    // Stopping one handle stops the hand-out of new data for both.
    ASSERT_EQ(kvt2dll_stopScan(0), kOk);
    EXPECT_TRUE(staysQuiet(1, 300));
    EXPECT_TRUE(staysQuiet(0, 50));
    // Starting either resumes it for every handle whose scanner runs.
    ASSERT_EQ(kvt2dll_startScan(0), kOk);
    EXPECT_TRUE(nextFundamental(1, m1, 3000));
    EXPECT_TRUE(nextFundamental(0, m0, 3000));
    EXPECT_EQ(kvt2dll_finalize(), kOk);
}

// The worker hands each dataset on as its scanner delivers it: at an update
// rate of 20 ms the application sees new datasets far more often than a
// worker that looked only every 100 ms could show them.
TEST(E2EScan, NewDatasetsReachTheApplicationAsTheyArrive) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(3, inst.address(), 0), kOk);
    ASSERT_EQ(configure(3, false), kOk);
    ASSERT_EQ(kvt2dll_startScan(3), kOk);
    KVT2_Measurement m;
    ASSERT_TRUE(nextFundamental(3, m, 5000));

    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    const uint64_t sentBefore = inst.sim().counters().datasetsSent;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        KVT2_DatasetHeader h;
        if (kvt2dll_getStdSingleDataset(3, &h, &m) == kOk)
            seen.insert({h.timestamp.date, h.timestamp.time, h.timestamp.microseconds});
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Nearly every dataset the instrument sent meanwhile reached the
    // application (those of the last poll may still be on their way); a
    // worker that looked only every 100 ms would show about a fifth of them
    // at this rate, however fast or slow the machine is.
    const uint64_t sent = inst.sim().counters().datasetsSent - sentBefore;
    ASSERT_GE(sent, 10u) << "the instrument hardly sent anything";
    EXPECT_GE(seen.size() + 3, sent * 8 / 10) << seen.size() << " of " << sent;
    EXPECT_EQ(kvt2dll_disconnect(3), kOk);
}

TEST(E2EScan, DisconnectAndFinalizeWhileScanning) {
    Instrument inst;
    for (int h : {0, 1, 2}) {
        ASSERT_EQ(kvt2dll_connectTCPIP(h, inst.address(), 0), kOk) << h;
        ASSERT_EQ(configure(h, true), kOk) << h;
        ASSERT_EQ(kvt2dll_startScan(h), kOk) << h;
    }
    KVT2_Measurement m;
    ASSERT_TRUE(nextFundamental(0, m, 3000));
    // The worker is fetching from every handle while handle 0 goes.
    EXPECT_EQ(kvt2dll_disconnect(0), kOk);
    KVT2_DatasetHeader h;
    EXPECT_EQ(kvt2dll_getStdSingleDataset(0, &h, &m), ret(2));
    EXPECT_TRUE(inst.sim().waitForConnections(2, 5000));
    EXPECT_TRUE(nextFundamental(1, m, 3000));
    EXPECT_TRUE(nextFundamental(2, m, 3000));

    EXPECT_EQ(kvt2dll_finalize(), kOk);
    EXPECT_TRUE(inst.sim().waitForConnections(0, 5000));
    for (int hd : {1, 2}) {
        EXPECT_EQ(kvt2dll_getStdSingleDataset(hd, &h, &m), ret(15)) << hd;
        EXPECT_EQ(kvt2dll_stopScan(hd), ret(15)) << hd;
    }
    // The worker outlives finalize: a new connection scans as before.
    ASSERT_EQ(kvt2dll_connectTCPIP(2, inst.address(), 0), kOk);
    ASSERT_EQ(configure(2, false), kOk);
    ASSERT_EQ(kvt2dll_startScan(2), kOk);
    EXPECT_TRUE(nextFundamental(2, m, 3000));
    EXPECT_EQ(kvt2dll_finalize(), kOk);
}
