// The standard configuration through the exports: every check of
// kvt2dll_setStdConfig with the status it reports, the configurations that
// pass with their measurement counts, and what the instrument then holds.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "E2EHelpers.h"
#include "device/StdCfgObj.h"

using namespace e2e;

namespace {

// Drives the standard-configuration exports against a simulated instrument. The first test runs a
// table of rows: each changes a freshly initialised configuration and names the status that set
// must answer, plus the measurement count where it passes. Four threads share the table, each with
// its own handle; failures are gathered under a mutex and reported after the join. The second test
// follows one handle through a set without init, a pulsed configuration, its read-back and the
// instrument's own copy. Throughout, a set needs a fresh init before it on the same handle.
constexpr uint32_t kF = 13560000;
constexpr uint32_t kMaxFreq = 253000000;

// One case of the table. The status is the bare number, which ret() turns into the value the
// exports return; numMeas is compared just for status 1, so rows that expect a refusal leave it at
// 0.
struct Row {
    std::string what;
    std::function<void(StdConfig&)> change;
    int status;
    int numMeas;  // measurements per dataset on success
};

// Fundamental i in the pulsed mode with every state starting at its seed.
void pulsed(StdConfig& c, int i, uint32_t detFilter) {
    c.funds[i].MeasMode = 2;
    c.funds[i].DetFilter = detFilter;
    for (auto& f : c.funds[i].StateFreq) f = kF;
    c.hdr.NumStates = 4;
    c.hdr.PulsePeriod = 1000;
}

// Four states wide enough for the slowest detection filter.
void wideStates(StdConfig& c) {
    // The states start at 10, 2010, 4010 and 6010 and last 1100 each, so the last ends at 7110,
    // inside the period of 10000. Call this after pulsed, which would set the period back to 1000.
    for (int k = 0; k < 4; ++k) {
        c.states[k].TrkStateDelay = 10 + 2000 * k;
        c.states[k].TrkStateDur = 1100;
    }
    c.hdr.PulsePeriod = 10000;
}

std::vector<Row> rows() {
    std::vector<Row> r;
    auto add = [&](std::string what, std::function<void(StdConfig&)> f, int status, int numMeas = 0) {
        r.push_back({std::move(what), std::move(f), status, numMeas});
    };
    add(
        "defaults unchanged", [](StdConfig&) {}, 1, 3);
    // One fundamental and four harmonics are five components; over four states that gives 20
    // measurements.
    add(
        "one fundamental, four harmonics, four states",
        [](StdConfig& c) {
            c.hdr.NumFunds = 1;
            for (auto& h : c.funds[0].HarmSel) h = 1;
            pulsed(c, 0, 1);
        },
        1, 20);
    // These values sit on the accepted side of limits that later rows overstep: 500000 against
    // 500001, 600000 against 600001. A voltage noise of exactly 5.0 still passes, while a current
    // noise of 0.1 is already refused.
    add(
        "boundaries that pass",
        [](StdConfig& c) {
            c.hdr.PulseSyncDelay = 500000;
            c.hdr.DataUpdateRate = 600000;
            c.funds[1].vNoiseLevel = 5.0f;
            c.funds[1].iNoiseLevel = 0.0999f;
            c.funds[2].Freq = 1000000;
            c.funds[2].StateFreq[0] = 1000000;
            c.funds[0].IMF2 = 2;  // not read while IMSel is 0
        },
        1, 3);
    // The sum stands for the first fundamental, its two IMD products, and the second fundamental
    // with its two harmonics.
    add(
        "IMD of order 1 and two harmonics",
        [](StdConfig& c) {
            c.hdr.NumFunds = 2;
            c.funds[1].Freq = 2000000;
            c.funds[0].IMSel = 1;
            c.funds[0].IMF2 = 2;
            c.funds[1].HarmSel[0] = 1;
            c.funds[1].HarmSel[3] = 1;
        },
        1, 1 + 2 + 3);

    add(
        "no fundamental", [](StdConfig& c) { c.hdr.NumFunds = 0; }, 46);
    add(
        "four fundamentals", [](StdConfig& c) { c.hdr.NumFunds = 4; }, 46);
    add(
        "pulse trigger delay 500001", [](StdConfig& c) { c.hdr.PulseSyncDelay = 500001; }, 134);
    add(
        "update rate 600001", [](StdConfig& c) { c.hdr.DataUpdateRate = 600001; }, 135);
    // Three fundamentals with four harmonics each: 3 * (1 + 4) = 15.
    add(
        "15 components",
        [](StdConfig& c) {
            for (auto& f : c.funds)
                for (auto& h : f.HarmSel) h = 1;
        },
        133);
    // All three fundamentals stay in, so 3 + 4 = 7 components over four states would make 28
    // measurements. The same pulsed fundamental alone, with 20, passes above.
    add(
        "7 components in 4 states",
        [](StdConfig& c) {
            for (auto& h : c.funds[0].HarmSel) h = 1;
            pulsed(c, 0, 1);
        },
        138);
    add(
        "five states",
        [](StdConfig& c) {
            pulsed(c, 0, 0);
            c.hdr.NumStates = 5;
        },
        113);
    add(
        "pulse period before the end of the last state",
        [](StdConfig& c) {
            pulsed(c, 0, 0);
            c.hdr.PulsePeriod = 439;
        },
        130);
    add(
        "pulse period 1000001",
        [](StdConfig& c) {
            pulsed(c, 0, 0);
            c.hdr.PulsePeriod = 1000001;
        },
        131);
    // With a single state of such small values, the state ends before 19. The refusal therefore
    // comes from the range of the period (131) and not from the check against the last state's end
    // (130).
    add(
        "pulse period 19",
        [](StdConfig& c) {
            pulsed(c, 0, 0);
            c.hdr.NumStates = 1;
            c.states[0] = {1, 8, 1};
            c.hdr.PulsePeriod = 19;
        },
        131);

    // Statuses run in blocks: base + i for a check made once per fundamental, base + 4 * i + n
    // where it is also made per harmonic or state. For the third fundamental and fourth harmonic,
    // 50 + 8 + 3 = 61, just before the next block at 62. The lambdas copy their indexes because
    // they run after the loops have ended.
    for (int i = 0; i < 3; ++i) {
        std::string fund = "fundamental " + std::to_string(i + 1) + ": ";
        // IMSel stays as init set it, so the range of IMF2 is checked on its own account.
        add(
            fund + "IMD partner 5", [i](StdConfig& c) { c.funds[i].IMF2 = 5; }, 74 + i);
        add(
            fund + "IMD partner itself",
            [i](StdConfig& c) {
                c.funds[i].IMSel = 1;
                c.funds[i].IMF2 = i + 1;
            },
            74 + i);
        add(
            fund + "IMD order 4", [i](StdConfig& c) { c.funds[i].IMSel = 4; }, 77 + i);
        // IMF2 counts fundamentals from 1, hence other + 1. The partner runs at twice kF, so the
        // difference kF - 2 * kF falls below zero.
        add(
            fund + "IMD product below zero",
            [i](StdConfig& c) {
                int other = (i + 1) % 3;
                c.funds[other].Freq = 2 * kF;
                c.funds[i].IMSel = 1;
                c.funds[i].IMF2 = other + 1;
            },
            80 + i);
        add(
            fund + "frequency below the range", [i](StdConfig& c) { c.funds[i].Freq = 299999; }, 47 + i);
        add(
            fund + "frequency above the range", [i](StdConfig& c) { c.funds[i].Freq = kMaxFreq + 1; }, 47 + i);
        for (int k = 1; k <= 4; ++k) {
            std::string h = "harmonic " + std::to_string(k) + " ";
            add(
                fund + h + "selection 2", [i, k](StdConfig& c) { c.funds[i].HarmSel[k - 1] = 2; },
                50 + 4 * i + (k - 1));
            // Harmonic k is k + 1 times the fundamental, and the division finds the lowest
            // fundamental whose multiple is too high: for k = 2, 84333334 * 3 = 253000002. The
            // fundamental itself stays in range, so the harmonic's status must come back and not
            // 47 + i.
            add(
                fund + h + "above the range",
                [i, k](StdConfig& c) {
                    c.funds[i].Freq = kMaxFreq / (k + 1) + 1;
                    c.funds[i].HarmSel[k - 1] = 1;
                },
                62 + 4 * i + (k - 1));
        }
        add(
            fund + "detection filter 4", [i](StdConfig& c) { c.funds[i].DetFilter = 4; }, 83 + i);
        add(
            fund + "filter 0 below 1 MHz",
            [i](StdConfig& c) {
                c.funds[i].Freq = 999999;
                c.funds[i].DetFilter = 0;
            },
            83 + i);
        add(
            fund + "measurement mode 3", [i](StdConfig& c) { c.funds[i].MeasMode = 3; }, 86 + i);
        add(
            fund + "tracking mode 2", [i](StdConfig& c) { c.funds[i].TrackingMode = 2; }, 89 + i);
        add(
            fund + "tracking specifier 3", [i](StdConfig& c) { c.funds[i].viTrackSel = 3; }, 92 + i);
        add(
            fund + "current noise 0.1", [i](StdConfig& c) { c.funds[i].iNoiseLevel = 0.1f; }, 95 + i);
        add(
            fund + "current noise negative", [i](StdConfig& c) { c.funds[i].iNoiseLevel = -0.01f; }, 95 + i);
        add(
            fund + "voltage noise 5.01", [i](StdConfig& c) { c.funds[i].vNoiseLevel = 5.01f; }, 98 + i);
        for (int j = 0; j < 4; ++j) {
            // pulsed first gives all four seeds a valid frequency, so the one spoiled afterwards
            // decides the status: fundamental 3, state 4 gives 101 + 8 + 3 = 112.
            add(
                fund + "state " + std::to_string(j + 1) + " seed below the range",
                [i, j](StdConfig& c) {
                    pulsed(c, i, 1);
                    c.funds[i].StateFreq[j] = 100000;
                },
                101 + 4 * i + j);
        }
    }
    for (int j = 0; j < 4; ++j) {
        std::string st = "state " + std::to_string(j + 1) + ": ";
        // The first state has no predecessor, so the statuses here are 115 to 117. The start lies
        // one unit before the previous end, the smallest overlap.
        if (j > 0) {
            add(
                st + "starts before the previous one ends",
                [j](StdConfig& c) {
                    pulsed(c, 0, 0);
                    c.states[j].TrkStateDelay = c.states[j - 1].TrkStateDelay + c.states[j - 1].TrkStateDur - 1;
                },
                114 + j);
        }
        // Such a start also lies beyond the period of 1000 and, for states 1 to 3, beyond the
        // start of the next state. Expecting 118 + j thus fixes the order of the checks too: the
        // range of a delay is judged before sequence and period.
        add(
            st + "delay 500001",
            [j](StdConfig& c) {
                pulsed(c, 0, 0);
                c.states[j].TrkStateDelay = 500001;
            },
            118 + j);
        // The other three states keep their 1100, which is enough for filter 3, so the status has
        // to name state j.
        add(
            st + "shorter than filter 3 needs",
            [j](StdConfig& c) {
                pulsed(c, 0, 3);
                wideStates(c);
                c.states[j].TrkStateDur = 1052;
            },
            122 + j);
        // As with the delay, this also runs past the period and into any following state, yet the
        // range status has to win.
        add(
            st + "duration 500001",
            [j](StdConfig& c) {
                pulsed(c, 0, 0);
                c.states[j].TrkStateDur = 500001;
            },
            126 + j);
    }
    return r;
}

}  // namespace

// Four handles on one instrument share the rows, so the half-second settle
// of every kvt2dll_setStdConfig overlaps.
TEST(E2EStdConfig, EveryCheckReportsItsStatus) {
    Instrument inst;
    const std::vector<Row> all = rows();
    std::mutex m;
    std::vector<std::string> failures;
    auto fail = [&](const std::string& s) {
        std::lock_guard<std::mutex> g(m);
        failures.push_back(s);
    };
    std::vector<std::thread> threads;
    for (int h = 0; h < 4; ++h) {
        threads.emplace_back([&, h] {
            if (kvt2dll_connectTCPIP(h, inst.address(), 0) != kOk) {
                fail("handle " + std::to_string(h) + " did not connect");
                return;
            }
            for (size_t k = h; k < all.size(); k += 4) {
                const Row& row = all[k];
                StdConfig c;
                if (c.init(h) != kOk) {
                    fail(row.what + ": init failed");
                    continue;
                }
                row.change(c);
                int r = c.set(h);
                if (r != ret(row.status)) {
                    fail(row.what + ": got status " + std::to_string(r - KVT2_STATUS_BASE) + ", expected " +
                         std::to_string(row.status));
                    continue;
                }
                int n = -1;
                kvt2dll_getStdNumMeasurements(h, &n);
                if (row.status == 1 && n != row.numMeas) {
                    fail(row.what + ": " + std::to_string(n) + " measurements, expected " +
                         std::to_string(row.numMeas));
                }
            }
            kvt2dll_disconnect(h);
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& f : failures) ADD_FAILURE() << f;
    EXPECT_GT(all.size(), 90u);
}

TEST(E2EStdConfig, SetWithoutInitAndReadBack) {
    Instrument inst;
    ASSERT_EQ(kvt2dll_connectTCPIP(2, inst.address(), 0), kOk);
    StdConfig c;
    ASSERT_EQ(c.init(2), kOk);
    EXPECT_EQ(c.funds[0].Freq, kF);
    EXPECT_EQ(c.funds[0].FundSel, 1u);
    EXPECT_EQ(c.hdr.NumFunds, 3u);
    // A set that has no init of its own is refused, after recording and
    // raising the update rate.
    ASSERT_EQ(c.set(2), kOk);
    c.hdr.DataUpdateRate = 0;
    EXPECT_EQ(c.set(2), ret(136));
    EXPECT_EQ(c.hdr.DataUpdateRate, 2u);
    EXPECT_EQ(lastErrorText(ret(136)),
              "VelkKVT2 Error, Std configuration not initialized. Please call kvt2dll_initStdConfig to "
              "initialize the configuration.");

    // A pulsed single fundamental with two harmonics reaches the instrument.
    ASSERT_EQ(c.init(2), kOk);
    c.hdr.NumFunds = 1;
    c.hdr.DataUpdateRate = 1;
    c.funds[0].Freq = 27120000;
    c.funds[0].HarmSel[0] = 1;
    c.funds[0].HarmSel[2] = 1;
    pulsed(c, 0, 1);
    for (auto& f : c.funds[0].StateFreq) f = 27120000;
    ASSERT_EQ(c.set(2), kOk);
    EXPECT_EQ(c.hdr.DataUpdateRate, 2u);
    int n = 0;
    EXPECT_EQ(kvt2dll_getStdNumMeasurements(2, &n), kOk);
    EXPECT_EQ(n, 12);

    StdConfig back;
    ASSERT_TRUE(kvt2test::waitUntil([&] { return back.get(2) == kOk && back.hdr.NumFunds == 1; }));
    EXPECT_EQ(back.hdr.DataUpdateRate, 2u);
    EXPECT_EQ(back.hdr.NumStates, 4u);
    EXPECT_EQ(back.hdr.PulsePeriod, 1000u);
    EXPECT_EQ(back.funds[0].Freq, 27120000u);
    EXPECT_EQ(back.funds[0].FundSel, 1u);
    EXPECT_EQ(back.funds[0].HarmSel[0], 1u);
    EXPECT_EQ(back.funds[0].HarmSel[1], 0u);
    EXPECT_EQ(back.funds[0].HarmSel[2], 1u);
    EXPECT_EQ(back.funds[0].MeasMode, 2u);
    EXPECT_EQ(back.funds[0].StateFreq[3], 27120000u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(back.states[k].TrkStateDelay, c.states[k].TrkStateDelay) << k;
        EXPECT_EQ(back.states[k].TrkStateDur, c.states[k].TrkStateDur) << k;
    }
    StdCfgObj onInstrument;
    inst.sim().getStdConfig(onInstrument);
    EXPECT_EQ(onInstrument.getNumMeasurements(), 12);
    EXPECT_EQ(kvt2dll_disconnect(2), kOk);
}
