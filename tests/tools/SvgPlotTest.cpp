// kvt2 plot: reading a saved scan CSV and drawing its chart.
#include "SvgPlot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Column order that the rows in these tests follow: sixteen cells, with the product's fund,
// harmonic, imd and state in the third to sixth. The text ends in a newline, so rows are appended
// to it directly.
const char* kHeader =
    "time,flags,fund,harmonic,imd,state,frequency_hz,voltage_v,current_a,phase_deg,impedance_ohm,"
    "resistance_ohm,reactance_ohm,power_w,forward_power_w,reflected_power_w\n";

// Attribute `name` of the first element of `tag` in `svg` from `from` on.
double attr(const std::string& element, const std::string& name) {
    std::smatch m;
    // The word boundary keeps "x" from matching inside "cx", and the =" after the name keeps it
    // from matching "x1". An attribute that is absent or not a plain number gives NaN, which the
    // legend test uses to tell a text from a line.
    if (!std::regex_search(element, m, std::regex("\\b" + name + "=\"([-0-9.]+)\""))) return NAN;
    return std::atof(m[1].str().c_str());
}

// The panel group with id `id` (the three panels are impedance, phase, power).
std::string panel(const std::string& svg, const std::string& id) {
    size_t b = svg.find("<g class=\"panel\" id=\"" + id + "\"");
    if (b == std::string::npos) return {};
    // The group ends at the first closing tag that starts a line, so groups nested in a panel must
    // close in mid-line or the panel is cut short. An id that is not found gives an empty string,
    // which callers check before looking for ticks.
    return svg.substr(b, svg.find("\n</g>", b) - b);
}

std::vector<std::string> elements(const std::string& svg, const std::string& pattern) {
    std::vector<std::string> out;
    // The regex needs a name of its own: std::sregex_iterator keeps a pointer to it, so it must
    // outlive the loop.
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

// tick label text -> coordinate (y for ytick, x for xtick)
std::map<std::string, double> tickPositions(const std::string& svg, const std::string& cls, const char* axis) {
    std::map<std::string, double> out;
    // Labels are the keys, so where one label text occurs twice the later position wins. That is
    // why y ticks are looked up within one panel: "0" can stand on several y axes.
    for (const auto& e : elements(svg, "<text class=\"" + cls + "\"[^>]*>[^<]*</text>")) {
        // From <text class="ytick" y="120">50</text> this leaves 50</text>, and the next line cuts
        // it to 50.
        std::string label = e.substr(e.find('>') + 1);
        label = label.substr(0, label.find('<'));
        out[label] = attr(e, axis);
    }
    return out;
}

// The points of a series: one run per polyline of its group, "x,y x,y ...".
std::vector<std::vector<std::pair<double, double>>> pathRuns(const std::string& svg, const std::string& series) {
    std::vector<std::vector<std::pair<double, double>>> runs;
    // A plain search, not a regex, so the bars in "|Z|" need no escaping. The first group of that
    // name is the one read, and a missing series gives no runs.
    size_t b = svg.find("<g class=\"series\" data-series=\"" + series + "\"");
    if (b == std::string::npos) return runs;
    // Ends at the first closing tag, so a series group must hold its polylines directly, with no
    // group inside it.
    const std::string group = svg.substr(b, svg.find("</g>", b) - b);
    const std::regex point("([-0-9.]+),([-0-9.]+)");
    for (const auto& line : elements(group, "<polyline points=\"[^\"]*\"")) {
        // The run is added before its points are read, so a polyline without points would still
        // count as a run.
        runs.emplace_back();
        for (auto it = std::sregex_iterator(line.begin(), line.end(), point); it != std::sregex_iterator(); ++it)
            runs.back().emplace_back(std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()));
    }
    return runs;
}

SvgPlot::Sample sample(double t, double z, double phase, double fwd, double refl) {
    SvgPlot::Sample s;
    s.t = t, s.impedance = z, s.phase = phase, s.forward = fwd, s.reflected = refl;
    // Net power is worked out here once: a test that later sets forward to NaN leaves power as it
    // was. A NaN given as an argument does carry over into it.
    s.power = fwd - refl;
    return s;
}

}  // namespace

TEST(SvgPlotTest, ReadsTheChosenProductOfTheScanRecord) {
    // Rows one, three and four are fundamental 1, harmonic 2. The second is harmonic 1 at the same
    // time as the first and must not appear among the samples.
    std::string csv = std::string(kHeader) +
                      "2026-12-14T22:10:05.000000+01:00,0,1,2,0,1,27120000,5,0.1,5,50,49,4,2,2,0\n"
                      "2026-12-14T22:10:05.000000+01:00,0,1,1,0,1,13560000,5,0.1,0,10,10,0,1,1,0\n"
                      "2026-12-14T22:10:06.500000+01:00,0,1,2,0,1,27120000,5,0.1,-3,100,99,-5,1,1.125,0.125\n"
                      "2026-12-14T22:10:07.000000+01:00,0,1,2,0,1,27120000,5,0.1,-3,300,99,-5,0.5,,\n";
    auto s = SvgPlot::fromCsv(csv, 1, 2, 0, 1);
    ASSERT_EQ(3u, s.size());
    EXPECT_DOUBLE_EQ(0.0, s[0].t);
    // Time counts in seconds from the first row of the product: 22:10:06.5 less 22:10:05 is 1.5.
    EXPECT_NEAR(1.5, s[1].t, 1e-9);
    EXPECT_NEAR(2.0, s[2].t, 1e-9);
    EXPECT_DOUBLE_EQ(27120000.0, s[1].frequency);
    EXPECT_DOUBLE_EQ(100.0, s[1].impedance);
    EXPECT_DOUBLE_EQ(-3.0, s[1].phase);
    EXPECT_DOUBLE_EQ(1.0, s[1].power);
    EXPECT_DOUBLE_EQ(1.125, s[1].forward);
    EXPECT_DOUBLE_EQ(0.125, s[1].reflected);
    EXPECT_EQ(2, s[1].harmonic);
    // The clock is the time of day as written, not UTC: 22:10:06.5 is 79806.5 s after midnight,
    // although the +01:00 offset makes it 21:10:06.5 in UTC.
    EXPECT_NEAR((22 * 60 + 10) * 60 + 6.5, s[1].clock, 1e-6);
    // empty power cells (load outside the matching window) are missing, not zero
    EXPECT_TRUE(std::isnan(s[2].forward));
    EXPECT_TRUE(std::isnan(s[2].reflected));
    // Net power has its own column, so it still reads when the forward and reflected cells are
    // empty.
    EXPECT_DOUBLE_EQ(0.5, s[2].power);
}

TEST(SvgPlotTest, TimeAcrossMidnightAndOffsetsIsContinuous) {
    // the same instant written with two offsets, then a row after midnight
    std::string csv = std::string(kHeader) +
                      "2026-12-31T23:59:59.500000+01:00,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0\n"
                      "2026-12-31T22:59:59.750000Z,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0\n"
                      "2027-01-01T00:00:00.250000+01:00,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0\n";
    auto s = SvgPlot::fromCsv(csv, 1, 1, 0, 1);
    ASSERT_EQ(3u, s.size());
    // 22:59:59.75Z is 23:59:59.75 at +01:00, a quarter of a second after the first row. Ignoring
    // the offset would put it almost an hour earlier.
    EXPECT_NEAR(0.25, s[1].t, 1e-6);
    EXPECT_NEAR(0.75, s[2].t, 1e-6);
}

TEST(SvgPlotTest, StillReadsFilesWithTheEarlierHeader) {
    // This header has no flags or frequency column and no units in its names, and its times carry
    // no offset. Columns must be found by name: impedance is the ninth cell here but the eleventh
    // under kHeader.
    std::string csv =
        "time,fund,harmonic,imd,state,voltage,current,phase,impedance,resistance,reactance,power,"
        "forward_power,reflected_power\n"
        "2021-04-20T13:05:09.000000,1,1,0,1,10,0.2,5,50,49,4,2,2,0\n"
        "2021-04-20T13:05:10.500000,1,1,0,1,10,0.1,-3,100,99,-5,1,1.125,0.125\n";
    auto s = SvgPlot::fromCsv(csv, 1, 1, 0, 1);
    ASSERT_EQ(2u, s.size());
    EXPECT_NEAR(1.5, s[1].t, 1e-9);
    EXPECT_DOUBLE_EQ(100.0, s[1].impedance);
    EXPECT_DOUBLE_EQ(0.125, s[1].reflected);
    // A column the file lacks reads as NaN rather than 0, and the subtitle then leaves the
    // frequencies out.
    EXPECT_TRUE(std::isnan(s[1].frequency));
}

TEST(SvgPlotTest, RefusesAFileThatIsNotAScanAndNamesTheHeader) {
    // The three inputs are a header of other names, no header at all, and one that begins
    // correctly but lacks the measured columns.
    for (const char* bad : {"a,b,c\n1,2,3\n", "", "time,fund,harmonic\n"}) {
        try {
            SvgPlot::fromCsv(bad, 1, 1, 0, 1);
            // Reached only when nothing was thrown. ADD_FAILURE records the failure and goes on,
            // so the remaining inputs are still tried.
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("time,")) << e.what();
        }
    }
}

TEST(SvgPlotTest, MalformedRowsAreSkippedNotFatal) {
    // One good row follows four bad ones: a lone word, month 13, empty cells, and a row that stops
    // after the state. The count of 1 also shows that reading goes on past them.
    std::string csv = std::string(kHeader) +
                      "garbage\n"
                      "2026-13-14T22:10:05.0+01:00,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0\n"
                      ",,,,,,,,,,,,,,,\n"
                      "2026-12-14T22:10:05.0+01:00,0,1,1,0,1\n"
                      "2026-12-14T22:10:05.0+01:00,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0\n";
    EXPECT_EQ(1u, SvgPlot::fromCsv(csv, 1, 1, 0, 1).size());
}

TEST(SvgPlotTest, TicksAreRoundAndEncloseTheRange) {
    const struct {
        double lo, hi;
        int maxCount;
        std::vector<double> expected;
    } cases[] = {
        {0, 1, 6, {0, 0.2, 0.4, 0.6, 0.8, 1}},                      // 0.2 steps fit six ticks
        {0, 1, 5, {0, 0.5, 1}},                                     // 0.25 is no round step
        {42.3, 57.9, 6, {40, 45, 50, 55, 60}},                      // ends on the enclosing ticks
        {-3.2, 2.1, 6, {-4, -2, 0, 2, 4}},                          // through zero
        {49.88, 50.18, 7, {49.8, 49.9, 50, 50.1, 50.2}},            // 0.05 steps would need 8
        {0, 102, 7, {0, 20, 40, 60, 80, 100, 120}},                 // power from zero
        {0, 0.33, 10, {0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35}},  // short scan in seconds
        {50, 50, 6, {46, 48, 50, 52, 54}},                          // flat line: 5 % around it
        {0, 0, 6, {-1, -0.5, 0, 0.5, 1}},                           // flat zero
        {1200, 98000, 6, {0, 20000, 40000, 60000, 80000, 100000}},
    };
    // Steps are 1, 2 or 5 times a power of ten, the smallest whose ticks enclose the range within
    // maxCount. For 42.3 to 57.9 a step of 2 needs nine ticks (42 to 58), so 5 is taken and gives
    // five. A flat 50 is widened by 2.5 each way to 47.5 to 52.5, where a step of 1 needs seven
    // ticks and 2 gives 46 to 54.
    for (const auto& c : cases) {
        auto t = SvgPlot::ticks(c.lo, c.hi, c.maxCount);
        // Must stop the test on a mismatch, because the loop below indexes expected by the length
        // of t.
        ASSERT_EQ(c.expected.size(), t.size()) << c.lo << ".." << c.hi;
        for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(c.expected[i], t[i], 1e-9) << c.lo << ".." << c.hi;
    }
    EXPECT_TRUE(SvgPlot::ticks(NAN, 1, 6).empty());
}

TEST(SvgPlotTest, ExtremeValuesEndWithoutHangingOrBreakingTheDocument) {
    // a denormal range once made the step 0 and the search for a round step endless
    const double extremes[][2] = {{0, 5e-324}, {-1e308, 1e308}, {1e300, 1e300}, {-0.0, 0.0}};
    // The span of -1e308 to 1e308 is itself beyond a double and becomes infinite. An empty list of
    // ticks is accepted here; what counts is that the call returns, keeps to the limit and gives
    // finite values.
    for (const auto& e : extremes) {
        auto t = SvgPlot::ticks(e[0], e[1], 6);
        EXPECT_LE(t.size(), 6u) << e[0] << ".." << e[1];
        for (double v : t) EXPECT_TRUE(std::isfinite(v));
    }
    const double values[] = {5e-324, 1e308, -1e308, INFINITY, NAN, 0};
    std::vector<SvgPlot::Sample> samples;
    for (double v : values) {
        auto s = sample(samples.size(), v, v, v, v);
        s.clock = v;
        samples.push_back(s);
    }
    samples.push_back(sample(1e300, 50, 0, 1, 0));  // a time no scan reaches is left out
    std::string svg = SvgPlot::render(samples, "extremes");
    EXPECT_NE(std::string::npos, svg.find("</svg>"));
    // This searches the whole document, labels included, so the title passed to render must not
    // contain "nan" or "inf" either.
    EXPECT_EQ(std::string::npos, svg.find("nan"));
    EXPECT_EQ(std::string::npos, svg.find("inf"));
}

TEST(SvgPlotTest, SubtitleNamesFundamentalHarmonicAndState) {
    const struct {
        int fund, harmonic, imd, state;
        double frequency;
        const char* expected;
    } cases[] = {
        {1, 2, 0, 1, 27.12e6, "fundamental 1 at 13.56 MHz, harmonic 2 (27.12 MHz), state 1"},
        {1, 1, 0, 1, 13.56e6, "fundamental 1 at 13.56 MHz, state 1"},
        {2, 3, 0, 4, 1.2e6, "fundamental 2 at 400 kHz, harmonic 3 (1.2 MHz), state 4"},
        {1, 1, -1, 1, 11.56e6, "fundamental 1, intermodulation order -1 (11.56 MHz), state 1"},
        {3, 2, 0, 2, NAN, "fundamental 3, harmonic 2, state 2"},  // a file without frequencies
    };
    // The sample's frequency is that of the measured product, so the fundamental is found by
    // dividing by the harmonic: 1.2 MHz / 3 = 400 kHz. For an intermodulation product that
    // division does not hold, and the fundamental is named without a frequency.
    for (const auto& c : cases) {
        SvgPlot::Sample s;
        s.fund = c.fund, s.harmonic = c.harmonic, s.imd = c.imd, s.state = c.state;
        s.frequency = c.frequency;
        EXPECT_EQ(c.expected, SvgPlot::subtitle(s));
    }
    EXPECT_EQ("2.45 GHz", SvgPlot::frequencyText(2.45e9));
    EXPECT_EQ("500 Hz", SvgPlot::frequencyText(500));
}

TEST(SvgPlotTest, ChartCarriesTitleAndSubtitleEscaped) {
    std::string csv = std::string(kHeader) +
                      "2026-12-14T22:10:05.0+01:00,0,1,2,0,1,27120000,1,1,0,50,50,0,1,1,0\n"
                      "2026-12-14T22:10:06.0+01:00,0,1,2,0,1,27120000,1,1,0,51,50,0,1,1,0\n";
    std::string svg = SvgPlot::render(SvgPlot::fromCsv(csv, 1, 2, 0, 1), "KVT2 scan of <A&B>\x01");
    EXPECT_EQ(0u, svg.find("<svg "));
    EXPECT_NE(std::string::npos, svg.find("</svg>"));
    // The closing tag follows the escaped title at once, so the control character must vanish
    // without leaving a substitute.
    EXPECT_NE(std::string::npos, svg.find(">KVT2 scan of &lt;A&amp;B&gt;</text>"));
    EXPECT_EQ(std::string::npos, svg.find("<A&B>"));
    EXPECT_EQ(std::string::npos, svg.find('\x01'));
    EXPECT_NE(std::string::npos, svg.find(">fundamental 1 at 13.56 MHz, harmonic 2 (27.12 MHz), state 1</text>"));
}

TEST(SvgPlotTest, EverySeriesIsDrawnAndPointsLieWhereTheirValuesSay) {
    // |Z| 40, 50, 60 at 0, 4, 8 s: the point at 4 s sits on the "50" grid line
    // and above the "4" time tick
    std::vector<SvgPlot::Sample> samples{sample(0, 40, -10, 60, 40), sample(4, 50, 0, 80, 20),
                                         sample(8, 60, 10, 100, 0)};
    std::string svg = SvgPlot::render(samples, "t");
    EXPECT_EQ(5u, elements(svg, "<g class=\"series\"").size());  // |Z|, phase, 3 powers

    const auto xTicks = tickPositions(svg, "xtick", "x");
    ASSERT_TRUE(xTicks.count("0") && xTicks.count("4") && xTicks.count("8"));
    const struct {
        const char* panelId;
        const char* series;
        const char* midLabel;   // the tick of the value at 4 s
        const char* lastLabel;  // the tick of the value at 8 s
    } cases[] = {
        {"impedance", "|Z|", "50", "60"},  {"phase", "phase", "0", "10"}, {"power", "forward", "80", "100"},
        {"power", "reflected", "20", "0"}, {"power", "net", "60", "100"},
    };
    // The values are chosen to fall on round ticks, net power too: 80 - 20 = 60 at 4 s and 100 - 0
    // = 100 at 8 s.
    for (const auto& c : cases) {
        const std::string p = panel(svg, c.panelId);
        ASSERT_FALSE(p.empty()) << c.panelId;
        const auto yTicks = tickPositions(p, "ytick", "y");
        // Checked first because at() throws on a label that is not there.
        ASSERT_TRUE(yTicks.count(c.midLabel) && yTicks.count(c.lastLabel)) << c.series;
        auto runs = pathRuns(p, c.series);
        ASSERT_EQ(1u, runs.size()) << c.series;
        ASSERT_EQ(3u, runs[0].size()) << c.series;
        EXPECT_NEAR(xTicks.at("0"), runs[0][0].first, 0.01) << c.series;
        EXPECT_NEAR(xTicks.at("4"), runs[0][1].first, 0.01) << c.series;
        // The label's y attribute is compared with the curve directly, so a tick label must carry
        // the exact y of its value; centring the text by shifting y would fail here.
        EXPECT_NEAR(yTicks.at(c.midLabel), runs[0][1].second, 0.01) << c.series;
        EXPECT_NEAR(xTicks.at("8"), runs[0][2].first, 0.01) << c.series;
        EXPECT_NEAR(yTicks.at(c.lastLabel), runs[0][2].second, 0.01) << c.series;
    }
}

TEST(SvgPlotTest, AMissingValueSplitsTheCurveInsteadOfDroppingToZero) {
    std::vector<SvgPlot::Sample> samples;
    // Forward runs from 100 to 106. With samples 2, 4 and 5 missing, the runs are {0, 1}, {3} and
    // {6}.
    for (int i = 0; i < 7; ++i) samples.push_back(sample(i, 50, 0, 100 + i, 1));
    samples[2].forward = NAN;                       // one gap
    samples[4].forward = samples[5].forward = NAN;  // a lone point (3) between gaps
    std::string svg = SvgPlot::render(samples, "gaps");
    const std::string p = panel(svg, "power");
    auto runs = pathRuns(p, "forward");
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(2u, runs[0].size());
    // the lone point (3) still shows, as a zero-length line with round ends
    ASSERT_EQ(2u, runs[1].size());
    EXPECT_EQ(runs[1][0], runs[1][1]);
    EXPECT_EQ(2u, runs[2].size());  // the last sample stands alone too
    // no point of the forward curve was put at the zero line
    const auto yTicks = tickPositions(p, "ytick", "y");
    ASSERT_TRUE(yTicks.count("0"));
    // SVG's y grows downwards, so a point above the zero line has the smaller y.
    for (const auto& run : runs)
        for (const auto& pt : run) EXPECT_LT(pt.second, yTicks.at("0") - 1);
    // reflected power has no gap
    EXPECT_EQ(1u, pathRuns(p, "reflected").size());
    EXPECT_NE(std::string::npos, p.find("class=\"note\""));
}

TEST(SvgPlotTest, LegendsSitOutsideEveryPlotArea) {
    std::vector<SvgPlot::Sample> samples{sample(0, 40, -10, 100, 10), sample(1, 50, 0, 110, 5)};
    std::string svg = SvgPlot::render(samples, "legends");
    auto areas = elements(svg, "<rect class=\"plot-area\"[^>]*>");
    ASSERT_EQ(3u, areas.size());
    // The dot does not match a line break, so a legend group has to be written on one line to be
    // found. The lazy match ends it at its first closing tag.
    auto legends = elements(svg, "<g class=\"legend\">.*?</g>");
    ASSERT_EQ(5u, legends.size());
    for (const auto& l : legends) {
        for (const auto& item : elements(l, "<(line|text)[^>]*>")) {
            // Texts have x and y, lines have x1 and y1. The points tested are a text's anchor and
            // a line's start, and a point on the border of a plot area counts as inside.
            double x = std::isnan(attr(item, "x")) ? attr(item, "x1") : attr(item, "x");
            double y = std::isnan(attr(item, "y")) ? attr(item, "y1") : attr(item, "y");
            ASSERT_FALSE(std::isnan(x) || std::isnan(y)) << item;
            for (const auto& a : areas) {
                bool inside = x >= attr(a, "x") && x <= attr(a, "x") + attr(a, "width") && y >= attr(a, "y") &&
                              y <= attr(a, "y") + attr(a, "height");
                EXPECT_FALSE(inside) << item << " inside " << a;
            }
        }
    }
}

TEST(SvgPlotTest, LongScansTickOnTheClock) {
    std::vector<SvgPlot::Sample> samples;
    for (int i = 0; i <= 60; ++i) {
        auto s = sample(i * 60.0, 50, 0, 100, 1);
        // The clock starts at 78433 s, so 22:00 (79200 s) comes 767 s into the scan and 22:30 at
        // 2567 s, neither of them on a sample.
        s.clock = (21 * 60 + 47) * 60.0 + 13 + s.t;  // 21:47:13 onwards, one hour
        samples.push_back(s);
    }
    std::string svg = SvgPlot::render(samples, "long");
    auto xTicks = tickPositions(svg, "xtick", "x");
    EXPECT_TRUE(xTicks.count("22:00") && xTicks.count("22:30")) << svg;
    EXPECT_FALSE(xTicks.count("21:47"));  // ticks fall on round clock times only
    EXPECT_NE(std::string::npos, svg.find("time of day"));
}

TEST(SvgPlotTest, EmptyScanStillGivesAValidDocument) {
    std::string svg = SvgPlot::render({}, "nothing");
    EXPECT_NE(std::string::npos, svg.find("no samples"));
    EXPECT_NE(std::string::npos, svg.find("</svg>"));
}

TEST(SvgPlotTest, APauseInTheDataBreaksTheCurveButJitterDoesNot) {
    const struct {
        const char* what;
        std::vector<double> times;
        size_t runs;
    } cases[] = {
        {"even 20 ms spacing", {0, 0.02, 0.04, 0.06, 0.08, 0.10}, 1},
        {"a late dataset (0.3 s) is jitter, not a gap", {0, 0.02, 0.04, 0.34, 0.36, 0.38}, 1},
        {"a 10 s outage of a reconnecting log", {0, 0.02, 0.04, 10.04, 10.06, 10.08}, 2},
        {"two outages", {0, 0.02, 5.02, 5.04, 12.0, 12.02}, 3},
        {"a slow scan: 2 s spacing is its rhythm", {0, 2, 4, 6, 8, 10}, 1},
        {"a slow scan with an outage", {0, 2, 4, 60, 62, 64}, 2},
    };
    // Spacings of 0.3 s and 2 s must stay joined, while those of 5 s and more must split. With two
    // outages the mean spacing is about 2.4 s though the usual one is 0.02 s, so a limit set as a
    // multiple of the mean could miss the 5 s pause.
    for (const auto& c : cases) {
        std::vector<SvgPlot::Sample> samples;
        for (double t : c.times) samples.push_back(sample(t, 50, 0, 2, 0.1));
        const std::string svg = SvgPlot::render(samples, "gaps");
        // Two series from different panels are checked, since a pause in time has to break both at
        // the same places.
        EXPECT_EQ(c.runs, pathRuns(svg, "|Z|").size()) << c.what;
        EXPECT_EQ(c.runs, pathRuns(svg, "forward").size()) << c.what;
    }
}

// A cell is a number only when all of it is one, and a time only with a real
// offset: "5x" was drawn as 5 and "1abc" taken for fundamental 1, values no
// measurement has were drawn, and a time with garbage after it or an hour of
// -1 was placed on the axis.
TEST(SvgPlotTest, CellsThatAreNoValueAreGapsNotNumbers) {
    const std::string t = "2026-12-14T22:10:05.0+01:00";
    const struct {
        std::string row;
        const char* what;
        bool drawn;
    } cases[] = {
        {t + ",0,1,1,0,1,1,1,1,0,5x,50,0,1,1,0", "|Z| with a unit glued on", true},
        {t + ",0,1,1,0,1,1,1,1,0,inf,50,0,1,1,0", "|Z| infinite", true},
        {t + ",0,1,1,0,1,1,1,1,0,1e200,50,0,1,1,0", "|Z| far beyond any load", true},
        {t + ",0,1,1,0,1,1,1,1,0,1e999,50,0,1,1,0", "|Z| beyond a double", true},
        {t + ",0,1abc,1,0,1,1,1,1,0,50,50,0,1,1,0", "fundamental with garbage", false},
        {"2026-12-14T22:10:05.0junk,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0", "time with garbage after it", false},
        {"2026-12-14T22:10:05.0+99:99,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0", "offset of 99 hours", false},
        {"2026-12-14T-1:10:05.0Z,0,1,1,0,1,1,1,1,0,50,50,0,1,1,0", "hour -1", false},
        {std::string("2026-12-14T22:10:05.0Z\0x", 24) + ",0,1,1,0,1,1,1,1,0,50,50,0,1,1,0", "NUL in the time", false},
    };
    // A bad measured value keeps its row and turns into NaN; a bad time or product number drops
    // the row. The NUL case gives its length, 24, because a string built from the bare literal
    // would end at the NUL and hold a valid time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = SvgPlot::fromCsv(std::string(kHeader) + c.row + "\n", 1, 1, 0, 1);
        // Fundamental 1 is the one asked for, so "1abc" read as 1 would show up here as a sample.
        ASSERT_EQ(c.drawn ? 1u : 0u, s.size());
        if (c.drawn) {
            EXPECT_TRUE(std::isnan(s[0].impedance)) << s[0].impedance;
            EXPECT_DOUBLE_EQ(1.0, s[0].power);  // the cells around it still read
        }
    }
}

TEST(SvgPlotTest, RefusalNamesTheHeaderLine) {
    try {
        SvgPlot::fromCsv("a,b,c\n1,2,3\n", 1, 1, 0, 1);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the very start, so this tests that the message
        // begins with the text.
        EXPECT_EQ(0u, std::string(e.what()).rfind("line 1: not a scan CSV", 0)) << e.what();
    }
}
