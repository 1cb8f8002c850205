/*
 * Collects running statistics per product and prints them as a text table. Live measurements and
 * CSV rows meet in the second add(), which gets VSWR already worked out: from RfLoad, or from the
 * file's own column. Only the running figures are stored, so memory grows with the number of
 * products, not of measurements. format() can be called at any point and changes nothing.
 */
#include "ScanSummary.h"

#include "RfLoad.h"
#include "ScanCsv.h"
#include "VelkKVT2API.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pads to `width` characters on screen; the units (Ω, °) take more than one
// byte in UTF-8, so printf's widths would misalign them.
std::string padRight(const std::string& s, std::size_t width) {
    std::size_t chars = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= width ? s : s + std::string(width - chars, ' ');
}

// one number column: 12 characters, "-" where there is no value
std::string cell(double v) {
    char b[32];
    if (std::isnan(v))
        std::snprintf(b, sizeof b, " %11s", "-");
    else
        std::snprintf(b, sizeof b, " %11.5g", v);
    return b;
}

// Same 12 characters as cell(), so headings stand over their numbers. printf pads by bytes, so
// names must be ASCII.
std::string headerCell(const char* name) {
    char b[32];
    std::snprintf(b, sizeof b, " %11s", name);
    return b;
}

}  // namespace

void ScanSummary::Stats::add(double v) {
    if (!std::isfinite(v)) return;
    ++n_;
    if (n_ == 1) {
        // The first value seeds min and max; comparing it with their initial 0 would leave a false
        // minimum of 0 for positive data.
        min_ = max_ = mean_ = v;
        m2_ = 0;
        return;
    }
    min_ = std::min(min_, v);
    max_ = std::max(max_, v);
    const double delta = v - mean_;
    mean_ += delta / static_cast<double>(n_);
    // Uses delta from the old mean times the distance from the new one, so the order of these
    // lines matters. For 2 then 4: delta is 2, the mean becomes 3, m2_ becomes 2 * 1 = 2, and
    // stddev() gives sqrt(2 / 1) = 1.414.
    m2_ += delta * (v - mean_);
}

double ScanSummary::Stats::min() const {
    return n_ ? min_ : kNaN;
}
double ScanSummary::Stats::max() const {
    return n_ ? max_ : kNaN;
}
double ScanSummary::Stats::mean() const {
    return n_ ? mean_ : kNaN;
}
double ScanSummary::Stats::stddev() const {
    return n_ < 2 ? kNaN : std::sqrt(m2_ / static_cast<double>(n_ - 1));
}

ScanSummary::ScanSummary(double z0) : z0_(z0) {}

void ScanSummary::add(const KVT2_Measurement& m) {
    add({m.fund, m.harmonic, m.imdOrder, m.state}, m.impedance, m.phase, m.power,
        RfLoad(m.resistance, m.reactance, z0_).vswr());
}

void ScanSummary::add(const MeasurementProduct& product, double impedance, double phase, double power, double vswr) {
    // The first measurement of a product creates its entry here; the map's key order is also the
    // order of the printed tables.
    Product& p = products_[product];
    ++p.measurements;
    p.impedance.add(impedance);
    p.phase.add(phase);
    p.power.add(power);
    // Stats would silently drop such a value, so it is counted here. The VSWR count plus
    // vswrUndefined therefore equals measurements.
    if (std::isfinite(vswr))
        p.vswr.add(vswr);
    else
        ++p.vswrUndefined;
}

ScanSummary ScanSummary::fromCsv(std::istream& in, std::optional<double> z0) {
    ScanCsv csv(in);
    ScanSummary summary(z0.value_or(RfLoad::kDefaultZ0));
    // A z0 from the caller overrides the file's column, whose values may belong to another
    // reference.
    const bool fromColumn = !z0 && csv.hasVswr();
    ScanCsv::Row row;
    while (csv.next(row)) {
        double vswr = fromColumn ? row.vswr : RfLoad(row.resistance, row.reactance, summary.z0_).vswr();
        summary.add(row.product, row.impedance, row.phase, row.power, vswr);
    }
    // The counts are final only after next() has returned false, so they are copied after the
    // loop.
    summary.skippedRows_ = csv.skippedRows();
    summary.firstSkippedLine_ = csv.firstSkippedLine();
    return summary;
}

std::string ScanSummary::format() const {
    std::string out;
    if (products_.empty()) out += "no measurements\n";
    for (const auto& [key, p] : products_) {
        out += key.label() + ": " + std::to_string(p.measurements) +
               (p.measurements == 1 ? " measurement\n" : " measurements\n");
        out += "  " + padRight("quantity", 10) + "      n" + headerCell("min") + headerCell("mean") +
               headerCell("max") + headerCell("std dev") + "\n";
        const struct {
            const char* name;
            const Stats& stats;
        } rows[] = {{"|Z| (Ω)", p.impedance}, {"phase (°)", p.phase}, {"power (W)", p.power}, {"VSWR", p.vswr}};
        // n can differ between the rows of one product, since each Stats leaves out its own
        // non-finite values.
        for (const auto& r : rows) {
            char n[16];
            std::snprintf(n, sizeof n, "%7zu", r.stats.count());
            out += "  " + padRight(r.name, 10) + n + cell(r.stats.min()) + cell(r.stats.mean()) + cell(r.stats.max()) +
                   cell(r.stats.stddev()) + "\n";
        }
        if (p.vswrUndefined)
            out += "  VSWR undefined for " + std::to_string(p.vswrUndefined) + " (|Γ| ≥ 1 or no impedance): left out\n";
    }
    out += "standard deviation: sample (n − 1); phase: arithmetic mean\n";
    if (skippedRows_)
        out += std::to_string(skippedRows_) + " unreadable rows skipped (the first on line " +
               std::to_string(firstSkippedLine_) + ")\n";
    return out;
}
