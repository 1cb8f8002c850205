/*
 * Builds the chart as one SVG string. Samples are grouped by product into traces, from a CSV or
 * through a Collector, and render() then writes the page, the grid, and each trace with its legend
 * entry. position() maps a load to its reflection coefficient and on to page coordinates, and
 * decides whether it is drawn. SVG paints in document order, so the sequence of appends also
 * decides what lies on top.
 */
#include "SmithChart.h"

#include "RfLoad.h"
#include "ScanCsv.h"
#include "XmlText.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr int kWidth = 940, kHeight = 700;
constexpr double kLegendX = 680;  // the legend, right of the chart
// tolerance for a point on the rim: |Γ| = 1 comes out a hair above 1
constexpr double kRim = 1 + 1e-9;
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};
const double kGridValues[] = {0.2, 0.5, 1, 2, 5};

std::string num(double v, const char* format = "%.2f") {
    char b[48];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// SVG coordinates of a point of the reflection-coefficient plane
double svgX(double re) {
    // Γ = -1, 0 and 1 land on x = 40, 330 and 620.
    return SmithChart::kCentreX + SmithChart::kRadius * re;
}
// Subtracted because SVG's y grows downwards: inductive loads (positive reactance) belong in the
// upper half, so Γ = j lands on y = 70.
double svgY(double im) {
    return SmithChart::kCentreY - SmithChart::kRadius * im;
}

// The sign is written apart from the magnitude, so that it stands before the j: 50 and -25 give "Z
// = 50 − j25 Ω".
std::string impedanceText(double r, double x) {
    return "Z = " + num(r, "%.4g") + (x < 0 ? " − j" : " + j") + num(std::fabs(x), "%.4g") + " Ω";
}

// Infinity is a lossless load on the rim. NaN can still occur for a drawn dot, when slightly
// negative resistance puts |Γ| above 1 but within the rim tolerance.
std::string vswrText(double vswr) {
    if (std::isinf(vswr)) return "VSWR ∞";
    if (std::isnan(vswr)) return "VSWR undefined";
    return "VSWR " + num(vswr, "%.3f");
}

}  // namespace

// Samples keep the order in which they are added, and the trace's line later joins them in that
// order.
void SmithChart::Collector::add(const MeasurementProduct& product, Sample sample) {
    samples_[product].push_back(std::move(sample));
}

std::vector<SmithChart::Trace> SmithChart::Collector::traces() const {
    std::vector<Trace> out;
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

// With Z0 = 50, a load of 100 ohms gives Γ = 1/3 and so the point (426.67, 360).
SmithChart::Point SmithChart::position(double resistance, double reactance) const {
    RfLoad load(resistance, reactance, z0_);
    Point p;
    // Written as a negated <= because each comparison with NaN is false; a plain > would let NaN
    // through and put it into the SVG as a coordinate.
    if (!(load.gammaMagnitude() <= kRim)) return p;  // also NaN
    p.x = svgX(load.gammaReal());
    p.y = svgY(load.gammaImag());
    p.onChart = true;
    return p;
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
        // The label sits where the circle crosses the real axis on its left, at Γ = (r - 1) / (r +
        // 1). For r = 2 the centre is 2/3 and the radius 1/3, so the crossing is at 1/3.
        svg += "<text x=\"" + num(svgX((r - 1) / (r + 1)) + 3) + "\" y=\"" + num(svgY(0) - 4) +
               "\" font-size=\"11\" fill=\"#666\">" + num(r, "%g") + "</text>\n";
    }
    for (double x : kGridValues) {
        for (int sign : {1, -1}) {
            // reactance ±x: the arc of the circle about (1, ±1/x) with radius 1/x
            // from Γ = 1 to where it meets the rim, at z = ±jx
            const double xs = sign * x;
            // Real and imaginary part of (jx - 1) / (jx + 1), which always has magnitude 1. For x
            // = 2 it is 0.6 + j0.8.
            const double re = (x * x - 1) / (x * x + 1), im = 2 * xs / (x * x + 1);
            // The arc spans less than half its circle for any finite x, so the large-arc flag
            // stays 0. The sweep flag picks the side: 1 runs clockwise on screen and bends the
            // upper arcs into the chart, 0 mirrors this for the lower ones. Swapped, the arcs
            // would bulge out of the unit circle.
            svg += "<path class=\"reactance\" d=\"M " + num(svgX(1)) + " " + num(svgY(0)) + " A " + num(kRadius / x) +
                   " " + num(kRadius / x) + " 0 0 " + (sign > 0 ? "1" : "0") + " " + num(svgX(re)) + " " +
                   num(svgY(im)) + "\" " + line + "/>\n";
            // the label just outside the rim
            const double lx = svgX(re * 1.07), ly = svgY(im * 1.07) + 4;
            svg += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) +
                   "\" text-anchor=\"middle\" font-size=\"11\" fill=\"#666\">" + (sign > 0 ? "+j" : "−j") +
                   num(x, "%g") + "</text>\n";
        }
    }
    // Drawn after the arcs, so the darker rim covers their ends.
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
    // The grid goes in before the traces, otherwise its lines would cross over the dots.
    grid(svg);

    double legendY = 80;
    svg += "<text x=\"" + num(kLegendX) + "\" y=\"" + num(legendY - 22) +
           "\" font-size=\"13\">Measured loads (normalised to " + num(z0_, "%g") + " Ω)</text>\n";
    if (traces.empty()) svg += "<text x=\"" + num(kLegendX) + "\" y=\"" + num(legendY) + "\">no samples</text>\n";
    // Colours follow a trace's place in the list and repeat after ten, so a product's colour can
    // differ between charts holding different products.
    std::size_t colour = 0;
    for (const Trace& trace : traces) {
        const char* c = kColours[colour++ % (sizeof kColours / sizeof kColours[0])];
        std::string dots, points;
        std::size_t off = 0;
        for (const Sample& s : trace.samples) {
            Point p = position(s.resistance, s.reactance);
            // A skipped sample leaves no gap: the line joins its drawn neighbours directly.
            if (!p.onChart) {
                ++off;
                continue;
            }
            points += num(p.x) + "," + num(p.y) + " ";
            // The title element is what a viewer shows as the tooltip. Its text is joined first
            // and escaped once as a whole, so markup characters in a label or time cannot break
            // the SVG.
            dots += "<circle class=\"sample\" cx=\"" + num(p.x, "%.3f") + "\" cy=\"" + num(p.y, "%.3f") +
                    "\" r=\"3\" fill=\"" + c + "\"><title>" +
                    XmlText::escape(trace.label + "\n" + s.time + "\n" + impedanceText(s.resistance, s.reactance) +
                                    "\n" + vswrText(RfLoad(s.resistance, s.reactance, z0_).vswr())) +
                    "</title></circle>\n";
        }
        svg += "<g class=\"trace\">\n";
        if (!points.empty())
            svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + c +
                   "\" stroke-width=\"1\" stroke-opacity=\"0.5\"/>\n";
        // The dots follow the polyline so that they lie above it and stay reachable for the
        // pointer.
        svg += dots + "</g>\n";
        // The first number counts drawn samples only: 12 samples with 2 outside give "(10, 2 off
        // the chart)". A trace with none drawn still gets its entry.
        std::string legend = trace.label + " (" + std::to_string(trace.samples.size() - off) +
                             (off ? ", " + std::to_string(off) + " off the chart)" : ")");
        svg += "<circle cx=\"" + num(kLegendX + 6) + "\" cy=\"" + num(legendY - 4) + "\" r=\"5\" fill=\"" + c +
               "\"/>\n<text x=\"" + num(kLegendX + 18) + "\" y=\"" + num(legendY) + "\">" + XmlText::escape(legend) +
               "</text>\n";
        legendY += 20;
    }
    return svg + "</svg>\n";
}
