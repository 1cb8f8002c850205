/*
 * Turns samples into one SVG text that is built by appending, so whatever is appended later is
 * painted on top. render draws the grid, then each trace with its legend entry, then the key to
 * the markers. For a trace, position maps every sample to chart coordinates and thin picks the
 * indices to draw; those indices address both the samples and their points, which must therefore
 * stay parallel. Sample order is taken as time order throughout. The object holds nothing but z0_,
 * so rendering changes no state.
 */
#include "SmithChart.h"

#include "RfLoad.h"
#include "ScanCsv.h"
#include "XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr int kWidth = 940, kHeight = 700;
// The circle's right edge is at 330 + 290 = 620, which leaves room for the ∞ label before the
// legend.
constexpr double kLegendX = 680;  // the legend, right of the chart
// tolerance for a point on the rim: |Γ| = 1 comes out a hair above 1
constexpr double kRim = 1 + 1e-9;
// Each entry must be "#rrggbb", the form shade() parses. An eleventh trace starts again with the
// first colour.
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};
// Normalised values shared by the resistance, reactance, conductance and susceptance curves; at Z0
// = 50 Ω, resistance 0.2 is 10 Ω. None may be zero, because the arc radii divide by them.
const double kGridValues[] = {0.2, 0.5, 1, 2, 5};

// The format must take exactly one double. Two decimals are plenty for coordinates and keep the
// file small.
std::string num(double v, const char* format = "%.2f") {
    char b[48];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// SVG coordinates of a point of the reflection-coefficient plane
double svgX(double re) {
    // The rim's ends, -1 and 1, land at x = 40 and x = 620.
    return SmithChart::kCentreX + SmithChart::kRadius * re;
}
double svgY(double im) {
    // Subtracted because SVG's y grows downwards: a positive imaginary part must appear in the
    // upper half, so im = 1 gives y = 70.
    return SmithChart::kCentreY - SmithChart::kRadius * im;
}

std::string impedanceText(double r, double x) {
    // The sign is written apart from the magnitude so that it comes before the j: 50 and -12.5
    // give "Z = 50 − j12.5 Ω".
    return "Z = " + num(r, "%.4g") + (x < 0 ? " − j" : " + j") + num(std::fabs(x), "%.4g") + " Ω";
}

std::string vswrText(double vswr) {
    if (std::isinf(vswr)) return "VSWR ∞";
    if (std::isnan(vswr)) return "VSWR undefined";
    return "VSWR " + num(vswr, "%.3f");
}

// `colour` ("#rrggbb") mixed with white: 0 gives white, 1 the colour itself.
std::string shade(const char* colour, double amount) {
    unsigned rgb = 0;
    std::sscanf(colour + 1, "%x", &rgb);
    // Moves a channel from 255 towards its own value. For "#444444" at 0.25, 68 becomes 255 - 187
    // * 0.25 = 208, giving "#d0d0d0". The amount must lie in 0 to 1, or a channel could need more
    // than the two digits the buffer has room for.
    auto mix = [&](unsigned c) { return static_cast<unsigned>(std::lround(255 - (255 - double(c)) * amount)); };
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", mix(rgb >> 16 & 0xFF), mix(rgb >> 8 & 0xFF), mix(rgb & 0xFF));
    return b;
}

// How much of its colour a sample gets, from its place in time: the first
// is pale, the last full.
double timeShade(std::size_t index, std::size_t count) {
    // A lone sample gets the full colour, which also avoids dividing by zero. Of five samples the
    // middle one, index 2, gets 0.25 + 0.75 * 2 / 4 = 0.625.
    return count < 2 ? 1.0 : 0.25 + 0.75 * double(index) / double(count - 1);
}

}  // namespace

void SmithChart::Collector::add(const MeasurementProduct& product, Sample sample) {
    // The first sample of a product creates its list. Samples keep the order in which they are
    // added, so callers must add them in time order for the shades and the first and last markers
    // to be right.
    samples_[product].push_back(std::move(sample));
}

std::vector<SmithChart::Trace> SmithChart::Collector::traces() const {
    std::vector<Trace> out;
    // The map's key order sets the order of the traces, and with it their colours and legend
    // places. Samples are copied, so the collector can go on gathering.
    for (const auto& [product, samples] : samples_) out.push_back({product.label(), samples});
    return out;
}

std::vector<SmithChart::Trace> SmithChart::tracesFromCsv(std::istream& in) {
    ScanCsv csv(in);
    Collector collector;
    ScanCsv::Row row;
    while (csv.next(row)) collector.add(row.product, {row.time, row.resistance, row.reactance});
    return collector.traces();
}

SmithChart::SmithChart(double z0) : z0_(z0) {}

SmithChart::Point SmithChart::position(double resistance, double reactance) const {
    RfLoad load(resistance, reactance, z0_);
    Point p;
    // Written as a negated <= because a comparison with NaN is false; a plain > would let NaN
    // through to the coordinates. The Point returned here still has onChart false. For a load that
    // passes, 100 Ω at Z0 = 50 Ω has Γ = 1/3 and lands at (426.67, 360).
    if (!(load.gammaMagnitude() <= kRim)) return p;  // also NaN
    p.x = svgX(load.gammaReal());
    p.y = svgY(load.gammaImag());
    p.onChart = true;
    return p;
}

std::vector<std::size_t> SmithChart::thin(const std::vector<Point>& points, std::size_t budget) {
    std::vector<std::size_t> onChart;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].onChart) onChart.push_back(i);
    // The first and last samples are both kept, so a budget below two cannot be met.
    budget = std::max<std::size_t>(budget, 2);
    if (onChart.size() <= budget) return onChart;  // a short scan shows every sample
    // One dot per spot: a load that sits still, or passes the same place
    // again, is drawn once there. While that leaves too many dots the spots
    // grow, so a load that roams the chart is drawn coarser, but a sample far
    // from the others (a spike) keeps its dot.
    // The dot of a spot is its latest sample, so the chart's colours show where
    // the load was last.
    for (double size = kSpot;; size *= 1.5) {
        std::map<std::pair<long, long>, std::size_t> latest;
        // The first and last are left out here and added separately below. More than two samples
        // are on the chart at this point, so those two are distinct.
        for (std::size_t k = 1; k + 1 < onChart.size(); ++k) {
            const Point& p = points[onChart[k]];
            // Rounding to multiples of size names the spot, and a later sample overwrites an
            // earlier one there, which leaves the latest.
            latest[{std::lround(p.x / size), std::lround(p.y / size)}] = onChart[k];
        }
        std::vector<std::size_t> kept{onChart.front()};
        for (const auto& [where, index] : latest) kept.push_back(index);
        // The map yields spots by position, so the indices are put back into time order; the
        // polyline is drawn in this order. The first index is smaller than all of these, and the
        // last one larger.
        std::sort(kept.begin() + 1, kept.end());
        kept.push_back(onChart.back());
        // Ends the loop even for a tiny budget. Once a spot is wider than the circle, the chart's
        // points fall on at most four spots, and if that is still too many the samples between
        // first and last are dropped.
        if (kept.size() <= budget || size > 2 * kRadius) {
            if (kept.size() > budget) kept.erase(kept.begin() + 1, kept.end() - 1);
            return kept;
        }
    }
}

void SmithChart::vswrCircles(std::string& svg) const {
    // VSWR 3 gives a radius of 290 * 2 / 4 = 145, half that of the rim. The label sits up and to
    // the right, at 45 degrees, where 0.7071 is both sine and cosine.
    for (double v : kVswrCircles) {
        // |Γ| = (VSWR - 1) / (VSWR + 1) about the centre
        const double r = kRadius * (v - 1) / (v + 1);
        svg += "<circle class=\"vswr\" cx=\"" + num(kCentreX) + "\" cy=\"" + num(kCentreY) + "\" r=\"" + num(r) +
               "\" fill=\"none\" stroke=\"#7e57c2\" stroke-width=\"1\" stroke-dasharray=\"5 4\"/>\n";
        svg += "<text x=\"" + num(kCentreX + r * 0.7071 + 3) + "\" y=\"" + num(kCentreY - r * 0.7071 - 3) +
               "\" font-size=\"10\" fill=\"#7e57c2\">VSWR " + num(v, "%g") + "</text>\n";
    }
}

void SmithChart::admittanceGrid(std::string& svg) const {
    // the impedance grid turned about the centre: conductance g is a circle
    // through Γ = -1 with centre -g/(1+g), susceptance b an arc from Γ = -1
    const std::string line = "fill=\"none\" stroke=\"#f0b8b8\" stroke-width=\"0.8\" stroke-dasharray=\"3 3\"";
    // For g = 1 the centre is Γ = -0.5, x = 185, with radius 145, so the circle runs from the left
    // rim to the chart's centre.
    for (double g : kGridValues)
        svg += "<circle class=\"conductance\" cx=\"" + num(svgX(-g / (1 + g))) + "\" cy=\"" + num(svgY(0)) + "\" r=\"" +
               num(kRadius / (1 + g)) + "\" " + line + "/>\n";
    for (double b : kGridValues)
        for (int sign : {1, -1}) {
            // The end of the arc on the rim; the two signs give the upper and the lower arc. For b
            // = 1 they end at the top and the bottom of the chart.
            const double re = (1 - b * b) / (b * b + 1), im = 2 * sign * b / (b * b + 1);
            // The path's two flags are large-arc and sweep. The part inside the rim is less than a
            // half circle, so large-arc is 0. Sweep picks which of two possible circles is
            // followed; the wrong value would bend the arc the other way.
            svg += "<path class=\"susceptance\" d=\"M " + num(svgX(-1)) + " " + num(svgY(0)) + " A " +
                   num(kRadius / b) + " " + num(kRadius / b) + " 0 0 " + (sign > 0 ? "0" : "1") + " " + num(svgX(re)) +
                   " " + num(svgY(im)) + "\" " + line + "/>\n";
        }
}

void SmithChart::grid(std::string& svg) const {
    const std::string line = "fill=\"none\" stroke=\"#bbb\" stroke-width=\"1\"";
    // the real axis: reactance 0
    svg += "<line x1=\"" + num(svgX(-1)) + "\" y1=\"" + num(svgY(0)) + "\" x2=\"" + num(svgX(1)) + "\" y2=\"" +
           num(svgY(0)) + "\" " + line + "/>\n";
    for (double r : kGridValues) {
        // resistance r: centre r/(1+r) on the real axis, radius 1/(1+r)
        svg += "<circle class=\"resistance\" cx=\"" + num(svgX(r / (1 + r))) + "\" cy=\"" + num(svgY(0)) + "\" r=\"" +
               num(kRadius / (1 + r)) + "\" " + line + "/>\n";
        // The label stands where the circle crosses the real axis, at Γ = (r - 1) / (r + 1): r = 1
        // is at the chart's centre, r = 0.2 at Γ = -2/3.
        svg += "<text x=\"" + num(svgX((r - 1) / (r + 1)) + 3) + "\" y=\"" + num(svgY(0) - 4) +
               "\" font-size=\"11\" fill=\"#666\">" + num(r, "%g") + "</text>\n";
    }
    for (double x : kGridValues) {
        for (int sign : {1, -1}) {
            // reactance ±x: the arc of the circle about (1, ±1/x) with radius 1/x
            // from Γ = 1 to where it meets the rim, at z = ±jx
            const double xs = sign * x;
            // For x = 2 this is Γ = 0.6 ± j0.8, which lies on the rim since 0.36 + 0.64 = 1.
            const double re = (x * x - 1) / (x * x + 1), im = 2 * xs / (x * x + 1);
            // Sweep is the opposite of that in admittanceGrid because these arcs start at the
            // right end of the real axis, not the left.
            svg += "<path class=\"reactance\" d=\"M " + num(svgX(1)) + " " + num(svgY(0)) + " A " + num(kRadius / x) +
                   " " + num(kRadius / x) + " 0 0 " + (sign > 0 ? "1" : "0") + " " + num(svgX(re)) + " " +
                   num(svgY(im)) + "\" " + line + "/>\n";
            // the label just outside the rim
            const double lx = svgX(re * 1.07), ly = svgY(im * 1.07) + 4;
            // The factor 1.07 puts the label about 20 units outside the rim, and the 4 added to y
            // lowers the baseline so that the text looks centred on that point.
            svg += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) +
                   "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#666\">" + (sign > 0 ? "+j" : "−j") +
                   num(x, "%g") + "</text>\n";
        }
    }
    admittanceGrid(svg);
    vswrCircles(svg);
    // The rim comes after the grids so that it covers the ends of their arcs.
    svg += "<circle class=\"unit\" cx=\"" + num(kCentreX) + "\" cy=\"" + num(kCentreY) + "\" r=\"" + num(kRadius) +
           "\" fill=\"none\" stroke=\"#444\" stroke-width=\"1.5\"/>\n";
    svg += "<text x=\"" + num(svgX(-1) - 6) + "\" y=\"" + num(svgY(0) + 4) +
           "\" text-anchor=\"end\" font-size=\"11\" fill=\"#666\">0</text>\n";
    svg +=
        "<text x=\"" + num(svgX(1) + 6) + "\" y=\"" + num(svgY(0) + 4) + "\" font-size=\"11\" fill=\"#666\">∞</text>\n";
    // the centre: a matched load
    svg += "<path d=\"M " + num(kCentreX - 6) + " " + num(kCentreY) + " h 12 M " + num(kCentreX) + " " +
           num(kCentreY - 6) + " v 12\" stroke=\"#444\" stroke-width=\"1.5\"/>\n";
    svg += "<text x=\"" + num(kCentreX + 8) + "\" y=\"" + num(kCentreY + 16) +
           "\" font-size=\"12\" fill=\"#444\">Z0 = " + num(z0_, "%g") + " Ω</text>\n";
}

std::string SmithChart::render(const std::vector<Trace>& traces, const std::string& title) const {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
                      std::to_string(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + num(kCentreX) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"16\">" +
           XmlText::escape(title) + "</text>\n";
    // Must come before the traces, or the grid lines would cross over the dots.
    grid(svg);

    // Running baseline of the legend: each entry writes at this height and then moves it down.
    double legendY = 80;
    svg += "<text x=\"" + num(kLegendX) + "\" y=\"" + num(legendY - 22) +
           "\" font-size=\"13\">Measured loads (normalised to " + num(z0_, "%g") + " Ω)</text>\n";
    if (traces.empty()) svg += "<text x=\"" + num(kLegendX) + "\" y=\"" + num(legendY) + "\">no samples</text>\n";
    std::size_t total = 0;
    // Counts samples off the chart too, as the budget shares below do.
    for (const Trace& trace : traces) total += trace.samples.size();
    std::size_t colour = 0;
    for (const Trace& trace : traces) {
        const char* c = kColours[colour++ % (sizeof kColours / sizeof kColours[0])];
        std::vector<Point> points;
        // One point per sample, including those off the chart, so that an index means the same in
        // both lists.
        for (const Sample& s : trace.samples) points.push_back(position(s.resistance, s.reactance));
        const std::size_t on = static_cast<std::size_t>(
            std::count_if(points.begin(), points.end(), [](const Point& p) { return p.onChart; }));
        const std::size_t off = trace.samples.size() - on;
        // each trace's share of the dots, by its share of the samples
        const std::size_t budget = total ? std::max<std::size_t>(kMaxDots * trace.samples.size() / total, 50) : 0;
        // With 3,000 samples in all, a trace of 1,000 may have 1500 * 1000 / 3000 = 500 dots. The
        // floor of 50 keeps a short trace readable beside a long one, which is why the total can
        // go somewhat over kMaxDots.
        const std::vector<std::size_t> kept = thin(points, budget);
        // Gathered in one pass but written apart, so that the polyline lies beneath the dots.
        std::string dots, line;
        for (std::size_t i : kept) {
            const Sample& s = trace.samples[i];
            const Point& p = points[i];
            line += num(p.x) + "," + num(p.y) + " ";
            // The shade comes from the sample's index in the whole trace, not its place among the
            // kept ones, so thinning does not change a dot's colour.
            dots += "<circle class=\"sample\" cx=\"" + num(p.x) + "\" cy=\"" + num(p.y) + "\" r=\"3\" fill=\"" +
                    shade(c, timeShade(i, trace.samples.size())) + "\"><title>" +
                    XmlText::escape(trace.label + "\n" + s.time + "\n" + impedanceText(s.resistance, s.reactance) +
                                    "\n" + vswrText(RfLoad(s.resistance, s.reactance, z0_).vswr())) +
                    "</title></circle>\n";
        }
        svg += "<g class=\"trace\">\n";
        // The line joins the kept samples directly, so it does not break where a sample off the
        // chart lies between two of them.
        if (!line.empty())
            svg += "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"" + c +
                   "\" stroke-width=\"1\" stroke-opacity=\"0.4\"/>\n";
        svg += dots;
        // Nothing is kept when every sample is off the chart, and front() and back() need at least
        // one. The markers show the first and last sample on the chart, which need not be the
        // scan's; with a single one, square and ring share a centre.
        if (!kept.empty()) {
            // the first sample in a square, the last in a ring
            const Sample& first = trace.samples[kept.front()];
            const Sample& last = trace.samples[kept.back()];
            const Point& pf = points[kept.front()];
            const Point& pl = points[kept.back()];
            svg += "<rect class=\"first\" x=\"" + num(pf.x - 6) + "\" y=\"" + num(pf.y - 6) +
                   "\" width=\"12\" height=\"12\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"1.5\"><title>" +
                   XmlText::escape("first: " + trace.label + "\n" + first.time) + "</title></rect>\n";
            svg += "<circle class=\"last\" cx=\"" + num(pl.x) + "\" cy=\"" + num(pl.y) +
                   "\" r=\"8\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"2\"><title>" +
                   XmlText::escape("last: " + trace.label + "\n" + last.time) + "</title></circle>\n";
        }
        svg += "</g>\n";
        // The first number counts samples on the chart. With 1,000 samples, 10 of them off the
        // chart and 400 dots, the entry ends in "(990, 400 drawn, 10 off the chart)".
        std::string legend = trace.label + " (" + std::to_string(on);
        if (kept.size() < on) legend += ", " + std::to_string(kept.size()) + " drawn";
        legend += off ? ", " + std::to_string(off) + " off the chart)" : ")";
        svg += "<circle cx=\"" + num(kLegendX + 6) + "\" cy=\"" + num(legendY - 4) + "\" r=\"5\" fill=\"" + c +
               "\"/>\n<text x=\"" + num(kLegendX + 18) + "\" y=\"" + num(legendY) + "\">" + XmlText::escape(legend) +
               "</text>\n";
        legendY += 20;
    }
    if (total > 0) {
        // what the shades and the markers mean
        legendY += 10;
        // The 0.25 must match the palest shade in timeShade, or the bar would not show the dots'
        // true range.
        svg += "<defs><linearGradient id=\"time\"><stop offset=\"0\" stop-color=\"" + shade("#444444", 0.25) +
               "\"/><stop offset=\"1\" stop-color=\"#444444\"/></linearGradient></defs>\n";
        svg += "<rect x=\"" + num(kLegendX) + "\" y=\"" + num(legendY - 10) +
               "\" width=\"120\" height=\"10\" fill=\"url(#time)\"/>\n";
        svg += "<text x=\"" + num(kLegendX + 128) + "\" y=\"" + num(legendY) +
               "\" font-size=\"11\">earlier → later</text>\n";
        legendY += 20;
        svg += "<rect x=\"" + num(kLegendX) + "\" y=\"" + num(legendY - 10) +
               "\" width=\"10\" height=\"10\" fill=\"none\" stroke=\"#444\"/>\n<text x=\"" + num(kLegendX + 18) +
               "\" y=\"" + num(legendY) + "\" font-size=\"11\">first sample</text>\n";
        legendY += 18;
        svg += "<circle cx=\"" + num(kLegendX + 5) + "\" cy=\"" + num(legendY - 4) +
               "\" r=\"6\" fill=\"none\" stroke=\"#444\" stroke-width=\"2\"/>\n<text x=\"" + num(kLegendX + 18) +
               "\" y=\"" + num(legendY) + "\" font-size=\"11\">last sample</text>\n";
        legendY += 18;
        // The values are written out here, so a change to kVswrCircles needs this text changed
        // too.
        svg += "<text x=\"" + num(kLegendX) + "\" y=\"" + num(legendY) +
               "\" font-size=\"11\" fill=\"#7e57c2\">dashed circles: VSWR 1.5, 2, 3</text>\n";
        legendY += 16;
        svg += "<text x=\"" + num(kLegendX) + "\" y=\"" + num(legendY) +
               "\" font-size=\"11\" fill=\"#c77\">pale dashes: admittance grid</text>\n";
    }
    return svg + "</svg>\n";
}
