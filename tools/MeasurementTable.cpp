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
    {"frequency", "MHz", 10, 2, 7, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.value / 1e6, w, 6); }},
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
    {"R", "ohm", 7, 1, 8, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.resistance, w, 2); }},
    {"X", "ohm", 7, 1, 9, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.reactance, w, 2); }},
    {"P", "W", 7, 1, 4, [](const Entry& e, int w) { return MeasurementTable::fit(e.m.power, w, 3); }},
    {"Pfwd", "W", 7, 1, 5, [](const Entry& e, int w) { return matchedPower(e.m, e.m.forwardPower, w); }},
    {"Prefl", "W", 7, 1, 6, [](const Entry& e, int w) { return matchedPower(e.m, e.m.reflectedPower, w); }},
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
            // a harmonic's microwatts are no 0 W: exponent form below
            if (value != 0) break;
            std::snprintf(buf, sizeof buf, "%.*f", d, 0.0);  // and -0 is no sign that matters
        }
        if (static_cast<int>(std::strlen(buf)) <= width) return rightAligned(buf, width);
    }
    // too large or too small for fixed notation: as many digits as fit
    for (int d = width; d >= 0; --d) {
        int n = std::snprintf(buf, sizeof buf, "%.*e", d, value);
        if (n <= width) return rightAligned(buf, width);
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
