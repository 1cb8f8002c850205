// Property files of the kvt2 tool: the keys of the configuration objects,
// a full round trip through text, and the errors a user can make.
#include "TempDir.h"
#include "ConfigFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds the reference configuration used throughout these tests. Two of the three fundamentals
// are in use, so funds[2] stays as constructed. The values differ from field to field where their
// ranges leave room, so that a lost or swapped field shows up as a wrong number.
InstrumentConfig sample() {
    InstrumentConfig cfg;
    // Positional initialisation: 2 fundamentals, pulse sync delay 1500, data update rate 50, 3
    // states, pulse period 20000. Reordering the members of KVT2_StdConfig would silently assign
    // these to other fields.
    cfg.std = {2, 1500, 50, 3, 20000};
    cfg.funds[0].Freq = 13560000;
    // HarmSel is indexed from 0 while the text numbers harmonic bits from 1, so indexes 0 and 2
    // appear in the file as "2{1,3}".
    cfg.funds[0].HarmSel[0] = 1;
    cfg.funds[0].HarmSel[2] = 1;
    cfg.funds[0].DetFilter = 2;
    // 2.5 and 0.03125 are sums of powers of two, so a float holds them exactly and their short
    // decimal text reads back to the same bits.
    cfg.funds[0].vNoiseLevel = 2.5f;
    cfg.funds[0].iNoiseLevel = 0.03125f;
    cfg.funds[0].viTrackSel = 1;
    cfg.funds[0].MeasMode = 2;
    cfg.funds[0].TrackingMode = 1;
    // Gives the states 13560000, 13561000, 13562000 and 13563000. The last one is what the key
    // test looks for under S4.
    for (int m = 0; m < 4; ++m) cfg.funds[0].StateFreq[m] = 13560000 + 1000 * m;
    cfg.funds[1].Freq = 2000000;
    cfg.funds[1].IMF2 = 1;
    cfg.funds[1].IMSel = 2;
    cfg.funds[1].StateFreq[0] = 2000000;
    // Fills all four states although NumStates is 3: the state keys are written for every slot,
    // unlike those of the fundamentals. For n = 3 the delay is 1000 + 2000 * 3 = 7000, which the
    // key test expects under States4.
    for (int n = 0; n < 4; ++n) cfg.states[n] = {1000u + 2000u * n, 900u + n, 3u};
    // The order is IsAuto, Voltage, Current, ResetDelay. The last three must come from the short
    // lists of allowed values, since anything between them is refused when the text is read back.
    cfg.attn = {0, 18, 24, 40};
    cfg.avg.IsEnabled = 1;
    cfg.avg.WinSize = 8;
    cfg.hasStd = cfg.hasAttn = cfg.hasAvg = true;
    return cfg;
}

}  // namespace

// Goes through the two-step form, parse and then apply, into a configuration that starts with its
// defaults. A field that is lost but equals its default would pass here; the later test that
// starts from a byte pattern covers that case.
TEST(ConfigFileTest, RoundTripKeepsEveryField) {
    InstrumentConfig in = sample();
    std::string text = ConfigFile::format(in);
    InstrumentConfig out;
    ConfigFile::apply(ConfigFile::parse(text), out);
    EXPECT_TRUE(out.hasStd && out.hasAttn && out.hasAvg);
    EXPECT_EQ(0, std::memcmp(&in.std, &out.std, sizeof in.std));
    // Compares two records only, because NumFunds is 2 and no key is written for the third.
    EXPECT_EQ(0, std::memcmp(in.funds, out.funds, 2 * sizeof(KVT2_Fundamental)));
    EXPECT_EQ(0, std::memcmp(in.states, out.states, sizeof in.states));
    EXPECT_EQ(0, std::memcmp(&in.attn, &out.attn, sizeof in.attn));
    // Compared member by member: a one-byte flag stored beside a four-byte window can leave bytes
    // in the record that no key carries, and memcmp would look at those too.
    EXPECT_EQ(in.avg.IsEnabled, out.avg.IsEnabled);
    EXPECT_EQ(in.avg.WinSize, out.avg.WinSize);
}

TEST(ConfigFileTest, WritesTheObjectsOwnKeys) {
    // The searched entries end with a newline so that the whole value has to match. Without it
    // "StdCfg.Fund.NumberOf=2" would also be found in a line that ends in 20.
    std::string text = ConfigFile::format(sample());
    for (const char* line :
         {"StdCfg.Fund.NumberOf=2\n", "StdCfg.Fund1.Freq=13560000\n", "StdCfg.Fund1.HarmSel=2{1,3}\n",
          "StdCfg.Fund1.S4.StateFreq=13563000\n", "StdCfg.Fund2.IMSel=2\n", "StdCfg.PulseSyncDelay=1500\n",
          "StdCfg.States.PulsePeriod=20000\n", "StdCfg.States4.TrkStateDelay=7000\n", "Attn.IsAuto=false\n",
          "Attn.Voltage=18\n", "AvgEx.IsEnabled=true\n", "AvgEx.WinSize=8\n"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    // only the fundamentals in use have keys
    EXPECT_EQ(std::string::npos, text.find("StdCfg.Fund3."));
}

TEST(ConfigFileTest, AppliesOnlyThePresentKeysOverDefaults) {
    // Starts from values that differ from those in the text, so that an overwrite of a
    // neighbouring field can be seen.
    InstrumentConfig cfg;
    cfg.std.DataUpdateRate = 100;
    cfg.attn = {1, 6, 6, 10};
    // One string covers the forms a hand-edited file takes: a comment, a blank line, spaces around
    // the equals sign and a CR LF line end. The value must come out as 12 without the spaces or
    // the carriage return.
    ConfigFile::apply(ConfigFile::parse("# comment\n\nAttn.Voltage = 12\r\n"), cfg);
    // A has* flag is set only when the text holds a key of its group, so one Attn key must raise
    // hasAttn and leave the other two clear.
    EXPECT_FALSE(cfg.hasStd);
    EXPECT_FALSE(cfg.hasAvg);
    EXPECT_TRUE(cfg.hasAttn);
    EXPECT_EQ(12, cfg.attn.Voltage);
    // Current and DataUpdateRate have no line in the text and keep what they held before the call.
    EXPECT_EQ(6, cfg.attn.Current);
    EXPECT_EQ(100u, cfg.std.DataUpdateRate);
}

TEST(ConfigFileTest, HarmonicListIgnoresTheFundamentalBit) {
    InstrumentConfig cfg;
    // Bit n of the list goes to HarmSel[n - 1]. In 3{0,2,4} the 0 is counted and accepted but has
    // no slot, 2 sets index 1 and 4 sets index 3. The count in front must include the 0.
    ConfigFile::apply(ConfigFile::parse("StdCfg.Fund1.HarmSel=3{0,2,4}\n"), cfg);
    EXPECT_EQ(0u, cfg.funds[0].HarmSel[0]);
    EXPECT_EQ(1u, cfg.funds[0].HarmSel[1]);
    EXPECT_EQ(0u, cfg.funds[0].HarmSel[2]);
    EXPECT_EQ(1u, cfg.funds[0].HarmSel[3]);
}

TEST(ConfigFileTest, RefusesWhatItCannotRead) {
    // Each entry holds a single fault, so a case that stops throwing points at one check. The
    // second column is only printed on failure.
    const struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"no equals sign\n", "line without '='"},
        {"=5\n", "empty key"},
        {"StdCfg.Fund1.Freq=abc\n", "not a number"},
        {"StdCfg.Fund1.Freq=-5\n", "negative"},
        {"StdCfg.Fund1.Freq=99999999999\n", "above 32 bits"},
        {"Attn.Voltage=300\n", "byte field above 255"},
        {"Attn.IsAuto=maybe\n", "not a flag"},
        {"StdCfg.Fund1.HarmSel=1,2\n", "list without braces"},
        {"StdCfg.Fund1.HarmSel=1{7}\n", "harmonic bit above 4"},
        {"StdCfg.Fund.NumberOf=4\n", "more than three fundamentals"},
        {"StdCfg.States.NumberOf=5\n", "more than four states"},
        {"StdCfg.Fund1.vNoiseLevel=1.5x\n", "trailing garbage in a float"},
        {"Attn.Bogus=1\n", "unknown key"},
    };
    for (const auto& c : bad) {
        // A new configuration for each case keeps one case from influencing the next.
        InstrumentConfig cfg;
        // Parsing and applying sit in the same expression because either step may be the one that
        // refuses. What matters here is the exception type, which callers catch; the wording is
        // tested separately.
        EXPECT_THROW(ConfigFile::apply(ConfigFile::parse(c.text), cfg), std::runtime_error) << c.why;
    }
}

namespace {

// Every byte of the records set to a value no key writes, the has* flags clear.
InstrumentConfig pattern() {
    InstrumentConfig cfg;
    // The pattern turns a four-byte field into 2779096485 and a one-byte field into 165, so
    // writing an ordinary setting such as 2 or 12 changes at least one byte. The has* flags are
    // left out of the fills and keep their initial state.
    std::memset(&cfg.std, 0xA5, sizeof cfg.std);
    std::memset(cfg.funds, 0xA5, sizeof cfg.funds);
    std::memset(cfg.states, 0xA5, sizeof cfg.states);
    std::memset(&cfg.attn, 0xA5, sizeof cfg.attn);
    std::memset(&cfg.avg, 0xA5, sizeof cfg.avg);
    return cfg;
}

// The bytes of the records, in one line, to compare two configurations.
std::vector<unsigned char> bytes(const InstrumentConfig& cfg) {
    // The order in which the records are appended here defines the offsets that places() computes.
    // Change one and the other must follow, or each key will be checked against the wrong bytes.
    std::vector<unsigned char> b;
    // Copies the raw storage including any padding, so that a write beside a field is noticed as
    // well.
    auto add = [&](const void* p, size_t n) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    };
    add(&cfg.std, sizeof cfg.std);
    // Appends the whole array, unused fundamentals included, so a write to a fundamental other
    // than the one named is also caught.
    add(cfg.funds, sizeof cfg.funds);
    add(cfg.states, sizeof cfg.states);
    add(&cfg.attn, sizeof cfg.attn);
    add(&cfg.avg, sizeof cfg.avg);
    return b;
}

// The span of bytes one key may touch, counted from the start of the vector that bytes() returns,
// not from the start of its own record.
struct Place {
    size_t offset, size;
    char group;  // 's', 'a' or 'v': which has* flag the key sets
};

// Where each key's field lies in bytes(), written out from the records'
// layout independently of the tool's own field table.
std::map<std::string, Place> places() {
    // The records lie one after the other, so each start is the previous start plus the size of
    // what comes before it. The standard record is first, which is why its keys below use a bare
    // offsetof.
    const size_t funds = sizeof(KVT2_StdConfig);
    const size_t states = funds + 3 * sizeof(KVT2_Fundamental);
    const size_t attn = states + 4 * sizeof(KVT2_State);
    const size_t avg = attn + sizeof(KVT_attn);
    // Sizes are written as numbers rather than taken with sizeof, so a member whose width changes
    // shows up as a difference. The flags and attenuations are one byte wide, the counts and times
    // four.
    std::map<std::string, Place> p = {
        {"StdCfg.Fund.NumberOf", {offsetof(KVT2_StdConfig, NumFunds), 4, 's'}},
        {"StdCfg.PulseSyncDelay", {offsetof(KVT2_StdConfig, PulseSyncDelay), 4, 's'}},
        {"StdCfg.DataUpdateRate", {offsetof(KVT2_StdConfig, DataUpdateRate), 4, 's'}},
        {"StdCfg.States.NumberOf", {offsetof(KVT2_StdConfig, NumStates), 4, 's'}},
        {"StdCfg.States.PulsePeriod", {offsetof(KVT2_StdConfig, PulsePeriod), 4, 's'}},
        {"Attn.IsAuto", {attn + offsetof(KVT_attn, IsAuto), 1, 'a'}},
        {"Attn.Voltage", {attn + offsetof(KVT_attn, Voltage), 1, 'a'}},
        {"Attn.Current", {attn + offsetof(KVT_attn, Current), 1, 'a'}},
        {"Attn.ResetDelay", {attn + offsetof(KVT_attn, ResetDelay), 1, 'a'}},
        {"AvgEx.IsEnabled", {avg + offsetof(KVT2_AvgConfig, IsEnabled), 1, 'v'}},
        {"AvgEx.WinSize", {avg + offsetof(KVT2_AvgConfig, WinSize), 4, 'v'}},
    };
    // Keys count fundamentals from 1 and the array from 0, hence n - 1: Fund3 starts two records
    // after the first.
    for (size_t n = 1; n <= 3; ++n) {
        std::string k = "StdCfg.Fund" + std::to_string(n);
        size_t f = funds + (n - 1) * sizeof(KVT2_Fundamental);
        p[k + ".Freq"] = {f + offsetof(KVT2_Fundamental, Freq), 4, 's'};
        // A single HarmSel key writes all four selectors of four bytes each, so its span is 16
        // bytes.
        p[k + ".HarmSel"] = {f + offsetof(KVT2_Fundamental, HarmSel), 16, 's'};
        p[k + ".IMF2"] = {f + offsetof(KVT2_Fundamental, IMF2), 4, 's'};
        p[k + ".IMSel"] = {f + offsetof(KVT2_Fundamental, IMSel), 4, 's'};
        p[k + ".DetFilter"] = {f + offsetof(KVT2_Fundamental, DetFilter), 4, 's'};
        p[k + ".vNoiseLevel"] = {f + offsetof(KVT2_Fundamental, vNoiseLevel), 4, 's'};
        p[k + ".iNoiseLevel"] = {f + offsetof(KVT2_Fundamental, iNoiseLevel), 4, 's'};
        p[k + ".viTrackSel"] = {f + offsetof(KVT2_Fundamental, viTrackSel), 4, 's'};
        p[k + ".MeasMode"] = {f + offsetof(KVT2_Fundamental, MeasMode), 4, 's'};
        p[k + ".TrackingMode"] = {f + offsetof(KVT2_Fundamental, TrackingMode), 4, 's'};
        // The four state frequencies lie side by side, four bytes apart: S3 is found 8 bytes after
        // the start of StateFreq. Together with the ten keys above, each fundamental has 14.
        for (size_t m = 1; m <= 4; ++m)
            p[k + ".S" + std::to_string(m) + ".StateFreq"] = {f + offsetof(KVT2_Fundamental, StateFreq) + 4 * (m - 1),
                                                              4, 's'};
    }
    // Adds three keys for each of the four states. The whole table then has 11 + 3 * 14 + 4 * 3 =
    // 65 keys, the number the tool's own list has to match.
    for (size_t n = 1; n <= 4; ++n) {
        std::string k = "StdCfg.States" + std::to_string(n);
        size_t s = states + (n - 1) * sizeof(KVT2_State);
        p[k + ".TrkStateDelay"] = {s + offsetof(KVT2_State, TrkStateDelay), 4, 's'};
        p[k + ".TrkStateDur"] = {s + offsetof(KVT2_State, TrkStateDur), 4, 's'};
        p[k + ".TrkStateNumFrames"] = {s + offsetof(KVT2_State, TrkStateNumFrames), 4, 's'};
    }
    return p;
}

// A configuration that uses all three fundamentals and floats that "%f"
// alone would not bring back.
InstrumentConfig full() {
    InstrumentConfig cfg = sample();
    // With three fundamentals in use, format() writes the Fund3 keys too, so a saved file holds
    // every key the tool knows.
    cfg.std.NumFunds = 3;
    // This float lies just under 5. Six decimals would print it as 5.000000, which reads back as a
    // different number.
    cfg.funds[0].vNoiseLevel = 4.9999995f;
    // Six decimals would print this as 0.000000 and lose the value altogether.
    cfg.funds[1].iNoiseLevel = 1e-7f;
    // The highest frequency the range check accepts; StateFreq[0] further down takes the lowest,
    // 300000. Both ends are inclusive.
    cfg.funds[2].Freq = 253000000;
    cfg.funds[2].HarmSel[3] = 1;
    cfg.funds[2].IMF2 = 3;
    cfg.funds[2].DetFilter = 3;
    // The top of the voltage noise range is allowed, in contrast to the current noise range, which
    // stops short of its limit.
    cfg.funds[2].vNoiseLevel = 5;
    // Rounded to six decimals this would become 0.100000, which the reader refuses because 0.1
    // itself is outside the range. The saved file would then not load.
    cfg.funds[2].iNoiseLevel = 0.099999994f;  // the float just below 0.1
    cfg.funds[2].MeasMode = 1;
    cfg.funds[2].StateFreq[0] = 300000;
    // The largest value 32 bits can hold; a conversion through a signed int would not carry it.
    cfg.states[3].TrkStateNumFrames = 4294967295u;
    return cfg;
}

// Turns the outcome of a parse into a string, so that refused and accepted texts fit in one table.
// Only parseText() is called, which shows that ranges and unknown keys are already checked before
// anything is applied. An exception of another type is not caught and fails the test.
std::string messageOf(const std::string& text) {
    try {
        ConfigFile::parseText(text, "scan.cfg");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(ConfigFileTest, ErrorsNameTheFileTheLineAndWhatIsAllowed) {
    // The expected messages are compared in full. Where a text has two faults, the first line is
    // reported. Numbers are quoted as written, even with 30 digits, and a control character is
    // shown as '?'. ResetDelay=356 is there because its low byte is 356 - 256 = 100, an allowed
    // value, so the check must come before any narrowing. The window limit depends on another key:
    // 16 is refused if IsEnabled is absent or follows as true, and the error names the window's
    // line.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Attn.Voltage=12\nFoo.Bar=1\n", "scan.cfg:2: unknown key 'Foo.Bar'"},
        {"# saved\n\nStdCfg.Fund4.Freq=13560000\n", "scan.cfg:3: unknown key 'StdCfg.Fund4.Freq'"},
        {"attn.voltage=12\n", "scan.cfg:1: unknown key 'attn.voltage'"},
        {"Attn.Voltage=7\nFoo=1\n", "scan.cfg:1: Attn.Voltage: 7 is out of range (allowed 0, 6, 12, 18, 24 or 30)"},
        {"Attn.Current=31\n", "scan.cfg:1: Attn.Current: 31 is out of range (allowed 0, 6, 12, 18, 24 or 30)"},
        {"Attn.ResetDelay=3\n", "scan.cfg:1: Attn.ResetDelay: 3 is out of range (allowed 1, 2, 4, 10, 20, 40 or 100)"},
        {"Attn.ResetDelay=356\n",
         "scan.cfg:1: Attn.ResetDelay: 356 is out of range (allowed 1, 2, 4, 10, 20, 40 or 100)"},
        {"Attn.IsAuto=1\n", "scan.cfg:1: Attn.IsAuto: '1' is not true or false"},
        {"StdCfg.Fund1.Freq=299999\n",
         "scan.cfg:1: StdCfg.Fund1.Freq: 299999 is out of range (allowed 300000 to 253000000)"},
        {"StdCfg.Fund2.Freq=253000001\n",
         "scan.cfg:1: StdCfg.Fund2.Freq: 253000001 is out of range (allowed 300000 to 253000000)"},
        {"StdCfg.Fund1.Freq=123456789012345678901234567890\n",
         "scan.cfg:1: StdCfg.Fund1.Freq: 123456789012345678901234567890 is out of range (allowed "
         "300000 to 253000000)"},
        {"StdCfg.Fund1.Freq=0x10\n", "scan.cfg:1: StdCfg.Fund1.Freq: '0x10' is not a whole number"},
        {"StdCfg.Fund1.Freq=\n", "scan.cfg:1: StdCfg.Fund1.Freq: '' is not a whole number"},
        {"StdCfg.Fund1.S2.StateFreq=100\n",
         "scan.cfg:1: StdCfg.Fund1.S2.StateFreq: 100 is out of range (allowed 0 or 300000 to "
         "253000000)"},
        {"StdCfg.Fund1.vNoiseLevel=5.01\n",
         "scan.cfg:1: StdCfg.Fund1.vNoiseLevel: 5.01 is out of range (allowed 0 to 5)"},
        {"StdCfg.Fund3.vNoiseLevel=-0.5\n",
         "scan.cfg:1: StdCfg.Fund3.vNoiseLevel: -0.5 is out of range (allowed 0 to 5)"},
        {"StdCfg.Fund1.iNoiseLevel=0.1\n",
         "scan.cfg:1: StdCfg.Fund1.iNoiseLevel: 0.1 is out of range (allowed 0 up to, not including, "
         "0.1)"},
        {"StdCfg.Fund1.iNoiseLevel=nan\n", "scan.cfg:1: StdCfg.Fund1.iNoiseLevel: 'nan' is not a number"},
        {"StdCfg.Fund1.iNoiseLevel=1e99\n",
         "scan.cfg:1: StdCfg.Fund1.iNoiseLevel: 1e99 is out of range (allowed 0 up to, not "
         "including, 0.1)"},
        {"StdCfg.Fund.NumberOf=0\n", "scan.cfg:1: StdCfg.Fund.NumberOf: 0 is out of range (allowed 1 to 3)"},
        {"StdCfg.DataUpdateRate=600001\n",
         "scan.cfg:1: StdCfg.DataUpdateRate: 600001 is out of range (allowed 2 to 600000)"},
        {"StdCfg.PulseSyncDelay=500001\n",
         "scan.cfg:1: StdCfg.PulseSyncDelay: 500001 is out of range (allowed 0 to 500000)"},
        {"StdCfg.States.NumberOf=5\n", "scan.cfg:1: StdCfg.States.NumberOf: 5 is out of range (allowed 0 to 4)"},
        {"StdCfg.States.PulsePeriod=1000001\n",
         "scan.cfg:1: StdCfg.States.PulsePeriod: 1000001 is out of range (allowed 0 to 1000000)"},
        {"StdCfg.States4.TrkStateDur=500001\n",
         "scan.cfg:1: StdCfg.States4.TrkStateDur: 500001 is out of range (allowed 0 to 500000)"},
        {"StdCfg.Fund2.MeasMode=3\n", "scan.cfg:1: StdCfg.Fund2.MeasMode: 3 is out of range (allowed 0 to 2)"},
        {"StdCfg.Fund1.TrackingMode=2\n", "scan.cfg:1: StdCfg.Fund1.TrackingMode: 2 is out of range (allowed 0 to 1)"},
        {"StdCfg.Fund1.viTrackSel=3\n", "scan.cfg:1: StdCfg.Fund1.viTrackSel: 3 is out of range (allowed 0 to 2)"},
        {"StdCfg.Fund1.DetFilter=4\n", "scan.cfg:1: StdCfg.Fund1.DetFilter: 4 is out of range (allowed 0 to 3)"},
        {"StdCfg.Fund1.IMSel=4\n", "scan.cfg:1: StdCfg.Fund1.IMSel: 4 is out of range (allowed 0 to 3)"},
        {"StdCfg.Fund1.HarmSel=2{1}\n", "scan.cfg:1: StdCfg.Fund1.HarmSel: '2{1}' counts 2 elements but lists 1"},
        {"StdCfg.Fund1.HarmSel=2{1,}\n", "scan.cfg:1: StdCfg.Fund1.HarmSel: '' is not a whole number"},
        {"StdCfg.Fund1.HarmSel=1{5}\n", "scan.cfg:1: StdCfg.Fund1.HarmSel: 5 is out of range (allowed 0 to 4)"},
        {"StdCfg.Fund1.HarmSel=1,2\n", "scan.cfg:1: StdCfg.Fund1.HarmSel: '1,2' is not a list such as 2{1,2}"},
        {"AvgEx.WinSize=16\n", "scan.cfg:1: AvgEx.WinSize: 16 is out of range (allowed 0 to 15 while averaging is on)"},
        {"AvgEx.WinSize=16\nAvgEx.IsEnabled=true\n",
         "scan.cfg:1: AvgEx.WinSize: 16 is out of range (allowed 0 to 15 while averaging is on)"},
        {"Attn.Voltage=6\n\nAttn.Voltage=12\n", "scan.cfg:3: key 'Attn.Voltage' given again (first on line 1)"},
        {"Attn.Voltage 6\n", "scan.cfg:1: expected key=value"},
        {" = 6\n", "scan.cfg:1: expected key=value"},
        {"Deembed.Segment1.Len=2\n",
         "scan.cfg:1: key 'Deembed.Segment1.Len' cannot be set with kvt2 (the library does not take "
         "it)"},
        {"AvgEx.Mode=1\n", "scan.cfg:1: key 'AvgEx.Mode' cannot be set with kvt2 (the library does not take it)"},
        {"StdCfg.States2.DetStateDur=5\n",
         "scan.cfg:1: key 'StdCfg.States2.DetStateDur' cannot be set with kvt2 (the library does not "
         "take it)"},
        {"Attn.Voltage=\x1b[2J\n", "scan.cfg:1: Attn.Voltage: '?[2J' is not a whole number"},
        // accepted: averaging off takes any window, inline comments, blank values elsewhere
        {"AvgEx.IsEnabled=false\nAvgEx.WinSize=1000\n", "(accepted)"},
        {"Attn.Voltage = 12   # the library also cuts at '#'\r\n! old comment\n", "(accepted)"},
        {"StdCfg.Fund1.iNoiseLevel=0.0999\nStdCfg.Fund1.S2.StateFreq=0\nStdCfg.Fund1.HarmSel=0{}\n", "(accepted)"},
    };
    // One operand is a std::string, so this compares characters, not pointers. Printing the text
    // makes the failing case easy to find.
    for (const auto& c : cases) EXPECT_EQ(c.message, messageOf(c.text)) << c.text;
}

TEST(ConfigFileTest, LoadNamesTheFileItReads) {
    kvt2test::TempDir dir;
    std::string path = dir.file("kvt2_config_test.cfg");
    ConfigFile::writeFile(path, "# saved by hand\nAttn.Voltage=12\nStdCfg.Fund1.Freq=1\n");
    try {
        ConfigFile::load(path);
        // Reached only if load() returned normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "accepted a frequency of 1 Hz";
    } catch (const std::runtime_error& e) {
        // The prefix is the path exactly as it was handed to load(), directory included.
        EXPECT_EQ(path + ":3: StdCfg.Fund1.Freq: 1 is out of range (allowed 300000 to 253000000)",
                  std::string(e.what()));
    }
    ConfigFile::writeFile(path, "Attn.Voltage=12\nStdCfg.Fund1.Freq=2000000\n");
    ConfigDelta d = ConfigFile::load(path);
    // Has to stop the test on a mismatch, because the next checks index into the vector.
    ASSERT_EQ(2u, d.settings.size());
    EXPECT_EQ("StdCfg.Fund1.Freq", d.settings[1].key);
    // The delta keeps the value as text together with its origin. That origin is what lets a later
    // apply() still name the file and line.
    EXPECT_EQ("2000000", d.settings[1].value);
    EXPECT_EQ(path, d.settings[1].file);
    EXPECT_EQ(2, d.settings[1].line);
    // After the removal the same path tests a file that cannot be opened, which must be reported
    // with the same exception type as bad content.
    std::remove(path.c_str());
    EXPECT_THROW(ConfigFile::load(path), std::runtime_error);
}

TEST(ConfigFileTest, ApplyChangesOnlyTheFieldEachKeyNames) {
    // Each key of a saved file, applied alone over a configuration whose bytes
    // are all 0xA5, must change its own field and nothing else.
    const std::map<std::string, Place> where = places();
    // Comparing the number of keys makes a key added to the tool but not to places() fail here,
    // even before the loop reaches it.
    EXPECT_EQ(where.size(), ConfigFile::keys().size());
    ConfigDelta saved = ConfigFile::parseText(ConfigFile::format(full()), "full.cfg");
    // Confirms that the saved file has a line for every key; otherwise the loop would leave some
    // of them untested without notice.
    EXPECT_EQ(ConfigFile::keys().size(), saved.settings.size());
    for (const ConfigSetting& s : saved.settings) {
        auto it = where.find(s.key);
        // Must end the test when the key is missing, because the iterator is dereferenced next.
        ASSERT_NE(where.end(), it) << s.key;
        const Place& p = it->second;
        // Starts again from the pattern for each key, so that the changes of one key are not
        // mistaken for those of another.
        InstrumentConfig cfg = pattern();
        std::vector<unsigned char> before = bytes(cfg);
        // Builds a delta that holds just this one setting. It also shows that a key can be applied
        // without the others of its group.
        ConfigFile::apply(ConfigDelta{{s}}, cfg);
        std::vector<unsigned char> after = bytes(cfg);
        // Catches the opposite fault of a stray write: a key that is accepted but stored nowhere.
        bool changed = false;
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] == after[i]) continue;
            changed = true;
            // The span is half open. AvgEx.IsEnabled, one byte wide, may change only the byte at
            // its offset.
            EXPECT_TRUE(i >= p.offset && i < p.offset + p.size) << s.key << " changed byte " << i;
        }
        EXPECT_TRUE(changed) << s.key;
        // Comparing the flag with a condition checks both directions: the flag of the key's own
        // group must be set and the other two must stay clear.
        EXPECT_EQ(p.group == 's', cfg.hasStd) << s.key;
        EXPECT_EQ(p.group == 'a', cfg.hasAttn) << s.key;
        EXPECT_EQ(p.group == 'v', cfg.hasAvg) << s.key;
    }
}

TEST(ConfigFileTest, ApplyChangesNothingWhenOneSettingIsWrong) {
    InstrumentConfig cfg = pattern();
    std::vector<unsigned char> before = bytes(cfg);
    // Two valid settings stand in front of the wrong one on purpose. If apply() wrote each setting
    // as soon as it had checked it, the voltage and the frequency would already be changed when
    // the third is refused.
    ConfigDelta d{
        {{"Attn.Voltage", "12", "", 0}, {"StdCfg.Fund1.Freq", "2000000", "", 0}, {"Attn.Current", "13", "x.cfg", 7}}};
    try {
        ConfigFile::apply(d, cfg);
        ADD_FAILURE() << "accepted a current attenuation of 13";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("x.cfg:7: Attn.Current: 13 is out of range (allowed 0, 6, 12, 18, 24 or 30)", e.what());
    }
    // Checking comes first for the whole delta and writing afterwards, so a caller that catches
    // the error still has its old configuration, flags included.
    EXPECT_EQ(before, bytes(cfg));
    EXPECT_FALSE(cfg.hasStd || cfg.hasAttn || cfg.hasAvg);
    // A plain map carries no file or line, so the message must start with the reason itself and
    // not with an empty prefix.
    std::map<std::string, std::string> props = {{"Nope", "1"}};
    try {
        ConfigFile::apply(props, cfg);
        ADD_FAILURE() << "accepted an unknown key";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("unknown key 'Nope'", e.what());
    }
}

TEST(ConfigFileTest, FormatParseApplyGivesBackTheSameConfiguration) {
    // over a configuration that differs in every byte, so a field the file
    // failed to carry would show
    for (InstrumentConfig in : {full(), sample()}) {
        std::string text = ConfigFile::format(in);
        InstrumentConfig out = pattern();
        ConfigFile::apply(ConfigFile::parseText(text, "saved.cfg"), out);
        EXPECT_TRUE(out.hasStd && out.hasAttn && out.hasAvg);
        EXPECT_EQ(0, std::memcmp(&in.std, &out.std, sizeof in.std));
        // Only the fundamentals in use are compared. For sample() the third has no keys, so in the
        // output it still holds the pattern.
        for (uint32_t n = 0; n < in.std.NumFunds; ++n) {
            // Works on copies so that FundSel can be levelled on both sides without altering the
            // records that are formatted again below.
            KVT2_Fundamental a = in.funds[n], b = out.funds[n];
            a.FundSel = b.FundSel = 0;  // not a setting: the library always reports 1
            EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << "fundamental " << n + 1;
        }
        EXPECT_EQ(0, std::memcmp(in.states, out.states, sizeof in.states));
        EXPECT_EQ(0, std::memcmp(&in.attn, &out.attn, sizeof in.attn));
        EXPECT_EQ(in.avg.IsEnabled, out.avg.IsEnabled);
        EXPECT_EQ(in.avg.WinSize, out.avg.WinSize);
        // Formatting the result again must give the same text, so saving, loading and saving a
        // file leaves it unchanged.
        EXPECT_EQ(text, ConfigFile::format(out));
    }
    // the floats keep the library's "%f" text where it reads back exactly
    std::string text = ConfigFile::format(full());
    // 0.03125 survives the six decimals and keeps the padded form. The next two values do not, so
    // they are written with the digits they need.
    EXPECT_NE(std::string::npos, text.find("StdCfg.Fund1.iNoiseLevel=0.031250\n"));
    EXPECT_NE(std::string::npos, text.find("StdCfg.Fund2.iNoiseLevel=1e-07\n"));
    EXPECT_NE(std::string::npos, text.find("StdCfg.Fund1.vNoiseLevel=4.9999995\n"));
}

TEST(ConfigFileTest, MangledFilesAreRefusedWithAMessageNeverACrash) {
    // Every line of a saved file, cut short and with bytes swapped for the
    // characters the format gives meaning to, from a fixed seed.
    std::string saved = ConfigFile::format(full());
    // The zero byte and 0xff are included beside the format's own characters to reach code that
    // treats text as C strings or as signed characters.
    const char special[] = {'=', '{', '}', ',', '#', '\n', '\r', '\0', '-', '.', 'e', '9', ' ', '\xff'};
    uint32_t seed = 12345;
    // A small linear congruential generator. The comma expression first advances the seed, then
    // returns bits 16 to 30, a number from 0 to 32767; the low bits of such a generator repeat
    // quickly and are left out. Unlike a library generator, it gives the same sequence on each
    // platform, so a failing round can be repeated.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int accepted = 0, refused = 0;
    for (int round = 0; round < 2000; ++round) {
        // The + 1 lets the cut fall after the last byte, which leaves the file whole, as well as
        // at 0, which leaves it empty.
        std::string text = saved.substr(0, next() % (saved.size() + 1));
        // k starts at 0 to 3 and the loop includes 0, so one to four bytes are replaced. The check
        // for empty text prevents a division by zero in the modulo.
        for (int k = next() % 4; k >= 0 && !text.empty(); --k)
            text[next() % text.size()] = special[next() % sizeof special];
        try {
            // The configuration is prepared inside the try so that accepted texts are also
            // applied, which takes them through the writing code.
            InstrumentConfig cfg = pattern();
            ConfigFile::apply(ConfigFile::parseText(text, "m.cfg"), cfg);
            ++accepted;
        } catch (const std::runtime_error& e) {
            // find() must return 0: the message has to begin with the file name, however mangled
            // the text is. Exceptions of other types escape the handler and fail the test.
            EXPECT_EQ(0u, std::string(e.what()).find("m.cfg:")) << e.what();
            ++refused;
        }
    }
    // Both counters must have moved. If every text were refused, or every one accepted, the loop
    // would have exercised only one path.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}
