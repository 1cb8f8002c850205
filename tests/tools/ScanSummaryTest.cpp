// The per-product summary of a scan: statistics checked against a CSV whose
// contents were worked out by hand, and the table's layout.
#include "ScanSummary.h"

#include "VelkKVT2API.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

const char* const kHeader =
    "time,flags,fund,harmonic,imd,state,frequency_hz,voltage_v,current_a,phase_deg,"
    "impedance_ohm,resistance_ohm,reactance_ohm,power_w,forward_power_w,reflected_power_w";

// fund 1 state 1: |Z| 25/30/35, phase 0/10/20, power 1/2/3 and loads of
// VSWR 2 (25 Ω), 2 (100 Ω), 1 (50 Ω); fund 1 ×2 state 2: one lossless load
// (no VSWR) and one of 150 Ω (VSWR 3); then a row of an impossible product.
const char* const kRows =
    "2026-12-14T22:10:05.000000+01:00,0,1,1,0,1,13560000,1,0.04,0,25,25,0,1,,\n"
    "2026-12-14T22:10:05.100000+01:00,0,1,1,0,1,13560000,1,0.04,10,30,100,0,2,1.5,0.5\n"
    "2026-12-14T22:10:05.200000+01:00,0,1,1,0,1,13560000,1,0.04,20,35,50,0,3,,\n"
    "2026-12-14T22:10:05.000000+01:00,0,1,2,0,2,27120000,1,0.02,90,50,0,50,0,,\n"
    "2026-12-14T22:10:05.100000+01:00,0,1,2,0,2,27120000,1,0.02,0,150,150,0,,,\n"
    "2026-12-14T22:10:05.200000+01:00,0,9,1,0,1,13560000,1,0.04,0,50,50,0,1,,\n";

std::string csv(const std::string& header, const std::string& rows) {
    return header + "\n" + rows;
}

void expectStats(const ScanSummary::Stats& s, std::size_t n, double min, double mean, double max, double sd,
                 const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(n, s.count());
    EXPECT_NEAR(min, s.min(), 1e-9);
    EXPECT_NEAR(mean, s.mean(), 1e-9);
    EXPECT_NEAR(max, s.max(), 1e-9);
    if (std::isnan(sd))
        EXPECT_TRUE(std::isnan(s.stddev()));
    else
        EXPECT_NEAR(sd, s.stddev(), 1e-9);
}

// characters on screen: UTF-8 continuation bytes do not count
std::size_t screenWidth(const std::string& line) {
    std::size_t n = 0;
    for (unsigned char c : line)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

TEST(ScanSummaryTest, StatisticsPerProductFromAScanCsv) {
    std::istringstream in(csv(kHeader, kRows));
    ScanSummary s = ScanSummary::fromCsv(in);  // no vswr column: 50 Ω
    ASSERT_EQ(2u, s.products().size());
    EXPECT_EQ(1u, s.skippedRows());

    const ScanSummary::Product& f = s.products().at({1, 1, 0, 1});
    EXPECT_EQ(3u, f.measurements);
    expectStats(f.impedance, 3, 25, 30, 35, 5, "|Z|");
    expectStats(f.phase, 3, 0, 10, 20, 10, "phase");
    expectStats(f.power, 3, 1, 2, 3, 1, "power");
    expectStats(f.vswr, 3, 1, 5.0 / 3, 2, std::sqrt(1.0 / 3), "VSWR");
    EXPECT_EQ(0u, f.vswrUndefined);

    const ScanSummary::Product& h = s.products().at({1, 2, 0, 2});
    EXPECT_EQ(2u, h.measurements);
    expectStats(h.power, 1, 0, 0, 0, NAN, "power: the empty cell is left out");
    expectStats(h.vswr, 1, 3, 3, 3, NAN, "VSWR of the lossy load only");
    EXPECT_EQ(1u, h.vswrUndefined);
}

TEST(ScanSummaryTest, VswrOfTheFileUnlessAReferenceIsNamed) {
    // the derived columns after the sixteen; VSWR 4 and 6 do not follow from
    // R and X, so the numbers show which source was read
    std::istringstream in(csv(std::string(kHeader) + ",gamma_mag,gamma_deg,vswr,return_loss_db,mismatch_loss_db",
                              "2026-12-14T22:10:05.0+01:00,0,1,1,0,1,1,1,1,0,50,50,0,1,,,0,0,4,,0\n"
                              "2026-12-14T22:10:05.1+01:00,0,1,1,0,1,1,1,1,0,50,50,0,1,,,0,0,6,,0\n"
                              "2026-12-14T22:10:05.2+01:00,0,1,1,0,1,1,1,1,0,50,0,50,1,,,1,90,,0,"
                              "\n"));
    const std::string text = in.str();
    ScanSummary s = ScanSummary::fromCsv(in);
    const ScanSummary::Product& f = s.products().at({1, 1, 0, 1});
    expectStats(f.vswr, 2, 4, 5, 6, std::sqrt(2.0), "VSWR from the column");
    EXPECT_EQ(1u, f.vswrUndefined);
    // a named reference: from R and X (50 Ω on 50 Ω twice, the lossless one undefined)
    std::istringstream again(text);
    ScanSummary named = ScanSummary::fromCsv(again, 50.0);
    const ScanSummary::Product& g = named.products().at({1, 1, 0, 1});
    expectStats(g.vswr, 2, 1, 1, 1, 0, "VSWR from R and X");
    EXPECT_EQ(1u, g.vswrUndefined);
}

TEST(ScanSummaryTest, VswrAgainstTheGivenReference) {
    std::istringstream in(csv(kHeader, "t,0,1,1,0,1,1,1,1,0,50,50,0,1,,\n"));
    ScanSummary s = ScanSummary::fromCsv(in, 75.0);  // 50 Ω on a 75-Ω line: VSWR 1.5
    expectStats(s.products().at({1, 1, 0, 1}).vswr, 1, 1.5, 1.5, 1.5, NAN, "VSWR");
}

TEST(ScanSummaryTest, RefusesAFileThatIsNotAScan) {
    for (const char* text : {"", "a,b,c\n1,2,3\n", "time,fund,harmonic,imd,state,phase_deg,impedance_ohm\n"}) {
        std::istringstream in(text);
        EXPECT_THROW(ScanSummary::fromCsv(in, 50.0), std::runtime_error) << text;
    }
}

TEST(ScanSummaryTest, ShortAndGarbledRowsAreSkippedNotRead) {
    std::istringstream in(csv(kHeader,
                              "t,0,1,1,0,1\n"                                         // too short
                              "t,0,x,1,0,1,1,1,1,0,50,50,0,1,,\n"                     // fund not a number
                              "t,0,1,1,0,99999999999999999999,1,1,1,0,50,50,0,1,,\n"  // state
                              "t,0,1,1,0,1,1,1,1,0,5x,50,0,1,,\n"));                  // |Z| unreadable
    ScanSummary s = ScanSummary::fromCsv(in, 50.0);
    EXPECT_EQ(3u, s.skippedRows());
    ASSERT_EQ(1u, s.products().size());
    EXPECT_EQ(0u, s.products().at({1, 1, 0, 1}).impedance.count());
}

TEST(ScanSummaryTest, AnyRowIsReadOrSkippedNeverTrusted) {
    // rows cut from pieces that break number readers: every row is either
    // counted under a product in range or skipped, and no value is infinite
    const char* const pieces[] = {"",
                                  "1",
                                  "-1",
                                  "3",
                                  "4",
                                  "nan",
                                  "inf",
                                  "-inf",
                                  "1e999",
                                  "0x10",
                                  "+2",
                                  " 1",
                                  "1.5",
                                  "\"",
                                  "\r",
                                  "ÿ",
                                  "99999999999999999999",
                                  "2026-12-14T22:10:05.0+01:00"};
    std::mt19937 random(7);
    std::string body;
    const int kRowsMade = 3000;
    for (int i = 0; i < kRowsMade; ++i) {
        const int cells = static_cast<int>(random() % 20);
        for (int c = 0; c < cells; ++c) body += (c ? "," : "") + std::string(pieces[random() % std::size(pieces)]);
        body += "\n";
    }
    std::istringstream in(csv(kHeader, body));
    ScanSummary s = ScanSummary::fromCsv(in);
    std::size_t counted = 0;
    for (const auto& [key, p] : s.products()) {
        EXPECT_TRUE(key.fund >= 1 && key.fund <= 3 && key.harmonic >= 1 && key.harmonic <= 5 && key.imd >= -3 &&
                    key.imd <= 3 && key.state >= 1 && key.state <= 4);
        counted += p.measurements;
        for (const ScanSummary::Stats* st : {&p.impedance, &p.phase, &p.power, &p.vswr})
            if (st->count()) {
                EXPECT_TRUE(std::isfinite(st->max() - st->min()));
            }
    }
    // empty lines are neither
    std::size_t blank = 0;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) blank += line.empty() || line == "\r";
    EXPECT_EQ(kRowsMade - blank, counted + s.skippedRows());
    EXPECT_GT(s.skippedRows(), 0u);
    EXPECT_GT(counted, 0u);
}

TEST(ScanSummaryTest, WelfordKeepsTheSpreadOfValuesFarFromZero) {
    // 4, 7, 13, 16 have the sample variance 30; a sum of squares around 1e9
    // would lose it
    ScanSummary::Stats s;
    for (double v : {4.0, 7.0, 13.0, 16.0}) s.add(1e9 + v);
    s.add(NAN);
    s.add(INFINITY);
    EXPECT_EQ(4u, s.count());
    EXPECT_NEAR(1e9 + 10, s.mean(), 1e-6);
    EXPECT_NEAR(std::sqrt(30.0), s.stddev(), 1e-6);
    ScanSummary::Stats empty;
    EXPECT_TRUE(std::isnan(empty.min()) && std::isnan(empty.mean()) && std::isnan(empty.stddev()));
}

TEST(ScanSummaryTest, MeasurementsOfAScanCountUnderTheirProduct) {
    ScanSummary s(50);
    KVT2_Measurement m{};
    m.fund = 2, m.harmonic = 1, m.imdOrder = -1, m.state = 3;
    m.impedance = 25, m.resistance = 25, m.reactance = 0, m.phase = 0, m.power = 4;
    s.add(m);
    m.impedance = 100, m.resistance = 100;
    s.add(m);
    const ScanSummary::Product& p = s.products().at({2, 1, -1, 3});
    expectStats(p.vswr, 2, 2, 2, 2, 0, "VSWR");
    expectStats(p.impedance, 2, 25, 62.5, 100, std::sqrt(2 * 37.5 * 37.5), "|Z|");
}

TEST(ScanSummaryTest, TableNamesEachProductAndFitsEightyColumns) {
    std::istringstream in(csv(kHeader, kRows));
    std::string text = ScanSummary::fromCsv(in, 50.0).format();
    EXPECT_NE(std::string::npos, text.find("fund 1 state 1: 3 measurements\n")) << text;
    EXPECT_NE(std::string::npos, text.find("fund 1 ×2 state 2: 2 measurements\n")) << text;
    EXPECT_NE(std::string::npos, text.find("VSWR undefined for 1 ")) << text;
    EXPECT_NE(std::string::npos, text.find("1 unreadable rows skipped (the first on line 7)\n")) << text;
    // the VSWR row of fund 1: n, min, mean, max, std dev
    EXPECT_NE(std::string::npos, text.find("  VSWR            3           1      1.6667           2     0.57735\n"))
        << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(screenWidth(line), 80u) << line;
    EXPECT_EQ("no measurements\n", ScanSummary(50).format().substr(0, 16));
}
