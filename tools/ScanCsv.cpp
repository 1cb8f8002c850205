/*
 * Reads a scan CSV as a stream, one row per call. The constructor consumes the header and maps
 * column names to indexes; next() then uses those indexes to fill a Row, so column order does not
 * matter. A bad product cell drops the whole row, while a bad measurement cell only becomes NaN.
 * The stream is held by reference and must outlive the reader.
 */
#include "ScanCsv.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

// Splits at every comma; quotes have no special meaning. Empty cells are kept, so "a,,b" gives
// three and a trailing comma adds an empty last one, which keeps the column indexes right.
std::vector<std::string> splitCells(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        // On the last cell comma is npos, and substr cuts the huge count down to the end of the
        // line.
        cells.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return cells;
        start = comma + 1;
    }
}

// The whole cell as a number; NaN when empty, not a number, or no value a
// measurement can have.
double number(const std::string& s) {
    if (s.empty()) return std::numeric_limits<double>::quiet_NaN();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // Trailing characters such as "12x" fail the end test. The comparison is negated so that NaN,
    // for which <= is false, is caught as well.
    if (end != s.c_str() + s.size() || errno == ERANGE || !(std::fabs(v) <= ScanCsv::kMaxMagnitude))
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

bool wholeNumber(const std::string& s, int lo, int hi, int& out) {
    // At most four characters cannot overflow a long, so errno needs no check here.
    if (s.empty() || s.size() > 4) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

ScanCsv::ScanCsv(std::istream& in) : in_(in) {
    std::string line;
    if (!std::getline(in_, line)) throw std::runtime_error("line 1: empty file: no scan CSV header");
    line_ = 1;
    const std::vector<std::string> header = splitCells(line);
    auto column = [&](const char* name) {
        auto it = std::find(header.begin(), header.end(), name);
        if (it == header.end())
            throw std::runtime_error(std::string("line 1: not a scan CSV: no column \"") + name + "\"");
        std::size_t i = static_cast<std::size_t>(it - header.begin());
        // width_ ends as the highest index in use plus one: if the last column read has index 15,
        // a row needs 16 cells.
        width_ = std::max(width_, i + 1);
        return i;
    };
    time_ = column("time");
    fund_ = column("fund");
    harmonic_ = column("harmonic");
    imd_ = column("imd");
    state_ = column("state");
    impedance_ = column("impedance_ohm");
    phase_ = column("phase_deg");
    resistance_ = column("resistance_ohm");
    reactance_ = column("reactance_ohm");
    power_ = column("power_w");
    // column() throws on a missing name, so the optional column is looked up first.
    if (std::find(header.begin(), header.end(), "vswr") != header.end()) vswrColumn_ = column("vswr");
}

bool ScanCsv::next(Row& row) {
    std::string line;
    while (std::getline(in_, line)) {
        ++line_;
        // Blank lines advance line_, which keeps reported line numbers true to the file, but do
        // not count as skipped.
        if (line.empty() || line == "\r") continue;
        const std::vector<std::string> c = splitCells(line);
        MeasurementProduct p;
        // The width test must come first, because it keeps the indexes that follow within c.
        // Parsing goes into p, so a skipped line leaves the caller's row untouched.
        if (c.size() < width_ || !wholeNumber(c[fund_], 1, 3, p.fund) || !wholeNumber(c[harmonic_], 1, 5, p.harmonic) ||
            !wholeNumber(c[imd_], -3, 3, p.imd) || !wholeNumber(c[state_], 1, 4, p.state)) {
            if (skipped_++ == 0) firstSkipped_ = line_;
            continue;
        }
        row.time = c[time_];
        row.product = p;
        row.impedance = number(c[impedance_]);
        row.phase = number(c[phase_]);
        row.resistance = number(c[resistance_]);
        row.reactance = number(c[reactance_]);
        row.power = number(c[power_]);
        row.vswr = hasVswr() ? number(c[vswrColumn_]) : std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}
