// The checks made before anything reaches the instrument: standard
// configuration, attenuation and averaging records and the limits derived
// from the instrument's features (pure functions, no client), then how a
// client without a connection applies them and refuses the rest. No
// instrument is needed here.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestAddress.h"
#include "client/ConfigCheck.h"
#include "client/ConfigLimits.h"
#include "client/VelkKVT2Client.h"
#include "device/StdDataset.h"
#include "platform/SystemError.h"

namespace {

// Header, fundamentals and states travel together by value, so a row can alter its own copy. The
// arrays have the full three and four entries, however many the header says are in use.
struct StdCfg {
    KVT2_StdConfig h;
    KVT2_Fundamental f[3];
    KVT2_State s[4];
};

// Fields not named here stay zero, which means no harmonics and no intermodulation. StateFreq[0]
// alone follows freq; the other three remain 0, so a configuration using the pulsed mode with more
// states has to fill them.
KVT2_Fundamental plainFund(uint32_t freq) {
    KVT2_Fundamental f;
    std::memset(&f, 0, sizeof(f));
    f.Freq = freq;
    f.FundSel = 1;
    f.DetFilter = 1;
    f.vNoiseLevel = 2.5f;
    f.iNoiseLevel = 0.03f;
    f.viTrackSel = 1;
    f.MeasMode = 0;
    f.TrackingMode = 1;
    f.StateFreq[0] = freq;
    return f;
}

// One fundamental at 13.56 MHz, not pulsed: passes every check.
StdCfg validCfg() {
    StdCfg c;
    std::memset(&c, 0, sizeof(c));
    c.h.NumFunds = 1;
    c.h.PulseSyncDelay = 2400;
    c.h.DataUpdateRate = 10;
    c.h.NumStates = 1;
    c.h.PulsePeriod = 10000;
    // All three fundamentals are made valid although one is in use, so a row can raise NumFunds
    // without breaking another rule by accident.
    for (auto& f : c.f) f = plainFund(13560000);
    // Delays come out as 10, 120, 230 and 340 with a duration of 100, leaving a gap of 10 between
    // states. The last one ends at 440, well inside the period of 10000.
    for (int k = 0; k < 4; ++k) c.s[k] = {static_cast<uint32_t>(10 + 110 * k), 100, 1};
    return c;
}

// The pulsed example: one fundamental with all four harmonics in four states.
StdCfg pulsedCfg() {
    StdCfg c = validCfg();
    c.h.NumStates = 4;
    c.h.PulsePeriod = 1000;
    KVT2_Fundamental& f = c.f[0];
    // Four harmonics plus the fundamental make 5 components, and 4 states make 20 measurements,
    // exactly the maximum. Anything a row adds to this base is therefore refused with 138 unless
    // it removes something first.
    for (auto& h : f.HarmSel) h = 1;
    // Mode 2 is the pulsed mode, the one in which states, pulse period and StateFreq are checked.
    f.MeasMode = 2;
    f.DetFilter = 1;
    for (auto& sf : f.StateFreq) sf = 13560000;
    c.s[0] = {10, 100, 1};
    c.s[1] = {120, 100, 1};
    c.s[2] = {230, 100, 1};
    c.s[3] = {340, 100, 1};
    return c;
}

// Two fundamentals; the first asks for intermodulation with the second.
StdCfg imdCfg() {
    StdCfg c = validCfg();
    c.h.NumFunds = 2;
    c.f[0] = plainFund(13560000);
    c.f[1] = plainFund(2000000);
    c.f[0].IMSel = 1;
    // IMF2 counts fundamentals from one, so 2 names c.f[1]. The products are 13.56 + 2 = 15.56 MHz
    // and 13.56 - 2 = 11.56 MHz, both within range.
    c.f[0].IMF2 = 2;
    return c;
}

// Tests steer the checks by changing limits_ and serial_ before calling check(). The framework
// builds a new fixture for every test, so such a change does not reach the next one.
class ConfigCheckTest : public ::testing::Test {
protected:
    ConfigLimits limits_;
    bool serial_ = false;

    // A result of 1 means accepted; other values are the status of the first rule broken. The
    // minimum state duration is optional and requested through a non-null pointer.
    int check(const StdCfg& c, uint32_t* minDuration = nullptr) {
        return ConfigCheck::stdConfig(&c.h, c.f, c.s, limits_, serial_, minDuration);
    }
};

// The same checks through a client that has no connection.
class ClientConfigCheckTest : public ::testing::Test {
protected:
    // Constructing the client opens no connection. The final 0 is the command timeout, which the
    // client raises to its lower bound of 100000.
    VelkKVT2Client client_{kvt2test::kDocumentationAddress, VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity,
                           0};

    int check(const StdCfg& c) { return client_.checkStdConfig(&c.h, c.f, c.s, nullptr); }
};

// The configuration is built by a function instead of being stored, so it is made afresh when its
// row runs and rows cannot affect each other.
struct Row {
    const char* what;
    std::function<StdCfg()> make;
    int expected;
};

// Rows start from a configuration that passes and then break a rule, with further edits where an
// earlier check would otherwise answer first. Limits are often covered by two rows, the last
// accepted value and the first refused one.
TEST_F(ConfigCheckTest, EachRuleReportsItsOwnStatus) {
    const std::vector<Row> rows = {
        {"valid single fundamental", [] { return validCfg(); }, 1},
        {"pulsed example: 5 components x 4 states = 20", [] { return pulsedCfg(); }, 1},
        {"NumFunds 0",
         [] {
             auto c = validCfg();
             c.h.NumFunds = 0;
             return c;
         },
         46},
        {"NumFunds 4",
         [] {
             auto c = validCfg();
             c.h.NumFunds = 4;
             return c;
         },
         46},
        {"PulseSyncDelay 500000 passes",
         [] {
             auto c = validCfg();
             c.h.PulseSyncDelay = 500000;
             return c;
         },
         1},
        {"PulseSyncDelay 500001",
         [] {
             auto c = validCfg();
             c.h.PulseSyncDelay = 500001;
             return c;
         },
         134},
        {"DataUpdateRate 600001",
         [] {
             auto c = validCfg();
             c.h.DataUpdateRate = 600001;
             return c;
         },
         135},
        {"DataUpdateRate 1",
         [] {
             // Too fast and too slow share status 135. The lowest rate accepted over TCP is 2, as
             // the serial link test shows.
             auto c = validCfg();
             c.h.DataUpdateRate = 1;
             return c;
         },
         135},
        {"DataUpdateRate 600000 passes",
         [] {
             auto c = validCfg();
             c.h.DataUpdateRate = 600000;
             return c;
         },
         1},
        {"14 components against 12",
         [] {
             auto c = validCfg();
             c.h.NumFunds = 3;
             for (auto& f : c.f)
                 for (auto& h : f.HarmSel) h = 1;
             c.f[2].HarmSel[3] = 0;
             c.f[0].HarmSel[0] = 1;
             // 5 + 5 + 4 = 14 components
             return c;
         },
         133},
        {"24 measurements (pulsed example plus a second fundamental)",
         [] {
             auto c = pulsedCfg();
             // The components number 5 + 1 = 6, far below the limit of 12, so it is the
             // measurement count that refuses this configuration.
             c.h.NumFunds = 2;
             c.f[1] = plainFund(2000000);
             return c;  // (5 + 1) x 4 = 24 > 20
         },
         138},
        {"IMF2 above NumFunds + 1",
         [] {
             auto c = imdCfg();
             // With two fundamentals, NumFunds + 1 is 3, which makes 4 the first value beyond it.
             c.f[0].IMF2 = 4;
             return c;
         },
         74},
        {"IMSel on a single fundamental",
         [] {
             auto c = validCfg();
             c.f[0].IMSel = 1;
             // Naming itself would give 74 with two fundamentals, yet 77 is expected here, so the
             // rule about a single fundamental is applied before IMF2 is looked at.
             c.f[0].IMF2 = 1;
             return c;
         },
         77},
        // The two products add to the measurement count, which is checked
        // before the intermodulation rules: (5 + 2) x 4 states.
        {"IMSel on the pulsed single fundamental",
         [] {
             auto c = pulsedCfg();
             c.f[0].IMSel = 1;
             c.f[0].IMF2 = 1;
             return c;
         },
         138},
        {"IMSel 4",
         [] {
             auto c = imdCfg();
             // The valid request of the first fundamental stays in place, so the refusal comes
             // from the second one. 3 is the highest selection in use in these rows.
             c.f[1].IMSel = 4;
             return c;
         },
         78},
        {"IMF2 naming the fundamental itself",
         [] {
             auto c = imdCfg();
             c.f[0].IMF2 = 1;
             return c;
         },
         74},
        {"IMF2 0 with IMSel",
         [] {
             auto c = imdCfg();
             c.f[0].IMF2 = 0;
             return c;
         },
         74},
        {"IMF2 = NumFunds + 1 with IMSel",
         [] {
             auto c = imdCfg();
             c.f[1].IMSel = 1;
             // A bad partner is reported per fundamental: 75 for the second, where the same kind
             // of error in the first gives 74.
             c.f[1].IMF2 = 3;
             return c;
         },
         75},
        {"IMD product below minFreq",
         [] {
             auto c = imdCfg();
             // The lower product is 13560000 - 13400000 = 160000 Hz, under the minimum of 300000,
             // although both frequencies are valid by themselves.
             c.f[1].Freq = 13400000;
             c.f[1].StateFreq[0] = 13400000;
             return c;
         },
         80},
        {"IMD with F < k x F2",
         [] {
             auto c = imdCfg();
             // IMSel is the factor k on the second frequency, so the lower product would be 13.56
             // - 3 x 5 = -1.44 MHz. An unsigned subtraction cannot represent that, which is why
             // this case has a row of its own.
             c.f[0].IMSel = 3;
             c.f[1].Freq = 5000000;
             return c;
         },
         80},
        {"IMD product above maxFreq",
         [] {
             auto c = imdCfg();
             // Both frequencies are allowed, and so is their difference of 140 MHz, but the sum of
             // 260 MHz passes the maximum of 253 MHz.
             c.f[0].Freq = 200000000;
             c.f[1].Freq = 60000000;
             return c;
         },
         80},
        {"valid IMD pair", [] { return imdCfg(); }, 1},
        {"Freq below 300 kHz",
         [] {
             auto c = validCfg();
             c.f[0].Freq = 299999;
             return c;
         },
         47},
        {"Freq of fundamental 3 above 253 MHz",
         [] {
             auto c = validCfg();
             c.h.NumFunds = 3;
             // The status tells which fundamental is out of range: 47 for the first, 49 for the
             // third.
             c.f[2].Freq = 253000001;
             return c;
         },
         49},
        {"fundamental 2 HarmSel[3] = 2",
         [] {
             auto c = validCfg();
             c.h.NumFunds = 2;
             // Selectors accept 0 or 1. Index 2 is the third selector, which the row's text counts
             // from one.
             c.f[1].HarmSel[2] = 2;
             return c;
         },
         56},
        {"fundamental 2 harmonic 1 above maxFreq",
         [] {
             auto c = validCfg();
             c.h.NumFunds = 2;
             // HarmSel[0] selects twice the frequency: 2 x 126500001 = 253000002, just over the
             // maximum of 253000000. The fundamental itself is in range, and without the selection
             // it would pass.
             c.f[1].Freq = 126500001;
             c.f[1].HarmSel[0] = 1;
             return c;
         },
         66},
        {"DetFilter 0 below 1 MHz",
         [] {
             auto c = validCfg();
             c.f[0].DetFilter = 0;
             // 999999 Hz is a valid frequency, so the refusal comes from the filter, whose setting
             // 0 requires at least 1 MHz. An unknown filter number is reported with the same
             // status, 83.
             c.f[0].Freq = 999999;
             return c;
         },
         83},
        {"DetFilter 0 at 1 MHz passes",
         [] {
             auto c = validCfg();
             c.f[0].DetFilter = 0;
             c.f[0].Freq = 1000000;
             return c;
         },
         1},
        {"DetFilter 4",
         [] {
             auto c = validCfg();
             c.f[0].DetFilter = 4;
             return c;
         },
         83},
        {"MeasMode 3",
         [] {
             auto c = validCfg();
             c.f[0].MeasMode = 3;
             return c;
         },
         86},
        {"TrackingMode 2 on fundamental 2",
         [] {
             auto c = validCfg();
             c.h.NumFunds = 2;
             c.f[1].TrackingMode = 2;
             return c;
         },
         90},
        {"viTrackSel 3",
         [] {
             auto c = validCfg();
             c.f[0].viTrackSel = 3;
             return c;
         },
         92},
        {"iNoiseLevel 0.1f (just above 0.1)",
         [] {
             auto c = validCfg();
             // As a float, 0.1f is about 0.1000000015, which is above the double 0.1. The row
             // holds as long as the limit is compared in double precision; comparing against 0.1f
             // would let this value through.
             c.f[0].iNoiseLevel = 0.1f;
             return c;
         },
         95},
        {"iNoiseLevel 0.0999 passes",
         [] {
             auto c = validCfg();
             c.f[0].iNoiseLevel = 0.0999f;
             return c;
         },
         1},
        {"iNoiseLevel negative",
         [] {
             auto c = validCfg();
             c.f[0].iNoiseLevel = -0.01f;
             return c;
         },
         95},
        {"vNoiseLevel 5.0 passes",
         [] {
             auto c = validCfg();
             // 5.0 is exact in a float, so the inclusive limit can be hit precisely, unlike 0.1.
             c.f[0].vNoiseLevel = 5.0f;
             return c;
         },
         1},
        {"vNoiseLevel 5.01",
         [] {
             auto c = validCfg();
             c.f[0].vNoiseLevel = 5.01f;
             return c;
         },
         98},
        {"StateFreq[2] out of range in the pulsed mode",
         [] {
             auto c = pulsedCfg();
             // 100 Hz is far below the minimum. The state it belongs to is in use, as all four
             // are, and the plain Freq remains valid, so the refusal must come from the frequency
             // of the state.
             c.f[0].StateFreq[2] = 100;
             return c;
         },
         103},
        {"StateFreq ignored outside the pulsed mode",
         [] {
             auto c = validCfg();
             c.f[0].StateFreq[2] = 100;
             return c;
         },
         1},
        {"NumStates 5 in the pulsed mode",
         [] {
             auto c = pulsedCfg();
             // Harmonics are dropped to get past the measurement count: 5 components x 5 states =
             // 25 would be refused with 138 before the number of states is examined, while 1 x 5 =
             // 5 is not.
             for (auto& h : c.f[0].HarmSel) h = 0;
             c.h.NumStates = 5;
             return c;
         },
         113},
        {"second state starts before the first ends",
         [] {
             auto c = pulsedCfg();
             // The first state runs from 10 to 110, so a start at 100 overlaps it.
             c.s[1] = {100, 100, 1};
             return c;
         },
         115},
        {"state delay above 500000",
         [] {
             auto c = pulsedCfg();
             c.s[3].TrkStateDelay = 500001;
             // The period is raised to its maximum so that the late state, ending at 500001 + 100
             // = 500101, still fits and the delay is the one thing wrong.
             c.h.PulsePeriod = 1000000;
             return c;
         },
         121},
        {"state duration of 1052 with DetFilter 3",
         [] {
             auto c = pulsedCfg();
             c.f[0].DetFilter = 3;
             c.h.NumStates = 1;
             c.s[0] = {10, 1052, 1};
             // The state ends at 10 + 1052 = 1062, beyond the base period of 1000. A longer period
             // leaves the duration, one short of the 1053 needed by filter 3, as the reason for
             // refusal.
             c.h.PulsePeriod = 5000;
             return c;
         },
         122},
        {"state duration of 1053 with DetFilter 3 passes",
         [] {
             auto c = pulsedCfg();
             c.f[0].DetFilter = 3;
             c.h.NumStates = 1;
             c.s[0] = {10, 1053, 1};
             c.h.PulsePeriod = 5000;
             return c;
         },
         1},
        {"state duration above 500000",
         [] {
             auto c = pulsedCfg();
             c.s[3].TrkStateDur = 500001;
             // The long state ends at 340 + 500001 = 500341, inside this period, which keeps
             // status 130 out of the way.
             c.h.PulsePeriod = 1000000;
             return c;
         },
         129},
        {"pulse period shorter than the states",
         [] {
             auto c = pulsedCfg();
             c.h.NumStates = 2;
             c.s[1] = {140, 100, 1};
             c.h.PulsePeriod = 200;  // last state ends at 240
             return c;
         },
         130},
        {"pulse period above 1000000",
         [] {
             auto c = pulsedCfg();
             c.h.PulsePeriod = 1000001;
             return c;
         },
         131},
        {"states not checked outside the pulsed mode",
         [] {
             auto c = validCfg();
             // Nine states and a period of 0 would both be refused in the pulsed mode. Here
             // MeasMode is 0, so neither is looked at.
             c.h.NumStates = 9;
             c.h.PulsePeriod = 0;
             return c;
         },
         1},
    };
    for (const Row& r : rows) {
        StdCfg c = r.make();
        EXPECT_EQ(r.expected, check(c)) << r.what;
    }
}

TEST_F(ConfigCheckTest, FirstViolationWinsInCheckOrder) {
    // NumFunds is checked before everything else, the update rate before the
    // fundamentals, intermodulation before the per-fundamental rules.
    StdCfg c = validCfg();
    // Alone, this frequency would give 47. Later steps add further errors without repairing
    // earlier ones, so each expected status shows which check comes first.
    c.f[0].Freq = 1;
    c.h.DataUpdateRate = 0;
    EXPECT_EQ(135, check(c));
    c.h.NumFunds = 0;
    EXPECT_EQ(46, check(c));

    StdCfg d = imdCfg();
    d.f[0].IMF2 = 1;  // 74
    d.f[0].Freq = 1;  // 47, checked later
    EXPECT_EQ(74, check(d));
}

TEST_F(ConfigCheckTest, ComponentLimitFollowsTheInstrument) {
    StdCfg c = validCfg();
    c.h.NumFunds = 3;
    for (auto& f : c.f)
        for (int k = 0; k < 3; ++k) f.HarmSel[k] = 1;  // 3 x (1 + 3) = 12 components
    EXPECT_EQ(1, check(c));

    // Positions 0 and 1 carry the frequency limits and position 3 the number of components, here
    // 6. The frequency limits equal the defaults, so the component count is the single limit that
    // changes.
    const float sixComponents[6] = {300000.0f, 253000000.0f, 1.0f, 6.0f, 0.0f, 0.0f};
    limits_ = ConfigLimits::fromFeatures(6, sixComponents);
    EXPECT_EQ(133, check(c));
}

// The client keeps its own limits: the same 12 components pass, fail once 6 is applied, and pass
// again after defaultLimits() puts back the built-in maximum of 12.
TEST_F(ClientConfigCheckTest, TheClientChecksAgainstTheInstrumentsLimits) {
    StdCfg c = validCfg();
    c.h.NumFunds = 3;
    for (auto& f : c.f)
        for (int k = 0; k < 3; ++k) f.HarmSel[k] = 1;  // 12 components
    EXPECT_EQ(1, check(c));
    const float sixComponents[6] = {300000.0f, 253000000.0f, 1.0f, 6.0f, 0.0f, 0.0f};
    client_.applyLimits(6, sixComponents);
    EXPECT_EQ(133, check(c));
    client_.defaultLimits();
    EXPECT_EQ(1, check(c));
}

TEST_F(ConfigCheckTest, MinimumStateDurationFollowsTheSlowestFilter) {
    struct {
        uint32_t filter;
        uint32_t minDuration;
    } cases[] = {{1, 21}, {2, 136}, {3, 1053}, {0, 7}};
    for (const auto& cs : cases) {
        StdCfg c = pulsedCfg();
        c.f[0].DetFilter = cs.filter;
        for (auto& st : c.s) st.TrkStateDur = 100;
        c.h.NumStates = 1;
        // A duration of 2000 is above the largest minimum, so every filter passes and the reported
        // minimum can be read. The state ends at 2010, within the period of 5000, and the other
        // three are out of use with NumStates at 1.
        c.s[0] = {10, 2000, 1};
        c.h.PulsePeriod = 5000;
        uint32_t minDuration = 0;
        EXPECT_EQ(1, check(c, &minDuration)) << "filter " << cs.filter;
        EXPECT_EQ(cs.minDuration, minDuration) << "filter " << cs.filter;
    }
    // The odd start value proves that the check writes 0 outside the pulsed mode, where no state
    // has a minimum duration.
    uint32_t minDuration = 99;
    EXPECT_EQ(1, check(validCfg(), &minDuration));
    EXPECT_EQ(0u, minDuration);
}

// The same record is judged differently by link: a rate of 2 is enough over TCP, while a serial
// link refuses it with 135 and accepts 20.
TEST_F(ConfigCheckTest, SerialLinkNeedsASlowerUpdateRate) {
    StdCfg c = validCfg();
    c.h.DataUpdateRate = 2;
    EXPECT_EQ(1, check(c));
    serial_ = true;
    EXPECT_EQ(135, check(c));
    c.h.DataUpdateRate = 20;
    EXPECT_EQ(1, check(c));
}

TEST_F(ClientConfigCheckTest, SerialLinkNeedsASlowerUpdateRate) {
    // A serial connect that cannot open its port still selects the serial mode.
    EXPECT_NE(1, client_.connect(VelkKVT2Client::kModeSerial));
    EXPECT_EQ(VelkKVT2Client::kModeSerial, client_.connMode());
    StdCfg c = validCfg();
    c.h.DataUpdateRate = 19;
    EXPECT_EQ(135, check(c));
    c.h.DataUpdateRate = 20;
    EXPECT_EQ(1, check(c));
}

TEST_F(ClientConfigCheckTest, CheckFailuresComeBeforeTheConnectionState) {
    StdCfg bad = validCfg();
    bad.h.NumFunds = 0;
    // -7 is a marker: it must survive both the failed check and the missing connection, so callers
    // cannot take a number of measurements from a failed call. Status 46 before status 2 shows
    // that the record is checked ahead of the connection.
    int req = -7;
    EXPECT_EQ(46, client_.setStdConfig(&bad.h, bad.f, bad.s, &req));
    EXPECT_EQ(-7, req);
    StdCfg good = validCfg();
    EXPECT_EQ(2, client_.setStdConfig(&good.h, good.f, good.s, &req));
    EXPECT_EQ(-7, req);
}

// Values in a row stand for IsAuto, Voltage, Current and ResetDelay. The checks follow that order
// although the status numbers do not: with both Voltage and Current wrong, the answer is Voltage's
// 44 and not Current's 43.
TEST(AttenuationCheckTest, AllowedValuesOnly) {
    struct {
        const char* what;
        KVT_attn a;
        int expected;
    } rows[] = {
        {"defaults", {1, 6, 6, 10}, 1},
        {"everything off", {0, 0, 0, 1}, 1},
        {"largest", {1, 30, 30, 100}, 1},
        {"IsAuto 2", {2, 6, 6, 10}, 42},
        {"Voltage 7", {1, 7, 6, 10}, 44},
        {"Voltage 36", {1, 36, 6, 10}, 44},
        {"Current 5", {1, 6, 5, 10}, 43},
        {"ResetDelay 3", {1, 6, 6, 3}, 45},
        {"ResetDelay 0", {1, 6, 6, 0}, 45},
        {"IsAuto checked first", {9, 7, 5, 3}, 42},
        {"Voltage before Current", {1, 7, 5, 10}, 44},
    };
    for (const auto& r : rows) EXPECT_EQ(r.expected, ConfigCheck::attenuation(&r.a)) << r.what;
}

TEST(AveragingTest, WindowIsLimitedOnlyWhenAveragingIsOn) {
    VelkKVT2Client client(kvt2test::kDocumentationAddress, VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity,
                          0);
    struct {
        uint8_t enabled;
        uint32_t win;
        int expected;
    } rows[] = {
        {1, 15, 1}, {1, 16, 137}, {0, 1000, 1}, {2, 1000, 1}, {1, 0, 1},
    };
    for (const auto& r : rows) {
        KVT2_AvgConfig c;
        std::memset(&c, 0, sizeof(c));
        c.IsEnabled = r.enabled;
        c.WinSize = r.win;
        EXPECT_EQ(r.expected, ConfigCheck::avgConfig(&c)) << int(r.enabled) << "/" << r.win;
        // The client gives the same answers without a connection, where setAttenuation() returns 2
        // for a valid record.
        EXPECT_EQ(r.expected, client.setAvgConfig(&c)) << int(r.enabled) << "/" << r.win;
    }
}

// A frequency limit of zero or less counts as not given and falls back to the library's bound, but
// a negative component count becomes 0 instead of the default 12. With five features the values
// are ignored as a whole, so 3 components still yield 12.
TEST(LimitsTest, FeaturesClampedToTheLibraryRange) {
    struct {
        const char* what;
        int count;
        float v[6];
        uint32_t minF, maxF;
        int comps;
    } rows[] = {
        {"below and above the range", 6, {100000, 300000000, 1, 12, 0, 0}, 300000, 253000000, 12},
        {"maximum 0", 6, {1000000, 0, 1, 9, 0, 0}, 1000000, 253000000, 9},
        {"minimum 0", 6, {0, 200000000, 1, 6, 0, 0}, 300000, 200000000, 6},
        {"inside the range, truncated", 6, {1500000.7f, 100000000.9f, 1, 3.9f, 0, 0}, 1500000, 100000000, 3},
        {"negative values", 6, {-5, -5, 1, -2, 0, 0}, 300000, 253000000, 0},
        {"fewer than six features", 5, {1000000, 100000000, 1, 3, 0, 0}, 300000, 253000000, 12},
    };
    for (const auto& r : rows) {
        const ConfigLimits limits = ConfigLimits::fromFeatures(r.count, r.v);
        EXPECT_EQ(r.minF, limits.minFreq) << r.what;
        EXPECT_EQ(r.maxF, limits.maxFreq) << r.what;
        EXPECT_EQ(r.comps, limits.maxComponents) << r.what;
    }
    const ConfigLimits none = ConfigLimits::fromFeatures(6, nullptr);
    EXPECT_EQ(ConfigLimits::kDefaultMaxComponents, none.maxComponents) << "no feature values";
}

TEST(ClientConstructionTest, CommandTimeoutNeverBelow100s) {
    struct {
        int given, expected;
    } rows[] = {{0, 100000}, {-1, 100000}, {100000, 100000}, {100001, 100001}, {250000, 250000}};
    // 100000 is a floor and not a default: smaller values, zero and negatives included, are raised
    // to it, while 100001 is kept as given.
    for (const auto& r : rows) {
        VelkKVT2Client c(kvt2test::kDocumentationAddress, VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity,
                         r.given);
        EXPECT_EQ(r.expected, c.cmdTimeout()) << r.given;
    }
}

// The client is not connected, so getting 40 instead of 2 proves that pointers are checked before
// the connection. A row with several pointers sets one of them to null and keeps the others valid.
TEST(UnconnectedClientTest, NullRecordsAreRefusedWith40) {
    VelkKVT2Client c(kvt2test::kDocumentationAddress, VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity, 0);
    KVT2_StdConfig h{};
    KVT2_Fundamental f[3]{};
    KVT2_State s[4]{};
    int req = 0;
    struct {
        const char* what;
        std::function<int()> call;
    } rows[] = {
        {"getRevision", [&] { return c.getRevision(nullptr); }},
        {"initAttenuation", [&] { return c.initAttenuation(nullptr); }},
        {"setAttenuation", [&] { return c.setAttenuation(nullptr); }},
        {"getAttenuation", [&] { return c.getAttenuation(nullptr); }},
        {"setAvgConfig", [&] { return c.setAvgConfig(nullptr); }},
        {"getAvgConfig", [&] { return c.getAvgConfig(nullptr); }},
        {"initStdConfig header", [&] { return c.initStdConfig(nullptr, f, s); }},
        {"initStdConfig states", [&] { return c.initStdConfig(&h, f, nullptr); }},
        {"getStdConfig fundamentals", [&] { return c.getStdConfig(&h, nullptr, s); }},
        {"setStdConfig states", [&] { return c.setStdConfig(&h, f, nullptr, &req); }},
        {"setStdConfig numMeasReq", [&] { return c.setStdConfig(&h, f, s, nullptr); }},
        {"setSystemTime", [&] { return c.setSystemTime(nullptr); }},
        {"getSystemTime", [&] { return c.getSystemTime(nullptr); }},
        {"getSystemInfo", [&] { return c.getSystemInfo(nullptr); }},
    };
    for (const auto& r : rows) {
        // Clearing the last error before each call makes sure that the 40 read afterwards was set
        // by this call and not left by the row before.
        SystemError::setLast(0);
        EXPECT_EQ(40, r.call()) << r.what;
        EXPECT_EQ(40u, SystemError::getLast()) << r.what;
    }
}

TEST(UnconnectedClientTest, OperationsReportNotConnected) {
    VelkKVT2Client c(kvt2test::kDocumentationAddress, VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity, 0);
    KVT2_Revision rev;
    // The fill pattern shows that the record is left as the caller passed it when the call returns
    // 2.
    std::memset(&rev, 0x5A, sizeof(rev));
    EXPECT_EQ(2, c.getRevision(&rev));
    EXPECT_EQ(0x5A, static_cast<uint8_t>(rev.name[0]));

    KVT_attn a{0, 0, 0, 0};
    EXPECT_EQ(2, c.initAttenuation(&a));
    EXPECT_EQ(0, a.Voltage) << "nothing is filled without a connection";
    EXPECT_EQ(2, c.getAttenuation(&a));
    // The zeroed record above would not do here, because the attenuation check refuses a
    // ResetDelay of 0 with 45.
    KVT_attn good{1, 6, 6, 10};
    EXPECT_EQ(2, c.setAttenuation(&good));

    KVT2_StdConfig h{};
    KVT2_Fundamental f[3]{};
    KVT2_State s[4]{};
    EXPECT_EQ(2, c.initStdConfig(&h, f, s));
    EXPECT_EQ(0u, h.NumFunds);
    EXPECT_EQ(2, c.getStdConfig(&h, f, s));

    VCT_datetime t;
    std::memset(&t, 0x11, sizeof(t));
    EXPECT_EQ(2, c.getSystemTime(&t));
    // Unlike the revision record, the time record is cleared on failure, so the 0x11 pattern must
    // be gone from the year.
    EXPECT_EQ(0, t.year) << "no clock value that was never received";
    EXPECT_EQ(2, c.setSystemTime(&t));

    EXPECT_EQ(2, c.startScan(10));
    EXPECT_EQ(2, c.stopScan(1000));
    EXPECT_EQ(2, c.disconnect());
    EXPECT_FALSE(c.isSetUp());
}

TEST(UnconnectedClientTest, SystemInfoChecksTheComponentFirst) {
    VelkKVT2Client c(kvt2test::kDocumentationAddress, VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity, 0);
    struct {
        int component;
        int expected;
    } rows[] = {{3, 132}, {-1, 132}, {100, 132}, {0, 2}, {2, 2}};
    for (const auto& r : rows) {
        KVT2_SystemInfo info;
        // Filling the record with 'x' proves that the three texts are emptied on both failures, so
        // a caller who prints them regardless gets empty strings. The component is set afterwards
        // because the fill overwrites it.
        std::memset(&info, 'x', sizeof(info));
        info.component = r.component;
        EXPECT_EQ(r.expected, c.getSystemInfo(&info)) << r.component;
        EXPECT_EQ('\0', info.firstText[0]);
        EXPECT_EQ('\0', info.secondText[0]);
        EXPECT_EQ('\0', info.thirdText[0]);
    }
}

TEST(UnconnectedClientTest, StdDataArgumentsAndState) {
    VelkKVT2Client c(kvt2test::kDocumentationAddress, VelkKVT2Client::kTcpPort, 0, VelkKVT2Client::kFifoCapacity, 0);
    StdDatasetHeader header;
    StdMeasurement entries[VelkKVT2Client::kMaxEntries];
    int n = -3;
    // Null pointers give 15 here, not the 40 that the record functions return.
    EXPECT_EQ(15, c.getStdData(1, nullptr, entries, &n));
    EXPECT_EQ(15, c.getStdData(1, &header, nullptr, &n));
    // Asking for 0 datasets succeeds even without a connection and leaves the count alone, so a
    // caller must not read it after such a call. A request for 1 goes on to the connection check
    // and returns 2.
    EXPECT_EQ(1, c.getStdData(0, &header, entries, &n));
    EXPECT_EQ(-3, n) << "numDataSets untouched for 0 measurements";
    EXPECT_EQ(2, c.getStdData(1, &header, entries, &n));
}

}  // namespace
