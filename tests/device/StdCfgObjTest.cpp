// Standard configuration object: the 460-byte wire form and its partial forms,
// clamps on every path in, accessors, measurement counts, frequency checks,
// equality and the property-file round trip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "device/StdCfgObj.h"
#include "platform/Properties.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

// One default fundamental as its 48 wire bytes, 32 in the first literal and 16 in the second. The
// space that ends the first literal matters: the compiler joins the two, and the result is
// compared as text with the output of toHex.
const char* kDefaultFundHex =
    "00 00 00 00 00 01 00 00 01 00 00 00 40 20 00 00 3C F5 C2 8F 01 00 00 00 00 00 00 00 01 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// Puts one space between the copies and none at either end, so a caller that joins several blocks
// adds the separators itself.
std::string repeatHex(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + unit;
    return s;
}

// Builds a fundamental from the few values a test varies. The noise levels, filter, tracking
// selection and tracking mode match those of a default entry, and harmSel 1 sets just bit 0, which
// adds no harmonic to the counts.
StdCfgFund makeFund(uint32_t freq, uint16_t harmSel = 1, uint8_t imf2 = 0, uint8_t imSel = 0, int32_t measMode = 0) {
    StdCfgFund f;
    // Clears the whole struct first, so no byte in it is left undefined.
    std::memset(&f, 0, sizeof f);
    f.Freq = freq;
    f.HarmSel = harmSel;
    f.IMF2 = imf2;
    f.IMSel = imSel;
    f.DetFilter = 1;
    f.vNoiseLevel = 2.5f;
    f.iNoiseLevel = 0.03f;
    f.viTrackSel = 1;
    f.MeasMode = measMode;
    f.TrackingMode = 1;
    // The four state frequencies start equal to the nominal one. Tests that need a state to differ
    // overwrite single entries afterwards, as fillNonDefault does.
    for (auto& s : f.StateFreq) s = freq;
    return f;
}

// A copy of fundamental i, taken under the object's lock (default if out of use).
StdCfgFund fundOf(StdCfgObj& o, int i) {
    StdCfgFund f{};
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. After a failure the caller goes on with the zeroed struct.
    EXPECT_TRUE(o.getFundamental(f, i)) << "fundamental " << i;
    return f;
}

// Changes fundamental i through a copy, the only way in from outside.
template <class Change>
void changeFund(StdCfgObj& o, int i, Change change) {
    // Reads, changes and writes back in two separate calls on the object, so this is not one
    // atomic step if another thread changes the same fundamental in between.
    StdCfgFund f = fundOf(o, i);
    change(f);
    // A refused write ends this helper, not the calling test, which runs on with a recorded
    // failure.
    ASSERT_TRUE(o.setFundamental(f, i));
}

std::vector<uint8_t> wire(StdCfgObj& o) {
    // The buffer starts as 0xAA, so a byte that serialize leaves unwritten shows up in the
    // comparisons instead of passing as zero.
    std::vector<uint8_t> b(StdCfgObj::kWireSize, 0xAA);
    EXPECT_EQ(460, o.serialize(b.data(), static_cast<int>(b.size())));
    return b;
}

// A configuration in which every field differs from its default.
void fillNonDefault(StdCfgObj& o) {
    // The harmonic selections are bit masks: 0x16 sets bits 1, 2 and 4 and is saved as "3{1,2,4}",
    // while 0x03 sets bits 0 and 1 and is saved as "2{0,1}".
    StdCfgFund f[3] = {makeFund(13560000, 0x16, 2, 1, 2), makeFund(2000000, 0x03, 0, 0, 0),
                       makeFund(40680000, 0x01, 1, 3, 1)};
    f[0].DetFilter = 2;
    f[0].vNoiseLevel = 1.25f;
    f[0].iNoiseLevel = 0.5f;
    f[0].viTrackSel = 3;
    f[0].TrackingMode = 0;
    // States 2 and 4 leave the nominal 13560000 while 1 and 3 keep it, so a mix-up of state
    // indices would show in the wire form and in the saved texts.
    f[0].StateFreq[1] = 13570000;
    f[0].StateFreq[3] = 13590000;
    o.setFundamentals(f, 3);
    o.setPulseSyncDelay(2400);
    o.setDataUpdateRate(10);
    o.setAvgWindow(3);
    o.setAvgChangePerc(35);
    // Sets bits 7 and 0 together; the property text shows the same value in decimal, 129.
    o.setDeembedOpts(0x81);
    DeembedSegment s[2] = {{0.5f, 0.0f, 1.5f, 75.0f, 0.66f}, {0.25f, 1.0f, 2.0f, 50.0f, 0.8f}};
    // Storing the array also sets the segment count, here to 2, just as setFundamentals sets its
    // own count to 3.
    o.setSegments(s, 2);
    o.setNumStates(3);
    o.setPulsePeriod(20000);
    // Fills four states although the count is 3, because the wire form, the saved keys and equals
    // cover the four of them whatever the count. The values differ per state: for k = 3 the
    // tracking delay is 10 + 330 = 340 and the detection duration 84 - 3 = 81.
    for (int k = 0; k < 4; ++k) {
        o.setTrkStateDelay(k, 10 + 110 * k);
        o.setTrkStateDur(k, 100 + k);
        o.setTrkStateNumFrames(k, k + 1);
        o.setDetStateDelay(k, 26 + 110 * k);
        o.setDetStateDur(k, 84 - k);
    }
    o.setTrkDataViaRS232En(1);
    o.setToneGroupNum(4);
}

TEST(StdCfgObjTest, DefaultWireFormIsByteExact) {
    StdCfgObj o;
    const std::vector<uint8_t> b = wire(o);
    const std::string segment = "00 00 00 00 00 00 00 00 00 00 00 00 42 48 00 00 3F 80 00 00";
    const std::string state = "00 00 03 E8 00 00 03 E8 00 00 00 00 00 00 03 E8 00 00 03 E8";
    const std::string expected = "00 " + repeatHex(kDefaultFundHex, 3) + " 00 00 03 E8 00 00 00 02 00 00 14 00 00 " +
                                 repeatHex(segment, 10) + " 01 00 00 27 10 " + repeatHex(state, 4) +
                                 " 00 00 00 00 00 00 00 00 " + repeatHex("00", 9);
    EXPECT_EQ(expected, hexOf(b));
    // The landmarks named for the default form.
    EXPECT_EQ(kDefaultFundHex, hexOf(&b[1], 48));
    EXPECT_EQ("00 00 03 E8 00 00 00 02", hexOf(&b[145], 8));
    EXPECT_EQ("01 00 00 27 10", hexOf(&b[358], 5));
    EXPECT_EQ(460, o.serializedSize());
}

// A buffer one byte short is refused before the first write: the 459 bytes still hold their fill
// value afterwards, so a caller never gets a truncated image.
TEST(StdCfgObjTest, SerializeRefusesNullAndShortBuffers) {
    StdCfgObj o;
    std::vector<uint8_t> b(459, 0xAA);
    EXPECT_EQ(0, o.serialize(nullptr, 460));
    EXPECT_EQ(0, o.serialize(b.data(), 459));
    EXPECT_EQ(std::vector<uint8_t>(459, 0xAA), b);
}

TEST(StdCfgObjTest, DeserializeShortBufferPrintsAndChangesNothing) {
    StdCfgObj o;
    fillNonDefault(o);
    std::vector<uint8_t> before = wire(o);
    std::vector<uint8_t> zeros(460, 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, o.deserialize(zeros.data(), 459));
    EXPECT_EQ(0, o.deserialize(nullptr, 460));
    EXPECT_EQ("buffer len 459 < than 460\nbuffer len 460 < than 460\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(hexOf(before), hexOf(wire(o)));
}

TEST(StdCfgObjTest, WireRoundTripReportsFourHundredFiftyOne) {
    StdCfgObj a;
    fillNonDefault(a);
    std::vector<uint8_t> b = wire(a);
    StdCfgObj c;
    EXPECT_EQ(451, c.deserialize(b.data(), 460));
    EXPECT_TRUE(c.equals(a));
    EXPECT_EQ(hexOf(b), hexOf(wire(c)));
}

// Each case changes one byte in the image of a default object, loads it and reads the field back
// through an accessor. Out-of-range values are limited, not refused: the load still returns 451.
TEST(StdCfgObjTest, DeserializeClampsCountsAndSelections) {
    struct Case {
        const char* what;
        int offset;
        uint8_t value;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        int (*read)(StdCfgObj&);
        int expected;
    };
    // Offsets count from the start of the image: 1 + 6 is byte 6 of the first fundamental, and 97
    // + 7 is byte 7 of the third, since 97 = 1 + 2 x 48. The last case sets the first byte of a
    // four-byte slot to 0xFF and gets 255, so that byte is read as unsigned.
    const Case cases[] = {
        {"fundamental count 7 -> 3", 0, 7, [](StdCfgObj& o) { return int(o.getNumFundamentals()); }, 3},
        {"averaging window 9 -> 7", 153, 9, [](StdCfgObj& o) { return int(o.getAvgWindow()); }, 7},
        {"segment count 11 -> 10", 157, 11, [](StdCfgObj& o) { return int(o.getNumSegments()); }, 10},
        {"state count 200 -> 4", 358, 200, [](StdCfgObj& o) { return int(o.getNumStates()); }, 4},
        {"second fundamental 9 -> 3", 1 + 6, 9, [](StdCfgObj& o) { return int(fundOf(o, 0).IMF2); }, 3},
        {"order 200 -> 3", 1 + 7, 200, [](StdCfgObj& o) { return int(fundOf(o, 0).IMSel); }, 3},
        {"order of fundamental 3 -> 3", 97 + 7, 4, [](StdCfgObj& o) { return int(fundOf(o, 2).IMSel); }, 3},
        {"measurement mode takes the slot's first byte", 1 + 24, 0xFF,
         [](StdCfgObj& o) { return int(fundOf(o, 0).MeasMode); }, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdCfgObj src;
        std::vector<uint8_t> b = wire(src);
        // getFundamental refuses an index at or beyond the count, and a default image has count 0.
        // The case at offset 0 then replaces this value with its own.
        b[0] = 3;  // all fundamentals in use so getFundamental reaches them
        if (c.offset != 0)
            b[c.offset] = c.value;
        else
            b[0] = c.value;
        StdCfgObj o;
        ASSERT_EQ(451, o.deserialize(b.data(), 460));
        EXPECT_EQ(c.expected, c.read(o));
    }
}

TEST(StdCfgObjTest, SerializeWritesTheRecordUnclamped) {
    // Fields reached only through the fundamental setters keep what was stored.
    StdCfgObj o;
    StdCfgFund f = makeFund(1000000, 1, 9, 7);
    f.DetFilter = 0x1234;
    o.setFundamentals(&f, 1);
    std::vector<uint8_t> b = wire(o);
    EXPECT_EQ("01 00 0F 42 40 00 01 09 07 34 00 00 00", hexOf(&b[0], 13));
}

TEST(StdCfgObjTest, PartialFundamentalAndSegmentForms) {
    StdCfgObj o;
    fillNonDefault(o);
    const std::vector<uint8_t> whole = wire(o);

    std::vector<uint8_t> funds(144);
    EXPECT_EQ(144, o.serializeFundamentals(funds.data(), 144));
    EXPECT_EQ(hexOf(&whole[1], 144), hexOf(funds));
    EXPECT_EQ(0, o.serializeFundamentals(funds.data(), 143));
    EXPECT_EQ(0, o.serializeFundamentals(nullptr, 144));

    std::vector<uint8_t> segs(200);
    EXPECT_EQ(200, o.serializeSegments(segs.data(), 200));
    EXPECT_EQ(hexOf(&whole[158], 200), hexOf(segs));
    EXPECT_EQ(0, o.serializeSegments(segs.data(), 199));

    // Reading fundamentals leaves the count alone; reading segments too.
    StdCfgObj p;
    p.setNumFundamentals(1);
    EXPECT_EQ(0, p.deserializeFundamentals(funds.data(), 143));
    EXPECT_EQ(144, p.deserializeFundamentals(funds.data(), 144));
    EXPECT_EQ(1, p.getNumFundamentals());
    StdCfgFund f;
    ASSERT_TRUE(p.getFundamental(f, 0));
    EXPECT_EQ(13560000u, f.Freq);
    EXPECT_EQ(0x16, f.HarmSel);
    EXPECT_EQ(0, p.deserializeSegments(segs.data(), 199));
    EXPECT_EQ(200, p.deserializeSegments(segs.data(), 200));
    EXPECT_EQ(0, p.getNumSegments());
    DeembedSegment s;
    ASSERT_TRUE(p.getSegment(s, 0));
    EXPECT_EQ(75.0f, s.Z0);

    // Second-fundamental and order bytes are limited on this path as well.
    funds[6] = 8;
    funds[7] = 8;
    EXPECT_EQ(144, p.deserializeFundamentals(funds.data(), 144));
    EXPECT_EQ(3, fundOf(p, 0).IMF2);
    EXPECT_EQ(3, fundOf(p, 0).IMSel);
}

// A pointer into the record would be read and written after the lock is
// released while another thread copies or loads the object: fundamentals
// leave and enter only as copies, under the lock.
template <class T>
concept HandsOutAFundamental = requires(T& o) {
    o.fundamentalAt(0);
};

TEST(StdCfgObjTest, FundamentalsLeaveOnlyAsCopies) {
    // Fails as soon as StdCfgObj gets a public fundamentalAt that takes an index, whatever it
    // returns.
    EXPECT_FALSE(HandsOutAFundamental<StdCfgObj>);
}

TEST(StdCfgObjTest, FundamentalAccessors) {
    StdCfgObj o;
    StdCfgFund five[5] = {makeFund(1000000), makeFund(2000000), makeFund(3000000), makeFund(4000000),
                          makeFund(5000000)};
    // Five are offered and three fit: the call stores the first three, returns that number and
    // makes it the count.
    EXPECT_EQ(3, o.setFundamentals(five, 5));
    EXPECT_EQ(3, o.getNumFundamentals());
    // A null array stores nothing and leaves the existing list alone. The next calls depend on
    // that: the list is still full, so the add fails, and 3000000 is still found at index 2.
    EXPECT_EQ(0, o.setFundamentals(nullptr, 2));
    EXPECT_FALSE(o.addFundamental(five[3]));
    EXPECT_EQ(2, o.findFundamental(3000000));
    EXPECT_EQ(-1, o.findFundamental(4000000));
    EXPECT_EQ(2000000u, o.getFrequency(1));
    EXPECT_EQ(0u, o.getFrequency(3));
    EXPECT_EQ(0u, o.getFrequency(-1));

    StdCfgFund out[3];
    // The second argument bounds how many entries are copied, so two of the three arrive; a
    // negative bound copies none.
    EXPECT_EQ(2, o.getFundamentals(out, 2));
    EXPECT_EQ(2000000u, out[1].Freq);
    EXPECT_EQ(0, o.getFundamentals(out, -1));

    o.setNumFundamentals(9);
    EXPECT_EQ(3, o.getNumFundamentals());
    // Lowering the count puts the later entries out of reach: reading, writing and searching at
    // index 1 fail from here on.
    o.setNumFundamentals(1);
    EXPECT_FALSE(o.setFundamental(five[4], 1));
    EXPECT_FALSE(o.getFundamental(out[0], 1));
    EXPECT_EQ(-1, o.findFundamental(2000000));  // beyond the count
    // Adding writes at the index equal to the count, here 1, and raises the count to 2. The
    // 2000000 entry that was there is replaced.
    EXPECT_TRUE(o.addFundamental(five[4]));
    EXPECT_EQ(2, o.getNumFundamentals());
    EXPECT_EQ(5000000u, o.getFrequency(1));

    o.clearFundamentals();
    EXPECT_EQ(0, o.getNumFundamentals());
    o.setNumFundamentals(1);  // a default entry has frequency 0
    EXPECT_EQ(0u, o.getFrequency(0));
    // Frequency 0 counts as not found, even though the entry in use holds exactly that value.
    EXPECT_EQ(-1, o.findFundamental(0));
    // After a clear, an entry brought back by raising the count has the default harmonic selection
    // 1, not 0.
    EXPECT_EQ(1, fundOf(o, 0).HarmSel);
}

// The setters limit values that are too high, while the indexed calls refuse a bad index and
// change nothing.
TEST(StdCfgObjTest, ScalarClampsAndStateIndices) {
    StdCfgObj o;
    o.setAvgWindow(9);
    EXPECT_EQ(7, o.getAvgWindow());
    // The length is 2 to the power of the setting, 2^7 = 128 and 2^3 = 8, except that setting 0
    // gives 0 and not 1.
    EXPECT_EQ(128, o.getAvgWindowLength());
    o.setAvgWindow(0);
    EXPECT_EQ(0, o.getAvgWindowLength());
    o.setAvgWindow(3);
    EXPECT_EQ(8, o.getAvgWindowLength());
    o.setNumSegments(12);
    EXPECT_EQ(10, o.getNumSegments());
    o.setNumStates(5);
    EXPECT_EQ(4, o.getNumStates());

    o.setDeembedOpts(0);
    // The two flags are bits 0x80 and 0x01 of one option byte. Setting or clearing one leaves the
    // other as it was: 0x80, then 0x81, then bit 0 alone.
    o.setDeembedFlag7(true);
    EXPECT_EQ(0x80, o.getDeembedOpts());
    o.setDeembedFlag0(true);
    EXPECT_EQ(0x81, o.getDeembedOpts());
    o.setDeembedFlag7(false);
    EXPECT_TRUE(o.isDeembedFlag0());
    EXPECT_FALSE(o.isDeembedFlag7());

    EXPECT_TRUE(o.setDetStateDur(3, 77));
    EXPECT_EQ(77, o.getDetStateDur(3));
    EXPECT_FALSE(o.setDetStateDur(4, 1));
    EXPECT_FALSE(o.setTrkStateDelay(-1, 1));
    // A getter given a bad state index returns 0, which can't be told apart from a stored 0; the
    // setters report it with false.
    EXPECT_EQ(0, o.getTrkStateDelay(4));

    DeembedSegment s{1, 2, 3, 4, 5};
    EXPECT_TRUE(o.setSegment(s, 9));  // any of the ten, whatever the count
    EXPECT_FALSE(o.setSegment(s, 10));
    DeembedSegment t{};
    EXPECT_TRUE(o.getSegment(t, 9));
    EXPECT_EQ(5.0f, t.Vp);
    EXPECT_FALSE(o.getSegment(t, -1));
    DeembedSegment many[12] = {};
    // Takes the first ten of twelve, returns 10 and sets the segment count to 10.
    EXPECT_EQ(10, o.setSegments(many, 12));
    EXPECT_EQ(10, o.getNumSegments());
}

// Each fundamental counts 1, plus 1 for each of the harmonic bits 1 to 4, plus 2 for each
// intermodulation order; the sum is multiplied by the number of states. Mask 0x06 with order 1 and
// two states gives (1 + 2 + 2) x 2 = 10.
TEST(StdCfgObjTest, NumberOfMeasurements) {
    struct Case {
        const char* what;
        std::vector<StdCfgFund> funds;
        uint8_t states;
        int expected;
    };
    const Case cases[] = {
        {"no fundamentals", {}, 1, 0},
        {"fundamental alone", {makeFund(1000000, 1)}, 1, 1},
        {"harmonics 2 and 3, order 1, two states", {makeFund(1000000, 0x06, 0, 1)}, 2, 10},
        {"bit 0 does not count", {makeFund(1000000, 0x1F)}, 1, 5},
        {"bits above 4 do not count", {makeFund(1000000, 0xFFE0)}, 1, 1},
        {"state count 0 counts as 1", {makeFund(1000000, 0x02)}, 0, 2},
        {"three fundamentals, four states",
         {makeFund(1000000, 1, 0, 3), makeFund(2000000, 0x1E), makeFund(3000000)},
         4,
         (7 + 5 + 1) * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdCfgObj o;
        o.setFundamentals(c.funds.data(), static_cast<int>(c.funds.size()));
        StdCfgData r;
        o.getRecord(r);
        // Puts the state count in through a record copy, the path that the other settings of this
        // object take back in with it.
        r.NumStates = c.states;
        o.setFromRecord(r);
        EXPECT_EQ(c.expected, o.getNumMeasurements());
    }
    StdCfgObj d;
    EXPECT_EQ(0, d.getNumMeasurements());
    // Raising the count alone brings a default entry into use: no harmonics, order 0 and one
    // state, so one measurement.
    d.setNumFundamentals(1);
    EXPECT_EQ(1, d.getNumMeasurements());
}

TEST(StdCfgObjTest, ProductFrequency) {
    StdCfgObj o;
    // The first fundamental names number 2 as its intermodulation partner, counted from 1, which
    // is index 1 here. The second names none.
    StdCfgFund f[2] = {makeFund(10000000, 1, 2, 1), makeFund(1000000)};
    // State 2 gets its own frequencies for both, so a result for that state shows whether the
    // right entries were used.
    f[0].StateFreq[1] = 11000000;
    f[1].StateFreq[1] = 2000000;
    o.setFundamentals(f, 2);
    struct Case {
        int fund, harmonic, imdK, state;
        int64_t expected;
    };
    // Harmonic h from 1 to 4 gives (h + 1) times the frequency, and 5 falls back to the
    // fundamental. With harmonic 0, imdK adds that many times the partner: 11000000 + 3 x 2000000
    // = 17000000 in state 2. A harmonic takes precedence over imdK, a missing partner leaves the
    // plain frequency, and a bad fundamental or state gives 0.
    const Case cases[] = {
        {0, 0, 0, 0, 10000000}, {0, 1, 0, 0, 20000000}, {0, 4, 0, 0, 50000000}, {0, 5, 0, 0, 10000000},
        {0, 0, -1, 0, 9000000}, {0, 0, 3, 1, 17000000}, {0, 2, 3, 0, 30000000}, {1, 0, 1, 0, 1000000},
        {2, 0, 0, 0, 0},        {-1, 0, 0, 0, 0},       {0, 0, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fund << "/" << c.harmonic << "/" << c.imdK << "/" << c.state);
        EXPECT_EQ(c.expected, o.getProductFrequency(c.fund, c.harmonic, c.imdK, c.state));
    }
}

// Result 0 means within limits and 1 outside the absolute range. Codes 2, 4 and 6 mean a
// fundamental, harmonic or intermodulation product outside fMin..fMax; 3, 5 and 7 mean too many
// products, intermodulation products or measurements.
TEST(StdCfgObjTest, FrequencyChecksAndLimits) {
    struct Case {
        const char* what;
        std::vector<StdCfgFund> funds;
        uint8_t states;
        uint32_t fMin, fMax;
        int maxProducts, maxImd, maxMeas;
        int result, products, imd, meas;
    };
    const uint32_t lo = 300000, hi = 253000000;
    // Counters stay 0 for result 1, and otherwise include the product that failed: with 60 MHz and
    // mask 0x0E the products 60, 120 and 180 are counted, and 180 exceeds 150. Several limits can
    // be exceeded at once; in the case with the three limits at 1, code 7 wins. A count equal to
    // its limit passes, as zero intermodulation products against a limit of 0 show.
    const Case cases[] = {
        {"within limits", {makeFund(13560000, 0x03)}, 1, lo, hi, 10, 10, 20, 0, 2, 0, 2},
        {"fundamental below the absolute range", {makeFund(299999)}, 1, lo, hi, 10, 10, 20, 1, 0, 0, 0},
        {"harmonic above the absolute range", {makeFund(100000000, 0x04)}, 1, lo, hi, 10, 10, 20, 1, 0, 0, 0},
        {"negative IMD product", {makeFund(1000000, 1, 2, 1), makeFund(2000000)}, 1, lo, hi, 10, 10, 20, 1, 0, 0, 0},
        {"IMD partner beyond the count still checked", {makeFund(1000000, 1, 3, 1)}, 1, lo, hi, 10, 10, 20, 1, 0, 0, 0},
        {"fundamental outside fMin..fMax", {makeFund(1000000, 0x06)}, 1, 2000000, hi, 10, 10, 20, 2, 1, 0, 1},
        {"harmonic outside fMin..fMax", {makeFund(60000000, 0x0E)}, 1, lo, 150000000, 10, 10, 20, 4, 3, 0, 3},
        {"IMD product outside fMin..fMax",
         {makeFund(13560000, 1, 2, 2), makeFund(2000000)},
         1,
         lo,
         15000000,
         10,
         10,
         20,
         6,
         4,
         3,
         5},
        {"too many IMD products", {makeFund(13560000, 1, 2, 1), makeFund(2000000)}, 1, lo, hi, 10, 1, 20, 5, 4, 2, 4},
        {"too many products", {makeFund(13560000, 0x06)}, 1, lo, hi, 2, 10, 20, 3, 3, 0, 3},
        {"too many measurements, weighted by states in mode 2",
         {makeFund(13560000, 0x02, 0, 0, 2)},
         3,
         lo,
         hi,
         10,
         10,
         5,
         7,
         2,
         0,
         6},
        {"measurements win over products and IMD",
         {makeFund(13560000, 0x06, 2, 1), makeFund(2000000)},
         1,
         lo,
         hi,
         1,
         1,
         1,
         7,
         6,
         2,
         6},
        {"order 0 gives no IMD", {makeFund(13560000, 1, 2, 0), makeFund(2000000)}, 1, lo, hi, 10, 0, 20, 0, 2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdCfgObj o;
        StdCfgFund f[3];
        for (size_t i = 0; i < c.funds.size(); ++i) f[i] = c.funds[i];
        // Cases with one fundamental still get valid entries at the other two places, and then the
        // count is lowered. This lets a partner number point beyond the count: 1000000 - 5000000
        // is negative, so that case must fail.
        if (c.funds.size() == 1) {
            f[1] = makeFund(2000000);
            f[2] = makeFund(5000000);
            o.setFundamentals(f, 3);
            o.setNumFundamentals(1);
        } else {
            o.setFundamentals(f, static_cast<int>(c.funds.size()));
        }
        o.setNumStates(c.states);
        // Starting at -1 makes a counter that the call leaves unwritten differ from the expected
        // 0.
        int products = -1, imd = -1, meas = -1;
        // checkFrequencies covers the absolute range alone, so it fails just in the cases where
        // checkLimits returns 1; the other codes depend on the limits passed in.
        EXPECT_EQ(c.result == 1 ? false : true, o.checkFrequencies());
        EXPECT_EQ(c.result, o.checkLimits(c.fMin, c.fMax, c.maxProducts, c.maxImd, c.maxMeas, &products, &imd, &meas));
        EXPECT_EQ(c.products, products);
        EXPECT_EQ(c.imd, imd);
        EXPECT_EQ(c.meas, meas);
    }
    StdCfgObj o;  // null counters are allowed
    EXPECT_EQ(0, o.checkLimits(lo, hi, 1, 1, 1, nullptr, nullptr, nullptr));
}

TEST(StdCfgObjTest, EqualityComparesFieldsInUseAndAllStates) {
    StdCfgObj a;
    fillNonDefault(a);
    // Two fundamentals, one segment and one state in use leave stored entries beyond each count,
    // which the cases below then change.
    a.setNumFundamentals(2);
    a.setNumSegments(1);
    a.setNumStates(1);
    EXPECT_TRUE(a.equals(a));

    struct Case {
        const char* what;
        void (*change)(StdCfgObj&);
        bool equal;
    };
    const Case cases[] = {
        {"fundamental beyond the count",
         [](StdCfgObj& o) {
             StdCfgFund f{};
             // The count is raised for a moment because setFundamental refuses index 2 otherwise.
             // Restoring it leaves the changed entry out of use.
             o.setNumFundamentals(3);
             o.setFundamental(f, 2);
             o.setNumFundamentals(2);
         },
         true},
        {"segment beyond the count",
         [](StdCfgObj& o) {
             o.setSegment(DeembedSegment{9, 9, 9, 9, 9}, 1);
         },
         true},
        {"state 4 beyond the state count", [](StdCfgObj& o) { o.setDetStateDur(3, 1); }, false},
        {"noise level of fundamental 2",
         [](StdCfgObj& o) { changeFund(o, 1, [](StdCfgFund& f) { f.iNoiseLevel = 0.5f; }); }, false},
        {"state frequency", [](StdCfgObj& o) { changeFund(o, 0, [](StdCfgFund& f) { f.StateFreq[3] = 1; }); }, false},
        {"segment in use",
         [](StdCfgObj& o) {
             o.setSegment(DeembedSegment{9, 9, 9, 9, 9}, 0);
         },
         false},
        {"tone group", [](StdCfgObj& o) { o.setToneGroupNum(0); }, false},
        {"average change", [](StdCfgObj& o) { o.setAvgChangePerc(1); }, false},
        {"pulse period", [](StdCfgObj& o) { o.setPulsePeriod(1); }, false},
        {"RS-232 switch", [](StdCfgObj& o) { o.setTrkDataViaRS232En(0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdCfgObj b(a);
        // Makes sure the copy starts out equal, so that a later difference comes from the change
        // alone.
        ASSERT_TRUE(b.equals(a));
        c.change(b);
        EXPECT_EQ(c.equal, b.equals(a));
        // The comparison has to agree in both directions, whichever object holds the changed
        // value.
        EXPECT_EQ(c.equal, a.equals(b));
    }
}

TEST(StdCfgObjTest, RecordCopiesClampAndZeroUnusedEntries) {
    StdCfgData r;
    std::memset(&r, 0, sizeof r);
    for (int i = 0; i < 3; ++i) r.funds[i] = makeFund(1000000u * (i + 1));
    // The counts and the averaging setting are above their limits on purpose. The constructor
    // lowers them to 3, 7, 10 and 4, while the pulse period passes through unchanged.
    r.count = 5;
    r.AvgWindow = 9;
    r.segmentCount = 12;
    r.NumStates = 9;
    r.PulsePeriod = 1234;
    StdCfgObj o(r);
    EXPECT_EQ(3, o.getNumFundamentals());
    EXPECT_EQ(7, o.getAvgWindow());
    EXPECT_EQ(10, o.getNumSegments());
    EXPECT_EQ(4, o.getNumStates());
    EXPECT_EQ(1234, o.getPulsePeriod());

    // Entries beyond the count are not carried through a record copy.
    o.setNumFundamentals(1);
    StdCfgData out;
    // The 0xAB fill shows that getRecord writes the unused entries as well: they come out as
    // zeros, not as old bytes. That differs from a default entry, whose harmonic selection is 1.
    std::memset(&out, 0xAB, sizeof out);
    o.getRecord(out);
    EXPECT_EQ(1, out.count);
    EXPECT_EQ(1000000u, out.funds[0].Freq);
    EXPECT_EQ(0u, out.funds[1].Freq);
    EXPECT_EQ(0, out.funds[1].HarmSel);

    StdCfgObj c;
    c.copyFrom(o);
    EXPECT_TRUE(c.equals(o));
    StdCfgObj d;
    d.assign(o);
    EXPECT_TRUE(d.equals(o));
    // Copying an object onto itself must return and leave its contents as they were.
    d.copyFrom(d);
    EXPECT_TRUE(d.equals(o));
    EXPECT_TRUE(d.isValid());
    StdCfgObj e;
    EXPECT_FALSE(e.isValid());
}

// --- properties -------------------------------------------------------------

std::string tempPath(const char* name) {
    // The process id in the name keeps test processes that run at the same time from using each
    // other's file.
    return testing::TempDir() + "stdcfg_" + std::to_string(getpid()) + "_" + name;
}

TEST(StdCfgObjTest, PropertyFileRoundTripGivesAnEqualObject) {
    StdCfgObj a;
    fillNonDefault(a);
    Properties out;
    a.saveProperties(out);
    const std::string path = tempPath("roundtrip.properties");
    out.store(path.c_str(), "standard configuration");

    Properties in;
    in.load(path.c_str(), true);
    StdCfgObj b;
    b.loadProperties(in);
    std::remove(path.c_str());
    EXPECT_TRUE(b.equals(a));
    EXPECT_EQ(hexOf(wire(a)), hexOf(wire(b)));
}

TEST(StdCfgObjTest, SavedKeysAndTexts) {
    StdCfgObj a;
    fillNonDefault(a);
    a.setNumFundamentals(1);
    a.setNumSegments(1);
    Properties p;
    a.saveProperties(p);
    // Numbers in the keys start at 1, so Fund1 is index 0 and S2 is StateFreq[1]. Timing keys
    // exist for state 4 although three states are in use.
    const struct {
        const char* key;
        const char* text;
    } expected[] = {
        {"StdCfg.Fund.NumberOf", "1"},
        {"StdCfg.Fund1.Freq", "13560000"},
        {"StdCfg.Fund1.HarmSel", "3{1,2,4}"},
        {"StdCfg.Fund1.IMF2", "2"},
        {"StdCfg.Fund1.vNoiseLevel", "1.250000"},
        {"StdCfg.Fund1.S2.StateFreq", "13570000"},
        {"StdCfg.PulseSyncDelay", "2400"},
        {"Threshold.AvgChangePerc", "35"},
        {"Deembed.Opts", "129"},
        {"Deembed.Segment.NumberOf", "1"},
        {"Deembed.Segment1.Z0", "75.000000"},
        {"StdCfg.States.NumberOf", "3"},
        {"StdCfg.States.PulsePeriod", "20000"},
        {"StdCfg.States4.TrkStateDelay", "340"},
        {"StdCfg.States4.DetStateDur", "81"},
        {"StdCfg.trkDataViaRS232En", "1"},
        {"StdCfg.ToneGroupNum", "4"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        // The fallback text can't match an expected value, so a missing key fails and is named as
        // missing in the message.
        EXPECT_STREQ(e.text, p.getProperty(e.key, "<missing>").c_str());
    }
    // Only fundamentals and segments in use have keys.
    EXPECT_EQ(nullptr, p.findEntry("StdCfg.Fund2.Freq"));
    EXPECT_EQ(nullptr, p.findEntry("Deembed.Segment2.Loss"));
}

TEST(StdCfgObjTest, LoadingLimitsAndDefaults) {
    Properties p;
    p.putProperty("StdCfg.Fund.NumberOf", "2");
    // Property values are limited from both sides: mode 5 becomes 2 and -1 becomes 0, and the
    // state count -3 becomes 0.
    p.putProperty("StdCfg.Fund1.MeasMode", "5");
    p.putProperty("StdCfg.Fund2.MeasMode", "-1");
    p.putProperty("StdCfg.Fund1.TrackingMode", "4");
    p.putProperty("StdCfg.Fund1.IMSel", "7");
    // 258 is 0x102, so keeping the low byte gives 2. Loading an image treats this field
    // differently and limits it to 3.
    p.putProperty("StdCfg.Fund1.IMF2", "258");
    p.putProperty("StdCfg.Fund1.HarmSel", "3{1,9,2}");
    p.putProperty("StdCfg.Fund1.Freq", "12abc");
    p.putProperty("StdCfg.AvgWindow", "12");
    p.putProperty("Deembed.Segment.NumberOf", "30");
    p.putProperty("StdCfg.States.NumberOf", "-3");
    StdCfgObj o;
    o.loadProperties(p);
    StdCfgFund f1v{}, f2v{};
    ASSERT_TRUE(o.getFundamental(f1v, 0));
    ASSERT_TRUE(o.getFundamental(f2v, 1));
    const StdCfgFund* f1 = &f1v;
    const StdCfgFund* f2 = &f2v;
    EXPECT_EQ(2, f1->MeasMode);
    EXPECT_EQ(0, f2->MeasMode);
    EXPECT_EQ(1, f1->TrackingMode);
    EXPECT_EQ(3, f1->IMSel);
    EXPECT_EQ(2, f1->IMF2);        // low byte, no limit
    EXPECT_EQ(0x16, f1->HarmSel);  // 1, 4 (from 9), 2
    EXPECT_EQ(12u, f1->Freq);
    EXPECT_EQ(1, f2->HarmSel);  // missing: "1{0}"
    EXPECT_FLOAT_EQ(0.03f, f2->iNoiseLevel);
    EXPECT_EQ(1, f2->DetFilter);
    EXPECT_EQ(7, o.getAvgWindow());
    EXPECT_EQ(10, o.getNumSegments());
    EXPECT_EQ(0, o.getNumStates());
    DeembedSegment s;
    // No key describes segment 10, so it holds the defaults for a missing segment.
    ASSERT_TRUE(o.getSegment(s, 9));
    EXPECT_EQ(50.0f, s.Z0);
    EXPECT_EQ(1.0f, s.Vp);
    // Missing state timing: delays 1000 + 2000 x (n - 1).
    EXPECT_EQ(1000, o.getTrkStateDelay(0));
    EXPECT_EQ(5000, o.getTrkStateDelay(2));
    EXPECT_EQ(7000, o.getDetStateDelay(3));
    EXPECT_EQ(1000, o.getTrkStateDur(3));
    EXPECT_EQ(10000, o.getPulsePeriod());
}

TEST(StdCfgObjTest, DefaultPropertiesLoadAsTheDefaults) {
    StdCfgObj defaults;
    Properties p;
    defaults.putDefaultProperties(p);
    EXPECT_STREQ("0", p.getProperty("StdCfg.Fund.NumberOf", "").c_str());
    EXPECT_STREQ("10000", p.getProperty("StdCfg.States.PulsePeriod", "").c_str());
    EXPECT_STREQ("20", p.getProperty("Threshold.AvgChangePerc", "").c_str());
    EXPECT_EQ(nullptr, p.findEntry("StdCfg.Fund1.Freq"));

    StdCfgObj o;
    fillNonDefault(o);
    // The object is filled with other values first, so a setting that the default list fails to
    // reset would break the comparison.
    o.loadProperties(p);
    o.setNumFundamentals(0);
    EXPECT_TRUE(o.equals(defaults));
    // The default list names the timing of state 4 explicitly as 1000. Without that key the load
    // would compute 7000 instead.
    EXPECT_EQ(1000, o.getTrkStateDelay(3));
}

// Every entry of a property list in its order, one "key=text" line each.
std::string listing(Properties& p) {
    std::string s;
    // Goes by index and not by key, so the order in which entries were added is part of the
    // compared text.
    for (int i = 0; i < p.getCount(); ++i) {
        const Properties::Entry* e = p.getEntry(i);
        s += std::string(e->key->c_str()) + "=" + e->value->c_str() + "\n";
    }
    return s;
}

std::string savedListing(StdCfgObj& o) {
    Properties p;
    o.saveProperties(p);
    return listing(p);
}

// The texts the object writes, key by key and in file order, for every field:
// saved from a configuration that differs from the defaults everywhere, saved
// from the defaults with a fundamental, a segment and every state in use, and the
// default property list.
struct GoldenCase {
    const char* what;
    // Builds the object and its text when the test runs, so the table itself holds nothing but
    // pointers.
    std::string (*produce)();
    const char* expected;
};

// Each expected text opens with a line break after the raw string's parenthesis, which the test
// cuts off. The break before the closing parenthesis stays, since listing ends every entry with
// one.
const GoldenCase kGoldenCases[] = {
    {"saved, every field off its default",
     [] {
         StdCfgObj o;
         fillNonDefault(o);
         return savedListing(o);
     },
     R"(
StdCfg.Fund.NumberOf=3
StdCfg.Fund1.Freq=13560000
StdCfg.Fund1.HarmSel=3{1,2,4}
StdCfg.Fund1.IMF2=2
StdCfg.Fund1.IMSel=1
StdCfg.Fund1.DetFilter=2
StdCfg.Fund1.vNoiseLevel=1.250000
StdCfg.Fund1.iNoiseLevel=0.500000
StdCfg.Fund1.viTrackSel=3
StdCfg.Fund1.MeasMode=2
StdCfg.Fund1.TrackingMode=0
StdCfg.Fund1.S1.StateFreq=13560000
StdCfg.Fund1.S2.StateFreq=13570000
StdCfg.Fund1.S3.StateFreq=13560000
StdCfg.Fund1.S4.StateFreq=13590000
StdCfg.Fund2.Freq=2000000
StdCfg.Fund2.HarmSel=2{0,1}
StdCfg.Fund2.IMF2=0
StdCfg.Fund2.IMSel=0
StdCfg.Fund2.DetFilter=1
StdCfg.Fund2.vNoiseLevel=2.500000
StdCfg.Fund2.iNoiseLevel=0.030000
StdCfg.Fund2.viTrackSel=1
StdCfg.Fund2.MeasMode=0
StdCfg.Fund2.TrackingMode=1
StdCfg.Fund2.S1.StateFreq=2000000
StdCfg.Fund2.S2.StateFreq=2000000
StdCfg.Fund2.S3.StateFreq=2000000
StdCfg.Fund2.S4.StateFreq=2000000
StdCfg.Fund3.Freq=40680000
StdCfg.Fund3.HarmSel=1{0}
StdCfg.Fund3.IMF2=1
StdCfg.Fund3.IMSel=3
StdCfg.Fund3.DetFilter=1
StdCfg.Fund3.vNoiseLevel=2.500000
StdCfg.Fund3.iNoiseLevel=0.030000
StdCfg.Fund3.viTrackSel=1
StdCfg.Fund3.MeasMode=1
StdCfg.Fund3.TrackingMode=1
StdCfg.Fund3.S1.StateFreq=40680000
StdCfg.Fund3.S2.StateFreq=40680000
StdCfg.Fund3.S3.StateFreq=40680000
StdCfg.Fund3.S4.StateFreq=40680000
StdCfg.PulseSyncDelay=2400
StdCfg.DataUpdateRate=10
StdCfg.AvgWindow=3
Threshold.AvgChangePerc=35
Deembed.Opts=129
Deembed.Segment.NumberOf=2
Deembed.Segment1.Loss=0.500000
Deembed.Segment1.Resv=0.000000
Deembed.Segment1.Len=1.500000
Deembed.Segment1.Z0=75.000000
Deembed.Segment1.Vp=0.660000
Deembed.Segment2.Loss=0.250000
Deembed.Segment2.Resv=1.000000
Deembed.Segment2.Len=2.000000
Deembed.Segment2.Z0=50.000000
Deembed.Segment2.Vp=0.800000
StdCfg.States.NumberOf=3
StdCfg.States.PulsePeriod=20000
StdCfg.States1.TrkStateDelay=10
StdCfg.States1.TrkStateDur=100
StdCfg.States1.TrkStateNumFrames=1
StdCfg.States1.DetStateDelay=26
StdCfg.States1.DetStateDur=84
StdCfg.States2.TrkStateDelay=120
StdCfg.States2.TrkStateDur=101
StdCfg.States2.TrkStateNumFrames=2
StdCfg.States2.DetStateDelay=136
StdCfg.States2.DetStateDur=83
StdCfg.States3.TrkStateDelay=230
StdCfg.States3.TrkStateDur=102
StdCfg.States3.TrkStateNumFrames=3
StdCfg.States3.DetStateDelay=246
StdCfg.States3.DetStateDur=82
StdCfg.States4.TrkStateDelay=340
StdCfg.States4.TrkStateDur=103
StdCfg.States4.TrkStateNumFrames=4
StdCfg.States4.DetStateDelay=356
StdCfg.States4.DetStateDur=81
StdCfg.trkDataViaRS232En=1
StdCfg.ToneGroupNum=4
)"},
    {"saved defaults, a fundamental, a segment and every state in use",
     [] {
         StdCfgObj o;
         // Raising the counts on a new object brings default entries into the output without
         // setting their fields.
         o.setNumFundamentals(1);
         o.setNumSegments(1);
         o.setNumStates(4);
         return savedListing(o);
     },
     R"(
StdCfg.Fund.NumberOf=1
StdCfg.Fund1.Freq=0
StdCfg.Fund1.HarmSel=1{0}
StdCfg.Fund1.IMF2=0
StdCfg.Fund1.IMSel=0
StdCfg.Fund1.DetFilter=1
StdCfg.Fund1.vNoiseLevel=2.500000
StdCfg.Fund1.iNoiseLevel=0.030000
StdCfg.Fund1.viTrackSel=1
StdCfg.Fund1.MeasMode=0
StdCfg.Fund1.TrackingMode=1
StdCfg.Fund1.S1.StateFreq=0
StdCfg.Fund1.S2.StateFreq=0
StdCfg.Fund1.S3.StateFreq=0
StdCfg.Fund1.S4.StateFreq=0
StdCfg.PulseSyncDelay=1000
StdCfg.DataUpdateRate=2
StdCfg.AvgWindow=0
Threshold.AvgChangePerc=20
Deembed.Opts=0
Deembed.Segment.NumberOf=1
Deembed.Segment1.Loss=0.000000
Deembed.Segment1.Resv=0.000000
Deembed.Segment1.Len=0.000000
Deembed.Segment1.Z0=50.000000
Deembed.Segment1.Vp=1.000000
StdCfg.States.NumberOf=4
StdCfg.States.PulsePeriod=10000
StdCfg.States1.TrkStateDelay=1000
StdCfg.States1.TrkStateDur=1000
StdCfg.States1.TrkStateNumFrames=0
StdCfg.States1.DetStateDelay=1000
StdCfg.States1.DetStateDur=1000
StdCfg.States2.TrkStateDelay=1000
StdCfg.States2.TrkStateDur=1000
StdCfg.States2.TrkStateNumFrames=0
StdCfg.States2.DetStateDelay=1000
StdCfg.States2.DetStateDur=1000
StdCfg.States3.TrkStateDelay=1000
StdCfg.States3.TrkStateDur=1000
StdCfg.States3.TrkStateNumFrames=0
StdCfg.States3.DetStateDelay=1000
StdCfg.States3.DetStateDur=1000
StdCfg.States4.TrkStateDelay=1000
StdCfg.States4.TrkStateDur=1000
StdCfg.States4.TrkStateNumFrames=0
StdCfg.States4.DetStateDelay=1000
StdCfg.States4.DetStateDur=1000
StdCfg.trkDataViaRS232En=0
StdCfg.ToneGroupNum=0
)"},
    {"default property list",
     [] {
         StdCfgObj o;
         // Starting from a filled object shows that the default list doesn't depend on current
         // values. In this list the state timing comes last, whereas saved properties put it
         // before the RS-232 and tone group keys.
         fillNonDefault(o);
         Properties p;
         o.putDefaultProperties(p);
         return listing(p);
     },
     R"(
StdCfg.Fund.NumberOf=0
StdCfg.PulseSyncDelay=1000
StdCfg.DataUpdateRate=2
StdCfg.AvgWindow=0
Threshold.AvgChangePerc=20
Deembed.Opts=0
Deembed.Segment.NumberOf=0
StdCfg.States.NumberOf=1
StdCfg.States.PulsePeriod=10000
StdCfg.trkDataViaRS232En=0
StdCfg.ToneGroupNum=0
StdCfg.States1.TrkStateDelay=1000
StdCfg.States1.TrkStateDur=1000
StdCfg.States1.TrkStateNumFrames=0
StdCfg.States1.DetStateDelay=1000
StdCfg.States1.DetStateDur=1000
StdCfg.States2.TrkStateDelay=1000
StdCfg.States2.TrkStateDur=1000
StdCfg.States2.TrkStateNumFrames=0
StdCfg.States2.DetStateDelay=1000
StdCfg.States2.DetStateDur=1000
StdCfg.States3.TrkStateDelay=1000
StdCfg.States3.TrkStateDur=1000
StdCfg.States3.TrkStateNumFrames=0
StdCfg.States3.DetStateDelay=1000
StdCfg.States3.DetStateDur=1000
StdCfg.States4.TrkStateDelay=1000
StdCfg.States4.TrkStateDur=1000
StdCfg.States4.TrkStateNumFrames=0
StdCfg.States4.DetStateDelay=1000
StdCfg.States4.DetStateDur=1000
)"},
};

TEST(StdCfgObjTest, PropertyTextsOfEveryField) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.what);
        // substr(1) drops the opening line break of the raw string.
        EXPECT_EQ(std::string(c.expected).substr(1), c.produce());
    }
}

// A file that names only the counts loads as the defaults, except that the
// states it leaves out start 2000 apart (1000, 3000, 5000, 7000).
TEST(StdCfgObjTest, MissingKeysLoadAsTheDefaults) {
    Properties p;
    p.putProperty("StdCfg.Fund.NumberOf", "3");
    p.putProperty("Deembed.Segment.NumberOf", "10");
    p.putProperty("StdCfg.States.NumberOf", "4");
    StdCfgObj loaded;
    fillNonDefault(loaded);
    loaded.loadProperties(p);

    StdCfgObj expected;
    expected.setNumFundamentals(3);
    expected.setNumSegments(10);
    expected.setNumStates(4);
    for (int k = 1; k < 4; ++k) {
        expected.setTrkStateDelay(k, 1000 + 2000 * k);
        expected.setDetStateDelay(k, 1000 + 2000 * k);
    }
    EXPECT_EQ(savedListing(expected), savedListing(loaded));
    EXPECT_EQ(hexOf(wire(expected)), hexOf(wire(loaded)));
}

}  // namespace
