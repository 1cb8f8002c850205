// Output shapes of kvt2 scan: CSV and JSON lines with the same fields, time
// stamps with their UTC offset, forward/reflected power only where the
// library computes it, and the table on a terminal and in a pipe.
#include "MeasurementWriter.h"
#include "CsvRows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int kPlusOneHour = 60;

// The time stamp holds the date as yyyymmdd, the time as hhmmss and microseconds: 20261214 and
// 221005 are 14 December 2026, 22:10:05. Tests of the redrawn table pass as entries the number of
// measurements that share the header.
KVT2_DatasetHeader header(uint16_t entries = 1, uint32_t time = 221005) {
    KVT2_DatasetHeader h{};
    h.flags = 0x6;
    h.numEntries = entries;
    h.timestamp = {20261214, time, 123456};
    return h;
}

// A fixed offset makes the expected time texts independent of the computer's time zone. With
// refreshMs at 0 no dataset is held back for coming too soon after the last drawing.
MeasurementWriter::Options fixedOffset(int minutes = kPlusOneHour) {
    MeasurementWriter::Options o;
    o.utcOffsetMinutes = minutes;
    o.refreshMs = 0;
    return o;
}

std::string readAll(std::FILE* f) {
    // Rewinding is also what C requires between writing a stream and reading it. The file is
    // closed at the end, so a caller must not use f again.
    std::rewind(f);
    std::string out;
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// One measurement with the header of its dataset. Consecutive entries with equal headers stand for
// one dataset of several products.
struct Entry {
    KVT2_DatasetHeader header;
    KVT2_Measurement m;
};

// Runs a whole writer life, begin, one write per entry, end, and returns the bytes it produced.
// The file is read and closed while the writer still exists, so the output has to be complete once
// end() returns.
std::string capture(MeasurementWriter::Format format, const std::vector<Entry>& entries, bool refresh = false,
                    const MeasurementWriter::Options& options = fixedOffset()) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(nullptr, f);
    // A plain return, because the ASSERT macros work only in functions that return void. The empty
    // text then fails the caller's own checks.
    if (!f) return "";
    MeasurementWriter w(f, format, refresh, options);
    w.begin();
    for (const Entry& e : entries) w.write(e.header, e.m);
    w.end();
    return readAll(f);
}

// The library's worked example: 10 V, 0.2 A in phase on 50 ohm.
KVT2_Measurement fiftyOhm() {
    // Fields not set below stay 0 and belong to the example: phase, reactance and reflected power
    // are really zero here. 10 V / 0.2 A = 50 ohm, and 10 V * 0.2 A = 2 W, all of it forward.
    KVT2_Measurement m{};
    m.fund = 1;
    m.harmonic = 1;
    m.state = 1;
    m.value = 13560000;
    m.voltage = 10;
    m.current = 0.2f;
    m.impedance = 50;
    m.resistance = 50;
    m.power = 2;
    m.forwardPower = 2;
    return m;
}

// The second harmonic of fundamental 2 on an inductive 100-ohm load: outside
// the matching window, where the library gives 0 W forward and reflected.
KVT2_Measurement inductive() {
    // 10 V / 0.1 A = 100 ohm; at 45 degrees resistance and reactance are both 100 * 0.7071 = 70.71
    // ohm, and the power is 10 * 0.1 * 0.7071 = 0.7071 W. Forward and reflected power keep the 0
    // of the initializer, which is how the library marks them as not computed.
    KVT2_Measurement m{};
    m.fund = 2;
    m.harmonic = 2;
    m.state = 1;
    m.value = 54240000;
    m.voltage = 10;
    m.current = 0.1f;
    m.phase = 45;
    m.impedance = 100;
    m.resistance = 70.71067812;
    m.reactance = 70.71067812;
    m.power = 0.7071067812;
    return m;
}

using kvt2test::fields;
using kvt2test::lines;

// The keys of a flat JSON object, in order (keys and texts hold no quotes).
std::vector<std::string> jsonKeys(const std::string& line) {
    std::vector<std::string> keys;
    size_t pos = 0;
    // A key is the text before a quote followed by a colon. The colons inside a time such as
    // 22:10:05 follow digits, so they do not match.
    while ((pos = line.find("\":", pos)) != std::string::npos) {
        size_t open = line.rfind('"', pos - 1);
        keys.push_back(line.substr(open + 1, pos - open - 1));
        pos += 2;
    }
    return keys;
}

// A small terminal: text, newline, and the three escapes the writer uses
// (cursor up, clear line, clear below). Lines end where the text ends.
std::vector<std::string> screen(const std::string& out) {
    // The model has rows but no column: text is appended to the current row, and a carriage return
    // is stored like a letter. A row therefore has to be cleared by an escape before it is written
    // again, or old and new text would stand side by side.
    std::vector<std::string> rows(1);
    size_t row = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (c == '\x1b') {
            EXPECT_EQ('[', out[i + 1]);
            size_t j = i + 2;
            // A missing number leaves n at 0, as in the clear-below escape. In "\x1b[5A" the loop
            // reads 5 and stops at the A, which selects the branch.
            int n = 0;
            while (std::isdigit(static_cast<unsigned char>(out[j]))) n = n * 10 + (out[j++] - '0');
            if (out[j] == 'A')
                row = row >= size_t(n) ? row - n : 0;
            else if (out[j] == 'K')
                rows[row].clear();
            else if (out[j] == 'J')
                rows.resize(row + 1), rows[row].clear();
            else
                ADD_FAILURE() << "unexpected escape " << out.substr(i, j - i + 1);
            i = j;
        } else if (c == '\n') {
            // Going down onto a row that exists keeps its text; a new row is added only at the
            // bottom. Leftovers of an earlier, longer drawing thus stay visible to the tests.
            if (++row == rows.size()) rows.emplace_back();
        } else {
            rows[row] += c;
        }
    }
    // The newline after the last line leaves the cursor on an empty row, which is no part of the
    // picture.
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// 80 columns: the impedance as |Z| and phase and as R and X, the VSWR and
// the three powers; the frequency and the voltage need a wider terminal
const char* kNames = "F nf IMD S     |Z|   phase    VSWR       R       X       P    Pfwd   Prefl";
const char* kUnits = "               ohm     deg             ohm     ohm       W       W       W";
// Compared character by character. Index 9 is the digit under S, which tests below overwrite to
// get the same row in another state.
const char* kFiftyOhmRow = "1 1f   0 1   50.00    0.00    1.00   50.00    0.00   2.000   2.000   0.000";
// The VSWR follows from R and X on 50 ohm: |20.71 + j70.71| / |120.71 + j70.71| = 73.68 / 139.90 =
// 0.5267, and 1.5267 / 0.4733 = 3.23. The dashes stand for powers that are not known, as opposed
// to 0.000.
const char* kInductiveRow = "2 2f   0 1  100.00   45.00    3.23   70.71   70.71   0.707       -       -";
const char* kDatasetLine = "2026-12-14T22:10:05.123456+01:00  flags 0x6";

}  // namespace

TEST(MeasurementWriterTest, CsvAndJsonLinesOfKnownMeasurements) {
    // Resistance and reactance stay 50 and 0, and the expected lines still give gamma 0 and VSWR
    // 1: the derived columns do not depend on |Z|. The forward and reflected powers do, since
    // without |Z| the measurement cannot be placed in the matching window.
    KVT2_Measurement nan = fiftyOhm();
    nan.impedance = NAN;
    nan.voltage = INFINITY;
    KVT2_Measurement imd = fiftyOhm();
    imd.imdOrder = -2;
    imd.state = 3;
    imd.value = 9560000;
    const struct {
        const char* what;
        KVT2_Measurement m;
        const char* csv;
        const char* json;
    } cases[] = {
        {"50 ohm in phase: forward 2 W, reflected 0 W", fiftyOhm(),
         "2026-12-14T22:10:05.123456+01:00,6,1,1,0,1,13560000,10,0.2,0,50,50,0,2,2,0,0,0,1,,0",
         "{\"time\":\"2026-12-14T22:10:05.123456+01:00\",\"flags\":6,\"fund\":1,\"harmonic\":1,"
         "\"imd\":0,\"state\":1,\"frequency_hz\":13560000,\"voltage_v\":10,\"current_a\":0.2,"
         "\"phase_deg\":0,\"impedance_ohm\":50,\"resistance_ohm\":50,\"reactance_ohm\":0,"
         "\"power_w\":2,\"forward_power_w\":2,\"reflected_power_w\":0,\"gamma_mag\":0,"
         "\"gamma_deg\":0,\"vswr\":1,\"return_loss_db\":null,\"mismatch_loss_db\":0}"},
        {"45 degrees: no forward or reflected power, not 0 W", inductive(),
         "2026-12-14T22:10:05.123456+01:00,6,2,2,0,1,54240000,10,0.1,45,100,70.71067812,"
         "70.71067812,0.7071067812,,,0.5266837846,43.31385666,3.225504927,5.569001047,1.410995239",
         "{\"time\":\"2026-12-14T22:10:05.123456+01:00\",\"flags\":6,\"fund\":2,\"harmonic\":2,"
         "\"imd\":0,\"state\":1,\"frequency_hz\":54240000,\"voltage_v\":10,\"current_a\":0.1,"
         "\"phase_deg\":45,\"impedance_ohm\":100,\"resistance_ohm\":70.71067812,"
         "\"reactance_ohm\":70.71067812,\"power_w\":0.7071067812,\"forward_power_w\":null,"
         "\"reflected_power_w\":null,\"gamma_mag\":0.5266837846,\"gamma_deg\":43.31385666,"
         "\"vswr\":3.225504927,\"return_loss_db\":5.569001047,\"mismatch_loss_db\":1.410995239}"},
        {"non-finite numbers are empty / null, and so are the powers they hide", nan,
         "2026-12-14T22:10:05.123456+01:00,6,1,1,0,1,13560000,,0.2,0,,50,0,2,,,0,0,1,,0",
         "{\"time\":\"2026-12-14T22:10:05.123456+01:00\",\"flags\":6,\"fund\":1,\"harmonic\":1,"
         "\"imd\":0,\"state\":1,\"frequency_hz\":13560000,\"voltage_v\":null,\"current_a\":0.2,"
         "\"phase_deg\":0,\"impedance_ohm\":null,\"resistance_ohm\":50,\"reactance_ohm\":0,"
         "\"power_w\":2,\"forward_power_w\":null,\"reflected_power_w\":null,\"gamma_mag\":0,"
         "\"gamma_deg\":0,\"vswr\":1,\"return_loss_db\":null,\"mismatch_loss_db\":0}"},
        {"an intermodulation product in state 3 reports its own frequency", imd,
         "2026-12-14T22:10:05.123456+01:00,6,1,1,-2,3,9560000,10,0.2,0,50,50,0,2,2,0,0,0,1,,0",
         "{\"time\":\"2026-12-14T22:10:05.123456+01:00\",\"flags\":6,\"fund\":1,\"harmonic\":1,"
         "\"imd\":-2,\"state\":3,\"frequency_hz\":9560000,\"voltage_v\":10,\"current_a\":0.2,"
         "\"phase_deg\":0,\"impedance_ohm\":50,\"resistance_ohm\":50,\"reactance_ohm\":0,"
         "\"power_w\":2,\"forward_power_w\":2,\"reflected_power_w\":0,\"gamma_mag\":0,"
         "\"gamma_deg\":0,\"vswr\":1,\"return_loss_db\":null,\"mismatch_loss_db\":0}"},
    };
    for (const auto& c : cases) {
        auto csv = lines(capture(MeasurementWriter::Format::Csv, {{header(), c.m}}));
        // An assertion, as the next lines index the vector. CSV has a header line before the row,
        // while JSON lines carry their names in each object and give a single line.
        ASSERT_EQ(2u, csv.size()) << c.what;
        EXPECT_EQ(MeasurementWriter::csvHeader(), csv[0]) << c.what;
        EXPECT_EQ(c.csv, csv[1]) << c.what;
        auto json = lines(capture(MeasurementWriter::Format::Jsonl, {{header(), c.m}}));
        ASSERT_EQ(1u, json.size()) << c.what;
        EXPECT_EQ(c.json, json[0]) << c.what;
        // one cell per header field in both formats
        EXPECT_EQ(fields(csv[0], ',').size(), fields(csv[1], ',').size()) << c.what;
    }
}

TEST(MeasurementWriterTest, CsvHeaderAndJsonKeysAreTheSameFieldsWithUnits) {
    EXPECT_STREQ(
        "time,flags,fund,harmonic,imd,state,frequency_hz,voltage_v,current_a,phase_deg,"
        "impedance_ohm,resistance_ohm,reactance_ohm,power_w,forward_power_w,reflected_power_w,"
        "gamma_mag,gamma_deg,vswr,return_loss_db,mismatch_loss_db",
        MeasurementWriter::csvHeader());
    std::string json = MeasurementWriter::jsonLine(header(), inductive(), "t");
    // Compares names and order at once. The inductive load has null powers, so this also shows
    // that a key stays when its value is missing.
    EXPECT_EQ(fields(MeasurementWriter::csvHeader(), ','), jsonKeys(json));
}

TEST(MeasurementWriterTest, MatchedPowersOnlyInsideTheLibrarysWindow) {
    // The library computes forward/reflected power for 25 <= |Z| <= 100 ohm and
    // -20 <= phase <= 20 degrees; elsewhere it gives 0, which is printed as
    // nothing rather than as 0 W.
    const struct {
        double impedance;
        // A float, as in the measurement. Near 20 its steps are about 0.000002, so a phase of
        // 20.0000001 is stored as exactly 20 and looks inside the window; the forward power of 0
        // is then what tells that nothing was computed.
        float phase;
        double forward;
        bool known;
        const char* what;
    } cases[] = {
        {25, 0, 1, true, "lower edge of |Z|"},
        {24.999, 0, 0, false, "just below 25 ohm"},
        {100, 0, 1, true, "upper edge of |Z|"},
        {100.001, 0, 0, false, "just above 100 ohm"},
        {50, 20, 1, true, "phase at +20 degrees"},
        {50, 20.001f, 0, false, "phase just above +20 degrees"},
        {50, -20, 1, true, "phase at -20 degrees"},
        {50, -20.001f, 0, false, "phase just below -20 degrees"},
        {25, -20, 1, true, "corner of the window"},
        {50, 20, 0, false, "the library found the phase just above 20 before rounding it to 20.0f"},
        {NAN, 0, 1, false, "no impedance"},
        {50, NAN, 1, false, "no phase"},
    };
    for (const auto& c : cases) {
        KVT2_Measurement m = fiftyOhm();
        // Resistance and reactance are left at 50 and 0, so the verdict can come only from the
        // fields set here. The NaN cases have a forward power of 1 and must still be refused,
        // although NaN is neither below nor above a limit.
        m.impedance = c.impedance;
        m.phase = c.phase;
        m.forwardPower = c.forward;
        // A quarter is exact in binary and differs from the forward power, so swapped columns
        // would be noticed.
        m.reflectedPower = c.forward / 4;
        EXPECT_EQ(c.known, MeasurementWriter::matchedPowersKnown(m)) << c.what;
        std::string csv = MeasurementWriter::csvLine(header(), m, "t");
        std::string json = MeasurementWriter::jsonLine(header(), m, "t");
        auto cells = fields(csv, ',');
        ASSERT_EQ(21u, cells.size()) << c.what;  // sixteen measured, five derived
        if (c.known) {
            // Counting from 0 in csvHeader(), cell 14 is forward_power_w and cell 15 is
            // reflected_power_w.
            EXPECT_EQ("1", cells[14]) << c.what;
            EXPECT_EQ("0.25", cells[15]) << c.what;
            EXPECT_NE(std::string::npos, json.find("\"forward_power_w\":1,\"reflected_power_w\":0.25,")) << c.what;
        } else {
            EXPECT_EQ("", cells[14]) << c.what;
            EXPECT_EQ("", cells[15]) << c.what;
            EXPECT_NE(std::string::npos, json.find("\"forward_power_w\":null,\"reflected_power_w\":null,")) << c.what;
        }
    }
}

TEST(MeasurementWriterTest, TimeCarriesTheGivenUtcOffset) {
    VCT_timestamp t{20261214, 221005, 123456};
    const struct {
        int minutes;
        const char* text;
    } cases[] = {
        {60, "2026-12-14T22:10:05.123456+01:00"},   {0, "2026-12-14T22:10:05.123456+00:00"},
        {-330, "2026-12-14T22:10:05.123456-05:30"}, {345, "2026-12-14T22:10:05.123456+05:45"},
        {-720, "2026-12-14T22:10:05.123456-12:00"}, {840, "2026-12-14T22:10:05.123456+14:00"},
    };
    // The sign belongs to the whole offset, not to the hours alone: -330 minutes is 5 hours 30
    // west, written -05:30, and 345 is 5 * 60 + 45, written +05:45.
    for (const auto& c : cases) EXPECT_EQ(c.text, MeasurementWriter::timeText(t, c.minutes));
    // Numbers lose their leading zeros: 30405 is 03:04:05 and 7 is .000007, so each part has to be
    // padded again.
    EXPECT_EQ("2026-01-02T03:04:05.000007+01:00", MeasurementWriter::timeText({20260102, 30405, 7}, 60));
}

#ifndef _WIN32
// Changes the process's time zone for one test and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied before setenv(), which may invalidate the pointer that getenv() returned.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C time functions take up the new TZ; the destructor needs the same call after
        // putting the old value back.
        tzset();
    }
    ~TimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from an empty one. Unset means the system's default zone, so it has to be
    // restored by removing the variable.
    bool had_ = false;
    std::string old_;
};

// In a POSIX TZ string the sign counts west of Greenwich, opposite to the offset in a time stamp:
// CET-1 gives +60 minutes, EST5 gives -300 and IST-5:30 gives +330. The M rules set the change to
// summer time, hence 120 and -240 in July.
TEST(MeasurementWriterTest, LocalOffsetFollowsTheComputersTimeZoneAndDaylightSaving) {
    const struct {
        const char* tz;
        VCT_timestamp t;
        int minutes;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", {20261214, 221005, 0}, 60},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {20260701, 120000, 0}, 120},
        {"EST5EDT,M3.2.0,M11.1.0", {20261214, 221005, 0}, -300},
        {"EST5EDT,M3.2.0,M11.1.0", {20260701, 120000, 0}, -240},
        {"IST-5:30", {20260701, 120000, 0}, 330},
        {"UTC0", {20260701, 120000, 0}, 0},
    };
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so the old zone is back before the next case saves it.
        TimeZone zone(c.tz);
        EXPECT_EQ(c.minutes, MeasurementWriter::localUtcOffsetMinutes(c.t)) << c.tz;
    }
    // the writer uses the computer's offset when none is given
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    MeasurementWriter::Options local;
    auto csv = lines(capture(MeasurementWriter::Format::Csv, {{header(), fiftyOhm()}}, false, local));
    ASSERT_EQ(2u, csv.size());
    EXPECT_EQ(0u, csv[1].find("2026-12-14T22:10:05.123456+01:00,")) << csv[1];
    // a time stamp that is no date still gets an offset (that of now)
    int now = MeasurementWriter::localUtcOffsetMinutes({0, 0, 0});
    // Two answers are right because the offset depends on the day the test runs: 60 in winter, 120
    // in summer.
    EXPECT_TRUE(now == 60 || now == 120) << now;
}
#endif

TEST(MeasurementWriterTest, PipedTableHasUnitsAndOneLinePerMeasurement) {
    // Differs from the first header in its time only. That is enough to start a new dataset line,
    // while the names and units are not repeated.
    KVT2_DatasetHeader later = header(2, 221006);
    std::string out =
        capture(MeasurementWriter::Format::Table,
                {{header(2), fiftyOhm()}, {header(2), inductive()}, {later, fiftyOhm()}, {later, inductive()}});
    EXPECT_EQ(std::string::npos, out.find('\x1b'));
    std::vector<std::string> expected = {kNames,       kUnits,        kDatasetLine,
                                         kFiftyOhmRow, kInductiveRow, "2026-12-14T22:10:06.123456+01:00  flags 0x6",
                                         kFiftyOhmRow, kInductiveRow};
    EXPECT_EQ(expected, lines(out));
}

TEST(MeasurementWriterTest, TableLinesFitTheWidthWhateverTheValues) {
    // Extremes for each column: ends of the 8-bit and 32-bit ranges, NaN, an infinity, and
    // magnitudes that no column can show in plain digits.
    KVT2_Measurement wild{};
    wild.fund = 255;
    wild.harmonic = 200;
    wild.imdOrder = -128;
    wild.state = 99;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the smallest int
    // cannot be written as one literal.
    wild.value = -2147483647 - 1;
    wild.voltage = -3e38f;
    wild.current = NAN;
    wild.phase = -179.999f;
    wild.impedance = 1e300;
    wild.resistance = -1e-300;
    wild.reactance = -123456789.0;
    wild.power = -INFINITY;
    wild.forwardPower = 1e20;
    wild.reflectedPower = -1e20;
    KVT2_Measurement edge = fiftyOhm();
    edge.forwardPower = 12345678.9;
    edge.reflectedPower = -0.0004;
    for (int width : {80, 72, 60, 40, 132}) {
        MeasurementWriter::Options o = fixedOffset();
        o.width = width;
        std::string out = capture(MeasurementWriter::Format::Table,
                                  {{header(), wild}, {header(), edge}, {header(), fiftyOhm()}}, false, o);
        auto ls = lines(out);
        ASSERT_EQ(6u, ls.size()) << width;
        for (const std::string& l : ls) {
            // At width 40 this reaches the dataset line too: kDatasetLine has 43 characters and
            // must come out shorter.
            EXPECT_LE(l.size(), size_t(width)) << width << ": " << l;
            for (char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "not plain ASCII: " << l;
        }
        // every table line but the dataset line has the same length
        EXPECT_EQ(ls[0].size(), ls[1].size());
        EXPECT_EQ(ls[0].size(), ls[3].size());
        EXPECT_EQ(ls[0].size(), ls[4].size());
        // what matters most stays: the product, |Z| and phase
        EXPECT_EQ(0u, ls[0].find("F nf IMD S")) << width;
        EXPECT_NE(std::string::npos, ls[0].find("|Z|")) << width;
        EXPECT_NE(std::string::npos, ls[0].find("phase")) << width;
    }
    // The frequency goes in before |Z| and the voltage goes on the end, so the position of a
    // column depends on the width of the table.
    MeasurementTable wide(132);
    EXPECT_EQ(
        "F nf IMD S   frequency     |Z|   phase    VSWR       R       X       P    Pfwd   Prefl"
        "        V",
        wide.nameLine());
    // VSWR stays after |Z| and phase: it is what someone matching a load watches
    MeasurementTable narrow(40);
    EXPECT_EQ("F nf IMD S     |Z|   phase    VSWR", narrow.nameLine());
    EXPECT_EQ("1 1f   0 1   50.00    0.00    1.00", narrow.row(fiftyOhm()));
}

TEST(MeasurementWriterTest, TableVswrAgainstItsReferenceImpedance) {
    // R = 0 and X = 50 reflect everything: |j50 - 50| / |j50 + 50| = 1, and (1 + 1) / (1 - 1) is
    // infinite.
    KVT2_Measurement lossless = fiftyOhm();
    lossless.resistance = 0;
    lossless.reactance = 50;
    // R = -10 gives |-60 / 40| = 1.5. A reflection above 1 would make the formula negative, 2.5 /
    // -0.5 = -5, so a dash is printed instead.
    KVT2_Measurement active = fiftyOhm();
    active.resistance = -10;
    const struct {
        const char* what;
        double z0;
        KVT2_Measurement m;
        const char* vswr;
    } cases[] = {
        {"50 ohm on 50 ohm", 50, fiftyOhm(), "   1.00"},
        {"50 ohm on 75 ohm", 75, fiftyOhm(), "   1.50"},
        {"the inductive load", 50, inductive(), "   3.23"},
        {"a lossless load: no finite VSWR", 50, lossless, "    inf"},
        {"negative resistance: no VSWR at all", 50, active, "      -"},
    };
    for (const auto& c : cases) {
        MeasurementTable table(40, c.z0);
        // Guards the offset used next. At width 40 the product takes 10 characters and each column
        // a space and 7 more, so the third column, VSWR, starts at 10 + 8 + 8 + 1 = 27.
        ASSERT_EQ("F nf IMD S     |Z|   phase    VSWR", table.nameLine());
        EXPECT_EQ(c.vswr, table.row(c.m).substr(27)) << c.what;
    }
}

TEST(MeasurementWriterTest, TableNumbersKeepTheirWidth) {
    const struct {
        double value;
        int width, decimals;
        const char* text;
    } cases[] = {
        {50, 7, 2, "  50.00"},
        {-179.99, 7, 2, "-179.99"},
        {1234.567, 7, 2, "1234.57"},
        {12345.678, 7, 2, "12345.7"},
        {1234567.8, 7, 2, "1234568"},
        {12345678.9, 7, 2, " 12.35M"},
        {-12345678.9, 7, 2, "-12.35M"},
        {-0.0004, 7, 3, "-400.0u"},
        {9.205528796e-05, 7, 3, " 92.06u"},
        {0, 7, 3, "  0.000"},
        {-0.0, 7, 2, "   0.00"},
        {-0.0006, 7, 3, " -0.001"},
        {NAN, 7, 2, "    nan"},
        {-INFINITY, 7, 2, "   -inf"},
        {13.56, 10, 6, " 13.560000"},
        // what no fixed form fits, in engineering units, never an exponent
        {1e20, 7, 2, "#######"},
        {-1e-300, 7, 3, "     -0"},
        {3.3e-9, 7, 3, " 3.300n"},
    };
    // Decimals are given up before the plain form is: 12345.678 would need 8 characters and
    // becomes 12345.7, while 12345678.9 has too many digits and becomes 12.35M. A small value that
    // would round to zero also changes form: -0.0004 becomes -400.0u, but -0.0006 still shows as
    // -0.001.
    for (const auto& c : cases) EXPECT_EQ(c.text, MeasurementTable::fit(c.value, c.width, c.decimals)) << c.value;
    const struct {
        double value;
        const char* text;
    } engineering[] = {
        {999.96, " 1.000k"}, {0.0009999, " 999.9u"}, {-1.5e12, "-1.500T"}, {1e-15, " 1.000f"}, {250, "  250.0"},
    };
    // The prefix is chosen after rounding to four digits: 999.96 rounds up to 1000 and so becomes
    // 1.000k, while 0.0009999 stays below the step as 999.9u.
    for (const auto& c : engineering) EXPECT_EQ(c.text, MeasurementTable::engineering(c.value, 7)) << c.value;
}

TEST(MeasurementWriterTest, RefreshingTableRedrawsInPlaceAsRowsAreAdded) {
    // dataset 1 holds two products, dataset 2 three: the redraw goes back over
    // the five lines it drew and draws six, with one header.
    KVT2_Measurement pulsed = fiftyOhm();
    pulsed.state = 2;
    // The second dataset arrives out of order, fundamental 2 first and state 2 before state 1; the
    // rows are expected sorted all the same.
    std::string out = capture(MeasurementWriter::Format::Table,
                              {{header(2), fiftyOhm()},
                               {header(2), inductive()},
                               {header(3, 221006), inductive()},
                               {header(3, 221006), pulsed},
                               {header(3, 221006), fiftyOhm()}},
                              true);
    // Each line is cleared before it is written, so a shorter text leaves no tail of the old one,
    // and the closing escape removes rows that are no longer needed.
    std::string first = std::string("\x1b[2K") + kDatasetLine + "\n\x1b[2K" + kNames + "\n\x1b[2K" + kUnits +
                        "\n\x1b[2K" + kFiftyOhmRow + "\n\x1b[2K" + kInductiveRow + "\n\x1b[J";
    std::string pulsedRow = kFiftyOhmRow;
    pulsedRow[9] = '2';
    // Five lines up are the dataset line, names, units and two rows of the first drawing.
    std::string second = std::string("\r\x1b[5A\x1b[2K") + "2026-12-14T22:10:06.123456+01:00  flags 0x6" + "\n\x1b[2K" +
                         kNames + "\n\x1b[2K" + kUnits + "\n\x1b[2K" + kFiftyOhmRow + "\n\x1b[2K" + pulsedRow +
                         "\n\x1b[2K" + kInductiveRow + "\n\x1b[J";
    // The exact text also fixes the number of drawings: one for each dataset, none for single
    // measurements, and no third one from end().
    EXPECT_EQ(first + second, out);
    std::vector<std::string> expected = {
        "2026-12-14T22:10:06.123456+01:00  flags 0x6", kNames, kUnits, kFiftyOhmRow, pulsedRow, kInductiveRow};
    EXPECT_EQ(expected, screen(out));
}

TEST(MeasurementWriterTest, RefreshingTableKeepsToTheScreenHeight) {
    // Five products, redrawn three times: what fits, a note of the rest, and a
    // free line for the cursor, so that no drawing scrolls and none stacks.
    std::vector<Entry> entries;
    // The three rounds repeat the same five products under equal headers, so the table must stay
    // at five rows and not grow to fifteen.
    for (int round = 0; round < 3; ++round)
        for (uint8_t state = 1; state <= 5; ++state) {
            KVT2_Measurement m = fiftyOhm();
            m.state = state;
            entries.push_back({header(5), m});
        }
    std::string state2 = kFiftyOhmRow;
    state2[9] = '2';
    const struct {
        // One line is kept for the cursor. Height 7 leaves six: three heading lines, two rows and
        // the note, which counts 5 - 2 = 3. Height 4 leaves three and gives up the units; height 2
        // leaves room for the note alone.
        int height;
        std::vector<std::string> screen;
    } cases[] = {
        {7, {kDatasetLine, kNames, kUnits, kFiftyOhmRow, state2, "(3 more rows)"}},
        {4, {kDatasetLine, kNames, "(5 more rows)"}},
        {2, {"(5 more rows)"}},
    };
    for (const auto& c : cases) {
        MeasurementWriter::Options o = fixedOffset();
        o.height = c.height;
        // The model has no height and does not scroll, so drawings that stack up would appear as
        // extra rows.
        EXPECT_EQ(c.screen, screen(capture(MeasurementWriter::Format::Table, entries, true, o))) << c.height;
    }
}

TEST(MeasurementWriterTest, RefreshingTableRedrawsAtMostAtItsRateAndOnceMoreAtTheEnd) {
    MeasurementWriter::Options o = fixedOffset();
    // An hour, which the test does not reach, so a second drawing can come only from end().
    o.refreshMs = 60 * 60 * 1000;
    std::vector<Entry> entries;
    for (uint32_t second = 0; second < 10; ++second) entries.push_back({header(1, 221000 + second), fiftyOhm()});
    std::string out = capture(MeasurementWriter::Format::Table, entries, true, o);
    size_t redraws = 0;
    // Counts the clear-below escape because it ends each drawing exactly once, whereas the
    // clear-line escape occurs on every line.
    for (size_t pos = 0; (pos = out.find("\x1b[J", pos)) != std::string::npos; ++pos) ++redraws;
    EXPECT_EQ(2u, redraws);  // the first dataset, then the last one at the end
    std::vector<std::string> expected = {"2026-12-14T22:10:09.123456+01:00  flags 0x6", kNames, kUnits, kFiftyOhmRow};
    // The last dataset, 221009, must be on the screen although it was held back when it was
    // written.
    EXPECT_EQ(expected, screen(out));
}

TEST(MeasurementWriterTest, FormatNames) {
    // Has no value until the first successful call sets it. After the refused name it is not read.
    MeasurementWriter::Format f;
    EXPECT_TRUE(MeasurementWriter::parseFormat("jsonl", f));
    EXPECT_EQ(MeasurementWriter::Format::Jsonl, f);
    EXPECT_TRUE(MeasurementWriter::parseFormat("csv", f));
    EXPECT_EQ(MeasurementWriter::Format::Csv, f);
    EXPECT_TRUE(MeasurementWriter::parseFormat("table", f));
    EXPECT_EQ(MeasurementWriter::Format::Table, f);
    EXPECT_FALSE(MeasurementWriter::parseFormat("xml", f));
}
