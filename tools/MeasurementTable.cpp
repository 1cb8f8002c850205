#include "MeasurementTable.h"

#include "MeasurementWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A whole number right-aligned in `width`; '#' fills the cell when the number
// is longer, so that a corrupt entry cannot push the line past the terminal.
std::string intCell(long value, int width, const char* format = "%ld") {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, format, value);
    if (n > width) return std::string(static_cast<size_t>(width), '#');
    return std::string(static_cast<size_t>(width - n), ' ') + buf;
}

std::string rightAligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) return text;
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// What a cell shows: the measurement and what it means on the line.
struct Entry {
    const KVT2_Measurement& m;
    const RfLoad& load;
};

struct Column {
    const char* name;
    const char* unit;
    int width;
    int gap;        // spaces before the column
    int dropOrder;  // columns with the highest number go first; 0 = always shown
    std::string (*cell)(const Entry& e, int width);
};

// Powers the library computes only near 50 ohms: "-" elsewhere, never "0".
std::string matchedPower(const KVT2_Measurement& m, double value, int width) {
    if (!MeasurementWriter::matchedPowersKnown(m)) return rightAligned("-", width);
    return MeasurementTable::fit(value, width, 3);
}

const Column kColumns[] = {
    {"F", "", 1, 0, 0, [](const Entry& e, int w) { return intCell(e.m.fund, w); }},
    // the multiple of the fundamental frequency: 1f is the fundamental itself
    {"nf", "", 2, 1, 0, [](const Entry& e, int w) { return intCell(e.m.harmonic, w, "%ldf"); }},
    {"IMD", "", 3, 1, 0, [](const Entry& e, int w) { return intCell(e.m.imdOrder, w, e.m.imdOrder ? "%+ld" : "%ld"); }},
    {"S", "", 1, 1, 0, [](const Entry& e, int w) { return intCell(e.m.state, w); }},
    {"frequency", "MHz", 10, 2, 9, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.value / 1e6, w, 6); }},
    {"|Z|", "ohm", 7, 1, 1, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.impedance, w, 2); }},
    {"phase", "deg", 7, 1, 2, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.phase, w, 2); }},
    // against the table's reference impedance; "-" where there is none
    // (|Γ| > 1), "inf" for a lossless e.load. The current had this place: with
    // |Z| and V it is the column least looked at.
    {"VSWR", "", 7, 1, 3,
     [](const Entry& e, int w) {
         const double v = e.load.vswr();
         return std::isnan(v) ? rightAligned("-", w) : MeasurementTable::fit(v, w, 2);
     }},
    // the load's resistance and reactance come before the powers that the
    // next narrower widths leave out
    {"R", "ohm", 7, 1, 6, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.resistance, w, 2); }},
    {"X", "ohm", 7, 1, 5, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.reactance, w, 2); }},
    {"P", "W", 7, 1, 4, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.power, w, 3); }},
    {"Pfwd", "W", 7, 1, 7, [](const Entry& e, int w) { return matchedPower(e.m, e.m.forwardPower, w); }},
    {"Prefl", "W", 7, 1, 8, [](const Entry& e, int w) { return matchedPower(e.m, e.m.reflectedPower, w); }},
    {"V", "V", 8, 1, 10, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.voltage, w, 3); }},
};
constexpr int kNumColumns = static_cast<int>(sizeof kColumns / sizeof kColumns[0]);

template <class Cell>
std::string join(const std::vector<int>& shown, Cell cell) {
    std::string line;
    for (size_t k = 0; k < shown.size(); ++k) {
        const Column& c = kColumns[shown[k]];
        if (k > 0) line.append(static_cast<size_t>(c.gap), ' ');
        line += cell(c);
    }
    return line;
}

// The prefixes of engineering notation, largest first; "u" stands for micro,
// so that every line stays plain ASCII.
struct Prefix {
    double scale;
    const char* letter;
};
constexpr Prefix kPrefixes[] = {{1e12, "T"}, {1e9, "G"},  {1e6, "M"},  {1e3, "k"},   {1, ""},
                                {1e-3, "m"}, {1e-6, "u"}, {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}};
constexpr int kNumPrefixes = static_cast<int>(sizeof kPrefixes / sizeof kPrefixes[0]);
// Digits an engineering number shows.
constexpr int kSignificantDigits = 4;

// Whether a number's text shows only zeros ("0.000", "-0.00").
bool showsZero(const char* text) {
    for (const char* p = text; *p && *p != 'e'; ++p)
        if (*p >= '1' && *p <= '9') return false;
    return true;
}

}  // namespace

MeasurementTable::MeasurementTable(int maxWidth, double z0) : z0_(z0) {
    std::vector<bool> shown(kNumColumns, true);
    auto total = [&] {
        int w = 0;
        for (int i = 0; i < kNumColumns; ++i)
            if (shown[i]) w += (w ? kColumns[i].gap : 0) + kColumns[i].width;
        return w;
    };
    while (total() > maxWidth) {
        int drop = -1;
        for (int i = 0; i < kNumColumns; ++i)
            if (shown[i] && kColumns[i].dropOrder > 0 && (drop < 0 || kColumns[i].dropOrder > kColumns[drop].dropOrder))
                drop = i;
        if (drop < 0) break;  // the product columns stay, however narrow the screen
        shown[drop] = false;
    }
    for (int i = 0; i < kNumColumns; ++i)
        if (shown[i]) shown_.push_back(i);
    width_ = total();
}

std::string MeasurementTable::fit(double value, int width, int decimals) {
    char buf[64];
    if (!std::isfinite(value)) {
        std::snprintf(buf, sizeof buf, "%s", std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
        return rightAligned(buf, width);
    }
    for (int d = decimals; d >= 0; --d) {
        std::snprintf(buf, sizeof buf, "%.*f", d, value);
        if (showsZero(buf)) {
            // a harmonic's microwatts are no 0 W: engineering form below
            if (value != 0) break;
            std::snprintf(buf, sizeof buf, "%.*f", d, 0.0);  // and -0 is no sign that matters
        }
        if (static_cast<int>(std::strlen(buf)) <= width) return rightAligned(buf, width);
    }
    return engineering(value, width);
}

std::string MeasurementTable::engineering(double value, int width) {
    if (!std::isfinite(value) || value == 0) return fit(value, width, kSignificantDigits - 1);
    const double magnitude = std::fabs(value);
    if (magnitude < kPrefixes[kNumPrefixes - 1].scale) return rightAligned(value < 0 ? "-0" : "0", width);
    int p = 0;
    while (p + 1 < kNumPrefixes && magnitude < kPrefixes[p].scale) ++p;
    char buf[64];
    for (;;) {
        const double mantissa = value / kPrefixes[p].scale;
        if (std::fabs(mantissa) >= 1000) break;  // beyond the largest prefix
        // 1.234, 12.34, 123.4: the same number of digits whatever the prefix
        const int whole = std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(mantissa)))) + 1);
        bool larger = false;
        for (int d = std::max(0, kSignificantDigits - whole); d >= 0; --d) {
            const int n = std::snprintf(buf, sizeof buf, "%.*f%s", d, mantissa, kPrefixes[p].letter);
            // 999.96 rounds to 1000.0: that is 1.000 of the next prefix
            if (std::fabs(std::strtod(buf, nullptr)) >= 1000 && p > 0) {
                larger = true;
                break;
            }
            if (n <= width) return rightAligned(buf, width);
        }
        if (!larger) break;
        --p;
    }
    return std::string(static_cast<size_t>(width), '#');
}

std::string MeasurementTable::nameLine() const {
    return join(shown_, [](const Column& c) { return rightAligned(c.name, c.width); });
}

std::string MeasurementTable::unitLine() const {
    return join(shown_, [](const Column& c) { return rightAligned(c.unit, c.width); });
}

std::string MeasurementTable::row(const KVT2_Measurement& m) const {
    const RfLoad load(m.resistance, m.reactance, z0_);
    return join(shown_, [&](const Column& c) { return c.cell({m, load}, c.width); });
}
