#include "SvgPlot.h"

#include "MeasurementWriter.h"
#include "ScanCsv.h"
#include "XmlText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Splits at plain commas, with no support for quoted cells. getline yields nothing after a final
// comma, so that last empty cell is added by hand: "a,b," gives three cells. An empty line gives
// none.
std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

// An empty or unreadable cell is NaN: the chart leaves a gap there. The
// whole cell must be the number ("5x" is no 5), and no measurement is
// infinite or anywhere near ScanCsv's bound.
double number(const std::string& s) {
    if (s.empty()) return NAN;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !(std::fabs(v) <= ScanCsv::kMaxMagnitude)) return NAN;
    return v;
}

// Two decimals of a pixel keep the SVG small without a visible loss of position.
std::string coord(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// A tick label with as many decimals as the step needs ("0.25", "40", "-5").
std::string tickText(double v, double step) {
    // The step sets the decimals for the whole axis: 0.05 gives -log10 = 1.30, rounded up to 2,
    // and 20 gives a negative number, raised to 0. The 1e-9 keeps a step such as 0.1 from gaining
    // a decimal through rounding error in log10.
    int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    if (std::fabs(v) < step * 1e-6) v = 0;  // no "-0"
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", std::min(decimals, 12), v);
    return b;
}

// Columns of the scan record, looked up by name; the second name is the one
// files written before the record named its units.
struct Columns {
    // An index of -1 means the header has no such column.
    int time = -1, fund = -1, harmonic = -1, imd = -1, state = -1, frequency = -1, phase = -1, impedance = -1,
        power = -1, forward = -1, reflected = -1;

    // Each known column is tied to its struct field by a member pointer, so a new column needs a
    // field and a table row, and an entry in complete() and last(). Unknown header names are
    // ignored; when a name occurs twice, the later column wins.
    explicit Columns(const std::vector<std::string>& header) {
        const struct {
            int Columns::*column;
            const char* name;
            const char* oldName;
        } known[] = {
            {&Columns::time, "time", "time"},
            {&Columns::fund, "fund", "fund"},
            {&Columns::harmonic, "harmonic", "harmonic"},
            {&Columns::imd, "imd", "imd"},
            {&Columns::state, "state", "state"},
            {&Columns::frequency, "frequency_hz", "frequency_hz"},
            {&Columns::phase, "phase_deg", "phase"},
            {&Columns::impedance, "impedance_ohm", "impedance"},
            {&Columns::power, "power_w", "power"},
            {&Columns::forward, "forward_power_w", "forward_power"},
            {&Columns::reflected, "reflected_power_w", "reflected_power"},
        };
        for (int i = 0; i < static_cast<int>(header.size()); ++i)
            for (const auto& k : known)
                if (header[i] == k.name || header[i] == k.oldName) this->*k.column = i;
    }

    // Everything but the frequency, which older files do not carry.
    bool complete() const {
        // A single missing column leaves a -1, which makes the minimum negative.
        return std::min({time, fund, harmonic, imd, state, phase, impedance, power, forward, reflected}) >= 0;
    }
    // The highest index in use. fromCsv skips rows too short to reach it, which is what makes its
    // unchecked cell access valid.
    int last() const {
        return std::max({time, fund, harmonic, imd, state, frequency, phase, impedance, power, forward, reflected});
    }
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
long daysFromCivil(int y, int m, int d) {
    // January and February count as the end of the year before, so a leap day is the last day of
    // its year and needs no special case.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of the year counted from 1 March. For 2000-03-01 this is 0, with era 5 and yoe 0, so the
    // result is 5 * 146097 - 719468 = 11017.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// A value the chart can draw: finite and of a size no measurement exceeds.
bool plottable(double v) {
    // The size limit matches the one in ticks, so one absurd value can't leave a panel without a
    // scale.
    return std::isfinite(v) && std::fabs(v) < 1e100;
}

// A pause between two samples longer than this many typical sample
// spacings, and at least this long, is a gap in the data (a reconnecting
// scan's outage): the curves break there instead of bridging it.
constexpr double kGapSpacings = 5;
constexpr double kShortestGapSeconds = 1;

// The longest pause that still joins two samples of `samples` (in time order).
double gapLimit(const std::vector<SvgPlot::Sample>& samples) {
    std::vector<double> spacings;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i].t > samples[i - 1].t) spacings.push_back(samples[i].t - samples[i - 1].t);
    if (spacings.empty()) return INFINITY;
    std::nth_element(spacings.begin(), spacings.begin() + spacings.size() / 2, spacings.end());
    return std::max(kShortestGapSeconds, kGapSpacings * spacings[spacings.size() / 2]);
}

// Geometry of the chart, in SVG pixels.
const int kWidth = 960;
const int kLeft = 70;    // y tick labels
const int kRight = 150;  // legends sit here, outside the plot area
const int kTop = 62;     // title and subtitle
const int kPanelH = 170;
const int kPanelGap = 52;  // panel heading above each plot area
const int kBottom = 50;    // time tick labels and axis name
// 960 - 70 - 150 = 740 pixels.
const int kPlotW = kWidth - kLeft - kRight;

// One curve of a panel. The member pointer says which Sample field it draws, so the same loops
// serve all the curves; a null dash means a solid line.
struct Series {
    const char* name;
    const char* colour;
    double SvgPlot::Sample::*field;
    const char* dash = nullptr;
};

// The id ends up as the id attribute of the panel's group. An empty gapNote means no note is
// written, but the pointer must not be null because render dereferences it.
struct Panel {
    const char* id;
    const char* heading;
    std::vector<Series> series;
    const char* gapNote;  // said beside the heading when a curve has gaps
};

// The time axis: relative seconds for short scans, clock time for long ones.
struct TimeAxis {
    double t0 = 0, t1 = 1;
    // NaN when no clock time is known, which fails the comparisons below and leads to the axis in
    // relative seconds.
    double clock0 = NAN;  // clock time at t0
    bool useClock = false;
    std::vector<double> ticks;  // in t
    std::vector<std::string> labels;

    // `samples` is not empty and every t is finite and below 1e12 s.
    explicit TimeAxis(const std::vector<SvgPlot::Sample>& samples) {
        // The range starts inside out so that the first sample sets both ends.
        t0 = INFINITY, t1 = -INFINITY;
        for (const auto& s : samples) {
            // Samples need not be in time order, as the clock can step back during a scan; clock0
            // follows whichever sample is the earliest so far.
            t0 = std::min(t0, s.t), t1 = std::max(t1, s.t);
            if (s.t == t0) clock0 = s.clock;
        }
        // With one sample, or all at the same time, the span would be 0 and x() would divide by
        // it.
        if (!(t1 > t0)) t1 = t0 + 1;
        const double span = t1 - t0;
        // clock ticks at whole minutes or hours, at most about ten of them
        static const double steps[] = {60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
        // Stays 0 when even half-day steps would give too many ticks, that is for a span above
        // 432000 s (five days); the axis then shows seconds.
        double step = 0;
        for (double s : steps)
            if (span / s <= 10) {
                step = s;
                break;
            }
        useClock = span > 600 && step > 0 && clock0 >= 0 && clock0 < 2 * 86400.0;
        if (!useClock) {
            // the axis ends at the first round second after the last sample
            auto all = SvgPlot::ticks(0, span, 10);
            // For a span of 47 s the ticks are 0, 10, up to 50, so the labels use a step of 10 and
            // the axis is stretched to t0 + 50.
            double tickStep = all.size() > 1 ? all[1] - all[0] : 1;
            for (double v : all) ticks.push_back(t0 + v), labels.push_back(tickText(v, tickStep));
            if (!all.empty()) t1 = t0 + all.back();
            return;
        }
        const double c0 = clock0, c1 = clock0 + span;
        // Starts at the first whole step at or after the first sample. With a start at 10:15:30
        // (36930 s) and a step of 300 s, that is 37200 s, labelled 10:20 and placed at t0 + 270.
        for (double c = std::ceil(c0 / step) * step; c <= c1 + 1e-6; c += step) {
            // The remainder wraps the label at midnight: 86400 s is 1440 minutes and reads 00:00.
            long minutes = static_cast<long>(std::llround(c / 60)) % (24 * 60);
            char b[16];
            std::snprintf(b, sizeof b, "%02ld:%02ld", minutes / 60, minutes % 60);
            ticks.push_back(t0 + (c - c0));
            labels.push_back(b);
        }
    }
    // Linear map of t0..t1 to the plot width. It relies on the constructor having made t1 greater
    // than t0.
    double x(double t) const { return kLeft + (t - t0) / (t1 - t0) * kPlotW; }
};

}  // namespace

// Tries steps of 1, 2 and 5 times a power of ten, smallest first, until the enclosing ticks fit
// into maxCount. An empty result means there is no usable scale, so callers must check for it.
std::vector<double> SvgPlot::ticks(double lo, double hi, int maxCount) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || maxCount < 2) return {};
    if (lo > hi) std::swap(lo, hi);
    const double magnitude = std::max(std::fabs(hi), std::fabs(lo));
    if (magnitude > 1e100) return {};  // no measurement gets there; hi - lo could overflow
    if (hi - lo <= magnitude * 1e-9 || hi - lo < 1e-100) {
        // a flat line: a small round range around it
        double half = magnitude < 1e-100 ? 1 : magnitude * 0.05;
        // A constant 50 becomes the range 47.5 to 52.5, and a constant 0 becomes -1 to 1.
        lo -= half, hi += half;
    }
    // the range is at least 1e-9 of the values' size, so every tick index
    // stays far below where doubles stop counting in ones
    double step = std::pow(10.0, std::floor(std::log10((hi - lo) / (maxCount - 1))));
    for (int decade = 0; decade < 4 && std::isfinite(step) && step > 0; ++decade, step *= 10) {
        for (double m : {1.0, 2.0, 5.0}) {
            const double s = step * m;
            // The 1e-9 keeps a bound that already lies on a tick from being pushed one step
            // outward by rounding error.
            const double first = std::floor(lo / s + 1e-9), last = std::ceil(hi / s - 1e-9);
            if (last - first + 1 <= maxCount) {
                std::vector<double> out;
                // Each tick is computed from its index instead of by repeated adding, so errors
                // don't build up along the axis.
                for (int i = 0; i <= static_cast<int>(last - first); ++i) out.push_back((first + i) * s);
                return out;
            }
        }
    }
    return {};
}

std::string SvgPlot::frequencyText(double hz) {
    static const struct {
        double scale;
        const char* unit;
    } units[] = {{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    // Takes the largest unit the value reaches, so 13560000 prints as "13.56 MHz". Values below 1
    // Hz, and NaN, fall through to plain Hz.
    for (const auto& u : units)
        if (std::fabs(hz) >= u.scale || u.scale == 1) {
            char b[48];
            std::snprintf(b, sizeof b, "%.6g %s", hz / u.scale, u.unit);
            return b;
        }
    return {};
}

std::string SvgPlot::subtitle(const Sample& p) {
    const bool known = std::isfinite(p.frequency) && p.frequency > 0;
    std::string text = "fundamental " + std::to_string(p.fund);
    // For an intermodulation product the stored frequency is that of the mix, from which this code
    // can't derive the fundamental, so it is given for the product alone.
    if (p.imd != 0) {
        text += ", intermodulation order " + std::to_string(p.imd);
        if (known) text += " (" + frequencyText(p.frequency) + ")";
    } else {
        // The sample holds the frequency of the harmonic itself, so it is divided back: 27.12 MHz
        // at harmonic 2 gives a fundamental of 13.56 MHz. The max guards against a division by 0.
        if (known) text += " at " + frequencyText(p.frequency / std::max(p.harmonic, 1));
        if (p.harmonic > 1) {
            text += ", harmonic " + std::to_string(p.harmonic);
            if (known) text += " (" + frequencyText(p.frequency) + ")";
        }
    }
    return text + ", state " + std::to_string(p.state);
}

double SvgPlot::parseTime(const std::string& iso, double* clock) {
    int y, mo, d, h, mi, used = 0;
    double s;
    if (iso.find('\0') != std::string::npos) return NAN;
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &s, &used) != 6) return NAN;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || !(s >= 0 && s < 61)) return NAN;
    // "+01:00", "-05:30", "Z" or nothing (local time as written); anything
    // else after the seconds is no time
    double offset = 0;
    const char* rest = iso.c_str() + used;
    int oh = 0, om = 0, end = 0;
    if ((*rest == '+' || *rest == '-') && std::sscanf(rest + 1, "%2d:%2d%n", &oh, &om, &end) == 2 &&
        rest[1 + end] == '\0' && oh >= 0 && oh <= 23 && om >= 0 && om <= 59)
        offset = (*rest == '-' ? -1 : 1) * (oh * 3600.0 + om * 60.0);
    else if (!(rest[0] == '\0' || (rest[0] == 'Z' && rest[1] == '\0')))
        return NAN;
    *clock = h * 3600.0 + mi * 60.0 + s;
    return daysFromCivil(y, mo, d) * 86400.0 + *clock - offset;
}

std::vector<SvgPlot::Sample> SvgPlot::fromCsv(const std::string& csv, int fund, int harmonic, int imd, int state) {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const Columns col(splitCsv(line));
    if (!col.complete())
        throw std::runtime_error(std::string("line 1: not a scan CSV: expected the header of kvt2 scan "
                                             "--format csv: ") +
                                 MeasurementWriter::csvHeader());
    std::vector<Sample> samples;
    double t0 = NAN;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto c = splitCsv(line);
        if (static_cast<int>(c.size()) <= col.last()) continue;
        if (number(c[col.fund]) != fund || number(c[col.harmonic]) != harmonic || number(c[col.imd]) != imd ||
            number(c[col.state]) != state)
            continue;
        Sample s;
        double t = parseTime(c[col.time], &s.clock);
        if (std::isnan(t)) continue;
        if (std::isnan(t0)) t0 = t;
        s.t = t - t0;
        s.fund = fund, s.harmonic = harmonic, s.imd = imd, s.state = state;
        if (col.frequency >= 0) s.frequency = number(c[col.frequency]);
        s.phase = number(c[col.phase]);
        s.impedance = number(c[col.impedance]);
        s.power = number(c[col.power]);
        s.forward = number(c[col.forward]);
        s.reflected = number(c[col.reflected]);
        samples.push_back(s);
    }
    return samples;
}

std::string SvgPlot::render(const std::vector<Sample>& samples, const std::string& title) {
    const Panel panels[] = {
        {"impedance", "Impedance magnitude |Z| (Ω)", {{"|Z|", "#1f77b4", &Sample::impedance}}, ""},
        {"phase", "Phase (°)", {{"phase", "#d62728", &Sample::phase}}, ""},
        {"power",
         "Power (W)",
         // net power last and dashed: it often runs on top of forward power
         {{"forward", "#2ca02c", &Sample::forward},
          {"reflected", "#ff7f0e", &Sample::reflected},
          {"net", "#444444", &Sample::power, "5,3"}},
         "gaps: forward and reflected power exist only for 25-100 Ω and -20° to 20°"},
    };
    const int height = kTop + 3 * (kPanelGap + kPanelH) + kBottom;

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << kWidth << " " << height
        << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg << "<text class=\"title\" x=\"" << kLeft << "\" y=\"28\" font-size=\"18\" "
        << "font-weight=\"bold\">" << XmlText::escape(title) << "</text>\n";
    // a sample needs a time to be drawn; times are seconds since the scan began
    std::vector<Sample> drawn;
    for (const Sample& s : samples)
        if (std::fabs(s.t) < 1e12) drawn.push_back(s);
    if (drawn.empty()) {
        svg << "<text x=\"" << kWidth / 2 << "\" y=\"" << height / 2
            << "\" text-anchor=\"middle\" font-size=\"16\" fill=\"#555\">no samples of this "
               "product in the scan</text>\n</svg>\n";
        return svg.str();
    }
    svg << "<text class=\"subtitle\" x=\"" << kLeft << "\" y=\"50\" font-size=\"13\" "
        << "fill=\"#444\">" << XmlText::escape(subtitle(drawn.front())) << "</text>\n";

    const TimeAxis time(drawn);
    const double longestJoin = gapLimit(drawn);
    const bool markers = drawn.size() <= 120;
    int y0 = kTop;
    for (const Panel& p : panels) {
        y0 += kPanelGap;
        double lo = INFINITY, hi = -INFINITY;
        for (const Sample& s : drawn)
            for (const Series& ser : p.series) {
                double v = s.*(ser.field);
                if (plottable(v)) lo = std::min(lo, v), hi = std::max(hi, v);
            }
        bool empty = !std::isfinite(lo);
        bool gaps = false;
        for (const Sample& s : drawn)
            for (const Series& ser : p.series) gaps = gaps || !plottable(s.*(ser.field));
        if (empty) lo = 0, hi = 1;
        // a little room above and below the curve, but no negative power
        // (or positive phase) axis that no value asked for
        const double pad = (hi - lo) * 0.02;
        auto yTicks =
            ticks(lo >= 0 ? std::max(0.0, lo - pad) : lo - pad, hi <= 0 ? std::min(0.0, hi + pad) : hi + pad, 7);
        if (yTicks.size() < 2) yTicks = {0, 1}, empty = true;
        const double yLo = yTicks.front(), yHi = yTicks.back();
        const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1;
        auto Y = [&](double v) { return y0 + kPanelH - (v - yLo) / (yHi - yLo) * kPanelH; };

        svg << "<g class=\"panel\" id=\"" << p.id << "\">\n";
        svg << "<text class=\"heading\" x=\"" << kLeft << "\" y=\"" << y0 - 12
            << "\" font-size=\"13\" font-weight=\"bold\">" << XmlText::escape(p.heading) << "</text>\n";
        if (gaps && *p.gapNote)
            svg << "<text class=\"note\" x=\"" << kLeft + kPlotW << "\" y=\"" << y0 - 12
                << "\" text-anchor=\"end\" fill=\"#666\">" << XmlText::escape(p.gapNote) << "</text>\n";
        svg << "<rect class=\"plot-area\" x=\"" << kLeft << "\" y=\"" << y0 << "\" width=\"" << kPlotW << "\" height=\""
            << kPanelH << "\" fill=\"#fcfcfc\" stroke=\"#999\"/>\n";
        for (double v : yTicks) {
            svg << "<line class=\"grid\" x1=\"" << kLeft << "\" y1=\"" << coord(Y(v)) << "\" x2=\"" << kLeft + kPlotW
                << "\" y2=\"" << coord(Y(v)) << "\" stroke=\"#e3e3e3\"/>\n";
            svg << "<text class=\"ytick\" x=\"" << kLeft - 6 << "\" y=\"" << coord(Y(v))
                << "\" dy=\"0.35em\" text-anchor=\"end\" fill=\"#333\">" << tickText(v, yStep) << "</text>\n";
        }
        for (size_t i = 0; i < time.ticks.size(); ++i) {
            const std::string x = coord(time.x(time.ticks[i]));
            svg << "<line class=\"grid\" x1=\"" << x << "\" y1=\"" << y0 << "\" x2=\"" << x << "\" y2=\""
                << y0 + kPanelH << "\" stroke=\"#e3e3e3\"/>\n";
            if (&p == &panels[2])
                svg << "<text class=\"xtick\" x=\"" << x << "\" y=\"" << y0 + kPanelH + 16
                    << "\" text-anchor=\"middle\" fill=\"#333\">" << XmlText::escape(time.labels[i]) << "</text>\n";
        }
        svg << "<rect x=\"" << kLeft << "\" y=\"" << y0 << "\" width=\"" << kPlotW << "\" height=\"" << kPanelH
            << "\" fill=\"none\" stroke=\"#999\"/>\n";
        if (empty)
            svg << "<text x=\"" << kLeft + kPlotW / 2 << "\" y=\"" << y0 + kPanelH / 2
                << "\" text-anchor=\"middle\" fill=\"#777\">no values</text>\n";

        int legendY = y0 + 8;
        for (const Series& ser : p.series) {
            // one polyline per run of values: a missing value or a gap in time
            // ends the run, so the curve shows a gap there instead of a line
            // to zero or across an outage
            std::vector<std::string> runs;
            std::string dots;
            bool inRun = false;
            double previousT = NAN;
            for (const Sample& s : drawn) {
                double v = s.*(ser.field);
                if (empty || !plottable(v)) {
                    inRun = false;
                    continue;
                }
                if (inRun && s.t - previousT > longestJoin) inRun = false;
                previousT = s.t;
                const std::string point = coord(time.x(s.t)) + "," + coord(Y(v));
                if (!inRun) runs.emplace_back();
                runs.back() += (inRun ? " " : "") + point;
                inRun = true;
                if (markers) dots += "<circle cx=\"" + coord(time.x(s.t)) + "\" cy=\"" + coord(Y(v)) + "\" r=\"2.2\"/>";
            }
            const bool any = !runs.empty();
            const std::string dash = ser.dash ? std::string(" stroke-dasharray=\"") + ser.dash + "\"" : std::string();
            if (any) {
                svg << "<g class=\"series\" data-series=\"" << ser.name << "\" fill=\"none\" stroke=\"" << ser.colour
                    << "\" stroke-width=\"1.6\" stroke-linejoin=\"round\" "
                    << "stroke-linecap=\"round\"" << dash << ">";
                for (std::string& run : runs) {
                    // a lone point between gaps: a zero-length line, drawn as a round dot
                    if (run.find(' ') == std::string::npos) run += " " + run;
                    svg << "<polyline points=\"" << run << "\"/>";
                }
                svg << "</g>\n";
                if (!dots.empty()) svg << "<g fill=\"" << ser.colour << "\">" << dots << "</g>\n";
            }
            const int lx = kLeft + kPlotW + 14;
            svg << "<g class=\"legend\"><line x1=\"" << lx << "\" y1=\"" << legendY << "\" x2=\"" << lx + 22
                << "\" y2=\"" << legendY << "\" stroke=\"" << ser.colour << "\" stroke-width=\"2.5\"" << dash
                << "/><text x=\"" << lx + 28 << "\" y=\"" << legendY << "\" dy=\"0.35em\" fill=\""
                << (any ? "#222" : "#999") << "\">" << XmlText::escape(ser.name) << (any ? "" : " (none)")
                << "</text></g>\n";
            legendY += 20;
        }
        svg << "</g>\n";
        y0 += kPanelH;
    }
    svg << "<text class=\"xlabel\" x=\"" << kLeft + kPlotW / 2 << "\" y=\"" << height - 10
        << "\" text-anchor=\"middle\">"
        << (time.useClock ? "time of day (instrument clock)" : "time since the first sample (s)") << "</text>\n";
    svg << "</svg>\n";
    return svg.str();
}
