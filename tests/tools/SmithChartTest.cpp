// The Smith chart of measured loads: every sample sits where its reflection
// coefficient says, measured against the unit circle the chart draws, and
// the grid's circles and arcs are those of constant resistance and reactance.
#include "SmithChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Circle {
    double cx, cy, r;
};

// the <circle> elements of one class, in document order
std::vector<Circle> circles(const std::string& svg, const std::string& cls) {
    std::vector<Circle> out;
    std::regex re("<circle class=\"" + cls + "\" cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"([-0-9.]+)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Γ = (z - 1) / (z + 1) for z normalised to 50 Ω, worked with std::complex
std::complex<double> gamma(double r, double x) {
    std::complex<double> z(r / 50, x / 50);
    return (z - 1.0) / (z + 1.0);
}

}  // namespace

TEST(SmithChartTest, EachSampleLiesWhereItsReflectionCoefficientSays) {
    struct Load {
        double r, x;
        std::complex<double> gamma;  // by hand
    } loads[] = {
        {25, 0, {-1.0 / 3, 0}}, {50, 0, {0, 0}}, {100, 0, {1.0 / 3, 0}}, {50, 50, {0.2, 0.4}},
        {50, -50, {0.2, -0.4}}, {0, 50, {0, 1}}, {0, 0, {-1, 0}},
    };
    SmithChart::Trace trace{"fund 1 state 1", {}};
    for (const Load& l : loads) trace.samples.push_back({"t", l.r, l.x});
    std::string svg = SmithChart(50).render({trace}, "loads");

    std::vector<Circle> unit = circles(svg, "unit");
    ASSERT_EQ(1u, unit.size());
    std::vector<Circle> dots = circles(svg, "sample");
    ASSERT_EQ(std::size(loads), dots.size());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        SCOPED_TRACE(i);
        // inductive loads (Im Γ > 0) in the upper half: SVG's y grows downwards
        EXPECT_NEAR(unit[0].cx + unit[0].r * loads[i].gamma.real(), dots[i].cx, 0.01);
        EXPECT_NEAR(unit[0].cy - unit[0].r * loads[i].gamma.imag(), dots[i].cy, 0.01);
        SmithChart::Point p = SmithChart(50).position(loads[i].r, loads[i].x);
        EXPECT_TRUE(p.onChart);
        EXPECT_NEAR(dots[i].cx, p.x, 0.01);
        EXPECT_NEAR(dots[i].cy, p.y, 0.01);
    }
    // 25 Ω: a third of the radius left of the centre
    EXPECT_NEAR(SmithChart::kCentreX - SmithChart::kRadius / 3, dots[0].cx, 0.01);
    EXPECT_NEAR(SmithChart::kCentreY, dots[0].cy, 0.01);
}

TEST(SmithChartTest, ReferenceImpedanceMovesTheCentre) {
    // 75 Ω is the centre of a 75-Ω chart; 50 Ω lies at Γ = -0.2
    SmithChart chart(75);
    EXPECT_NEAR(SmithChart::kCentreX, chart.position(75, 0).x, 1e-9);
    EXPECT_NEAR(SmithChart::kCentreX - 0.2 * SmithChart::kRadius, chart.position(50, 0).x, 1e-9);
    EXPECT_NE(std::string::npos, chart.render({}, "").find("Z0 = 75 Ω"));
}

TEST(SmithChartTest, GridCirclesAndArcsAreThoseOfConstantResistanceAndReactance) {
    std::string svg = SmithChart(50).render({}, "grid");
    const double cx = SmithChart::kCentreX, cy = SmithChart::kCentreY, R = SmithChart::kRadius;
    // resistance r: every circle touches Γ = 1 and passes through z = r
    std::vector<Circle> rs = circles(svg, "resistance");
    ASSERT_EQ(5u, rs.size());
    const double rValues[] = {0.2, 0.5, 1, 2, 5};
    const char* const rLabels[] = {">0.2</text>", ">0.5</text>", ">1</text>", ">2</text>", ">5</text>"};
    for (std::size_t i = 0; i < rs.size(); ++i) {
        SCOPED_TRACE(rValues[i]);
        EXPECT_NEAR(cx + R, rs[i].cx + rs[i].r, 0.02);
        EXPECT_NEAR(cx + R * gamma(50 * rValues[i], 0).real(), rs[i].cx - rs[i].r, 0.02);
        EXPECT_NEAR(cy, rs[i].cy, 0.02);
        EXPECT_NE(std::string::npos, svg.find(rLabels[i]));
    }
    // reactance ±x: an arc from Γ = 1 to the rim at z = ±jx, with radius 1/x
    std::regex arc(
        "<path class=\"reactance\" d=\"M ([-0-9.]+) ([-0-9.]+) A ([-0-9.]+) [-0-9.]+ 0 ([01]) "
        "([01]) ([-0-9.]+) ([-0-9.]+)\"");
    std::vector<std::smatch> arcs;
    for (std::sregex_iterator it(svg.begin(), svg.end(), arc), end; it != end; ++it) arcs.push_back(*it);
    ASSERT_EQ(10u, arcs.size());
    std::size_t i = 0;
    for (double x : {0.2, 0.5, 1.0, 2.0, 5.0})
        for (int sign : {1, -1}) {
            SCOPED_TRACE(sign * x);
            const std::smatch& m = arcs[i++];
            EXPECT_NEAR(cx + R, std::stod(m[1]), 0.02);
            EXPECT_NEAR(cy, std::stod(m[2]), 0.02);
            EXPECT_NEAR(R / x, std::stod(m[3]), 0.02);
            std::complex<double> end = gamma(0, 50 * sign * x);
            const double x1 = std::stod(m[1]), y1 = std::stod(m[2]), r = std::stod(m[3]);
            const double x2 = std::stod(m[6]), y2 = std::stod(m[7]);
            EXPECT_NEAR(cx + R * end.real(), x2, 0.02);
            EXPECT_NEAR(cy - R * end.imag(), y2, 0.02);
            // the centre SVG takes from the arc's flags (the endpoint form of an
            // arc) is that of the reactance circle, (1, 1/x) in the Γ plane: then
            // the short arc drawn is the one inside the chart
            const double hx = (x1 - x2) / 2, hy = (y1 - y2) / 2;
            const double k = std::sqrt(std::max(0.0, (r * r - hx * hx - hy * hy) / (hx * hx + hy * hy)));
            const double s = m[4] == m[5] ? -1 : 1;
            EXPECT_NEAR(cx + R, s * k * hy + (x1 + x2) / 2, 0.05);
            EXPECT_NEAR(cy - R / (sign * x), s * k * -hx + (y1 + y2) / 2, 0.05);
        }
    EXPECT_NE(std::string::npos, svg.find(">+j1</text>"));
    EXPECT_NE(std::string::npos, svg.find(">−j0.5</text>"));
    EXPECT_NE(std::string::npos, svg.find("Z0 = 50 Ω"));
    EXPECT_NE(std::string::npos, svg.find("no samples"));
    EXPECT_EQ(0u, svg.find("<svg "));
    EXPECT_EQ(svg.size() - 7, svg.find("</svg>\n"));
}

TEST(SmithChartTest, OneColouredTracePerProductWithTooltipsAndALegend) {
    std::vector<SmithChart::Trace> traces{
        {"fund 1 state 1", {{"2026-12-14T22:10:05.000000+01:00", 25, 0}, {"t1", 25.5, -1}}},
        {"fund 1 ×2 <&> state 1", {{"t2", 0, 80}, {"t3", -10, 0}, {"t4", NAN, 3}}},
    };
    std::string svg = SmithChart(50).render(traces, "two <products>");
    EXPECT_EQ(2u, count(svg, "<g class=\"trace\">"));
    EXPECT_EQ(3u, circles(svg, "sample").size());  // -10 Ω and NaN are off the chart
    EXPECT_NE(std::string::npos, svg.find("<title>fund 1 state 1\n2026-12-14T22:10:05.000000+01:00\nZ = 25 + j0 Ω\n"
                                          "VSWR 2.000</title>"));
    EXPECT_NE(std::string::npos, svg.find("Z = 25.5 − j1 Ω"));
    EXPECT_NE(std::string::npos, svg.find("Z = 0 + j80 Ω\nVSWR ∞</title>"));
    // the legend names each trace with its count, escaped like the title
    EXPECT_NE(std::string::npos, svg.find(">fund 1 state 1 (2)</text>"));
    EXPECT_NE(std::string::npos, svg.find(">fund 1 ×2 &lt;&amp;&gt; state 1 (1, 2 off the chart)</text>"));
    EXPECT_NE(std::string::npos, svg.find("two &lt;products&gt;"));
    EXPECT_EQ(std::string::npos, svg.find("<products>"));
    // two colours, one per trace: the last sample of the first trace in its
    // full colour, the only one of the second (its first sample) pale
    EXPECT_NE(std::string::npos, svg.find("fill=\"#1f77b4\"><title>fund 1 state 1\nt1"));
    EXPECT_NE(std::string::npos, svg.find("fill=\"#f5c9c9\"><title>fund 1 ×2"));
}

TEST(SmithChartTest, TracesOfASavedScanOnePerProductInProductOrder) {
    std::istringstream in(
        "time,flags,fund,harmonic,imd,state,frequency_hz,voltage_v,current_a,phase_deg,"
        "impedance_ohm,resistance_ohm,reactance_ohm,power_w,forward_power_w,reflected_power_w\n"
        "t0,0,2,1,0,1,1,1,1,0,25,25,0,1,,\n"
        "t0,0,1,3,0,1,1,1,1,0,50,50,0,1,,\n"
        "t1,0,2,1,0,1,1,1,1,0,100,100,,1,,\n"
        "t1,0,7,1,0,1,1,1,1,0,50,50,0,1,,\n");
    std::vector<SmithChart::Trace> traces = SmithChart::tracesFromCsv(in);
    ASSERT_EQ(2u, traces.size());
    EXPECT_EQ("fund 1 ×3 state 1", traces[0].label);
    ASSERT_EQ(1u, traces[0].samples.size());
    EXPECT_EQ("fund 2 state 1", traces[1].label);
    ASSERT_EQ(2u, traces[1].samples.size());
    EXPECT_EQ("t0", traces[1].samples[0].time);
    EXPECT_EQ(25.0, traces[1].samples[0].resistance);
    EXPECT_EQ(100.0, traces[1].samples[1].resistance);
    EXPECT_TRUE(std::isnan(traces[1].samples[1].reactance));  // empty cell: off the chart
    std::string svg = SmithChart(50).render(traces, "saved");
    EXPECT_EQ(2u, circles(svg, "sample").size());
    std::istringstream notAScan("a,b\n1,2\n");
    EXPECT_THROW(SmithChart::tracesFromCsv(notAScan), std::runtime_error);
}

TEST(SmithChartTest, LoadsWithoutAPlaceOnTheChart) {
    SmithChart chart(50);
    for (auto [r, x] : {std::pair{-10.0, 0.0}, {-50.0, 0.0}, {NAN, 0.0}, {0.0, NAN}})
        EXPECT_FALSE(chart.position(r, x).onChart) << r << " " << x;
    SmithChart::Point open = chart.position(INFINITY, 0);
    EXPECT_TRUE(open.onChart);
    EXPECT_NEAR(SmithChart::kCentreX + SmithChart::kRadius, open.x, 1e-9);
}

TEST(SmithChartTest, TextCannotOpenAnElementNorCarryControlCharacters) {
    std::string svg = SmithChart(50).render({{"a\x01<b>&\"'", {{"t\x02\n", 25, 0}}}}, "x\x1b<y>");
    EXPECT_EQ(std::string::npos, svg.find('\x01'));
    EXPECT_EQ(std::string::npos, svg.find('\x02'));
    EXPECT_EQ(std::string::npos, svg.find('\x1b'));
    EXPECT_NE(std::string::npos, svg.find("a&lt;b&gt;&amp;&quot;&apos;"));
    EXPECT_NE(std::string::npos, svg.find("x&lt;y&gt;"));
    EXPECT_NE(std::string::npos, svg.find("<title>a&lt;b&gt;&amp;&quot;&apos;\nt\n\nZ = 25 + j0 Ω"));
}

namespace {

// A ("#rrggbb") colour's brightness: the sum of its channels.
int brightness(const std::string& colour) {
    unsigned rgb = std::stoul(colour.substr(1), nullptr, 16);
    return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF);
}

std::vector<std::string> sampleFills(const std::string& svg) {
    std::vector<std::string> out;
    std::regex re("<circle class=\"sample\"[^>]* fill=\"(#[0-9a-f]{6})\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
}

}  // namespace

TEST(SmithChartTest, ColourGoesWithTimeAndTheFirstAndLastSamplesAreMarked) {
    SmithChart::Trace trace{"fund 1 state 1", {}};
    const double rs[] = {10, 20, 35, 50, 80, 150};
    for (double r : rs) trace.samples.push_back({"t" + std::to_string(int(r)), r, 10});
    const std::string svg = SmithChart(50).render({trace}, "drift");
    const std::vector<std::string> fills = sampleFills(svg);
    ASSERT_EQ(std::size(rs), fills.size());
    for (std::size_t i = 1; i < fills.size(); ++i) EXPECT_GT(brightness(fills[i - 1]), brightness(fills[i])) << i;
    EXPECT_EQ("#1f77b4", fills.back());  // the latest in the trace's own colour
    const SmithChart::Point first = SmithChart(50).position(10, 10), last = SmithChart(50).position(150, 10);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m,
                                  std::regex("<rect class=\"first\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" "
                                             "width=\"([0-9.]+)\"")));
    EXPECT_NEAR(first.x, std::stod(m[1]) + std::stod(m[3]) / 2, 0.01);
    EXPECT_NEAR(first.y, std::stod(m[2]) + std::stod(m[3]) / 2, 0.01);
    const std::vector<Circle> lastRing = circles(svg, "last");
    ASSERT_EQ(1u, lastRing.size());
    EXPECT_NEAR(last.x, lastRing[0].cx, 0.01);
    EXPECT_NEAR(last.y, lastRing[0].cy, 0.01);
    EXPECT_NE(std::string::npos, svg.find("<title>first: fund 1 state 1\nt10</title>"));
    EXPECT_NE(std::string::npos, svg.find("<title>last: fund 1 state 1\nt150</title>"));
}

TEST(SmithChartTest, VswrCirclesAndTheAdmittanceGrid) {
    const std::string svg = SmithChart(50).render({}, "grid");
    const double cx = SmithChart::kCentreX, cy = SmithChart::kCentreY, R = SmithChart::kRadius;
    const std::vector<Circle> vswr = circles(svg, "vswr");
    ASSERT_EQ(std::size(SmithChart::kVswrCircles), vswr.size());
    for (std::size_t i = 0; i < vswr.size(); ++i) {
        const double s = SmithChart::kVswrCircles[i];
        SCOPED_TRACE(s);
        EXPECT_NEAR(cx, vswr[i].cx, 0.01);
        EXPECT_NEAR(cy, vswr[i].cy, 0.01);
        // a 50·s ohm load has VSWR s: it lies on the circle
        EXPECT_NEAR(vswr[i].r, SmithChart(50).position(50 * s, 0).x - cx, 0.02);
        EXPECT_NE(std::string::npos, svg.find(">VSWR " + std::string(s == 1.5 ? "1.5" : s == 2 ? "2" : "3") + "<"));
    }
    // conductance g: circles through Γ = -1 and through the load of admittance g
    const std::vector<Circle> gs = circles(svg, "conductance");
    ASSERT_EQ(5u, gs.size());
    const double gValues[] = {0.2, 0.5, 1, 2, 5};
    for (std::size_t i = 0; i < gs.size(); ++i) {
        SCOPED_TRACE(gValues[i]);
        EXPECT_NEAR(cx - R, gs[i].cx - gs[i].r, 0.02);
        EXPECT_NEAR(SmithChart(50).position(50 / gValues[i], 0).x, gs[i].cx + gs[i].r, 0.02);
        EXPECT_NEAR(cy, gs[i].cy, 0.02);
        // z = 1/(g + j): a load of conductance g lies on its circle
        const std::complex<double> z = 1.0 / std::complex<double>(gValues[i], 1);
        const SmithChart::Point p = SmithChart(50).position(50 * z.real(), 50 * z.imag());
        EXPECT_NEAR(gs[i].r, std::hypot(p.x - gs[i].cx, p.y - gs[i].cy), 0.02);
    }
    EXPECT_EQ(10u, count(svg, "<path class=\"susceptance\" d=\"M " + std::to_string(int(cx - R)) + ".00 "));
}

TEST(SmithChartTest, LongScansAreThinnedToASmallFileKeepingEndsAndSpikes) {
    // 24,000 samples: a load that drifts round and round, with one spike
    SmithChart::Trace trace{"fund 1 state 1", {}};
    for (int i = 0; i < 24000; ++i) {
        const double t = i * 0.01;
        double r = 30 + 15 * std::sin(t) + 0.05 * std::sin(97.0 * t), x = 12 * std::cos(0.7 * t);
        if (i == 12345) r = 400, x = -300;
        trace.samples.push_back({"2027-01-03T07:00:00.000000+00:00", r, x});
    }
    const std::string svg = SmithChart(50).render({trace}, "long scan");
    EXPECT_LT(svg.size(), 500u * 1000u);
    const std::vector<Circle> dots = circles(svg, "sample");
    EXPECT_LE(dots.size(), SmithChart::kMaxDots);
    EXPECT_GE(dots.size(), 100u);  // thinned, not emptied
    auto drawn = [&](double r, double x) {
        const SmithChart::Point p = SmithChart(50).position(r, x);
        return std::any_of(dots.begin(), dots.end(),
                           [&](const Circle& c) { return std::hypot(c.cx - p.x, c.cy - p.y) < 0.01; });
    };
    const SmithChart::Sample& first = trace.samples.front();
    const SmithChart::Sample& last = trace.samples.back();
    EXPECT_TRUE(drawn(first.resistance, first.reactance));
    EXPECT_TRUE(drawn(last.resistance, last.reactance));
    EXPECT_TRUE(drawn(400, -300)) << "the spike";
    EXPECT_NE(std::string::npos, svg.find(">fund 1 state 1 (24000, " + std::to_string(dots.size()) + " drawn)<"));

    // a load that sits still is a handful of dots
    SmithChart::Trace still{"fund 1 state 1", {}};
    for (int i = 0; i < 24000; ++i) still.samples.push_back({"t", 25 + 0.01 * std::sin(i), 0.01 * std::cos(i)});
    EXPECT_LE(circles(SmithChart(50).render({still}, "still"), "sample").size(), 10u);
}

TEST(SmithChartTest, ThinningOfPositionsDirectly) {
    using P = SmithChart::Point;
    // off-chart samples never get a dot; within the budget every other does;
    // beyond it the ends do, and of samples on one spot (2 and 4) the latest
    const std::vector<P> points{{1, 1, false},      {100, 100, true}, {100.1, 100, true}, {300, 300, true},
                                {100, 100.2, true}, {0, 0, false},    {100, 100, true},   {5, 5, false}};
    EXPECT_EQ((std::vector<std::size_t>{1, 2, 3, 4, 6}), SmithChart::thin(points, 5));
    EXPECT_EQ((std::vector<std::size_t>{1, 3, 4, 6}), SmithChart::thin(points, 4));
    EXPECT_EQ((std::vector<std::size_t>{1, 6}), SmithChart::thin(points, 2));
    EXPECT_TRUE(SmithChart::thin({{0, 0, false}}, 10).empty());
}
