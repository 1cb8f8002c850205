// Draws measured loads on a Smith chart (SVG): the unit circle with circles
// of constant resistance and arcs of constant reactance normalised to Z0, a
// faint admittance grid (constant conductance and susceptance) and circles
// of constant VSWR; one trace per measured product, each sample a dot whose
// tooltip gives its time, impedance and VSWR, coloured from pale (early) to
// full (late), with the first and the last sample marked. Long scans are
// thinned: beyond kMaxDots samples, of those that fall on the same spot one
// dot is drawn, and no chart carries more than about kMaxDots dots, so the
// file stays small (24,000 samples make well under 500 KB). Used by
// `kvt2 plot --smith`.
#pragma once

#include "MeasurementProduct.h"

#include <istream>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class SmithChart {
public:
    struct Sample {
        std::string time;
        double resistance = 0, reactance = 0;  // ohms
    };
    struct Trace {
        std::string label;  // e.g. "fund 1 ×2 state 1"
        std::vector<Sample> samples;
    };
    // Gathers a scan's samples into one trace per product, labelled with the
    // product's name, in the order of the products.
    class Collector {
    public:
        void add(const MeasurementProduct& product, Sample sample);
        std::vector<Trace> traces() const;

    private:
        std::map<MeasurementProduct, std::vector<Sample>> samples_;
    };

    // The traces of a scan CSV; std::runtime_error when it is not one.
    static std::vector<Trace> tracesFromCsv(std::istream& in);

    // Where a load lies in the SVG's coordinates; onChart is false for a load
    // outside the unit circle (|Γ| > 1) or without a finite Γ, which the chart
    // leaves out.
    struct Point {
        double x = 0, y = 0;
        bool onChart = false;
    };

    // The unit circle: centre and radius in SVG units.
    static constexpr double kCentreX = 330, kCentreY = 360, kRadius = 290;
    // Circles of constant VSWR drawn on the chart.
    static constexpr double kVswrCircles[] = {1.5, 2, 3};
    // At most this many sample dots in one chart, whatever the scan's length.
    static constexpr std::size_t kMaxDots = 1500;
    // Samples closer than this (SVG units) to a drawn one add no dot.
    static constexpr double kSpot = 2;

    // Which samples of a trace get a dot: their indices, in order. All those on
    // the chart while they are at most `budget`; else the first, the last and
    // the latest on each spot of kSpot units (larger spots while that gives
    // more than `budget` dots). `points` are the samples' positions.
    static std::vector<std::size_t> thin(const std::vector<Point>& points, std::size_t budget);

    // z0: the reference impedance, finite and above zero (RfLoad::validReference)
    explicit SmithChart(double z0);

    Point position(double resistance, double reactance) const;
    std::string render(const std::vector<Trace>& traces, const std::string& title) const;

private:
    void grid(std::string& svg) const;
    void admittanceGrid(std::string& svg) const;
    void vswrCircles(std::string& svg) const;

    double z0_;
};
