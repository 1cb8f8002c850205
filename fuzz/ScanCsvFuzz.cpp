// A scan CSV as a user hands it to `kvt2 summary`, `kvt2 plot` and
// `kvt2 plot --smith`: any text, long lines, missing and extra columns,
// numbers out of range, NaN and infinities. Every reader either refuses the
// file with a message naming line 1 or reads it; a row it reads has a
// product in range and no value a measurement cannot have, and every row is
// either read or counted as skipped. The summary and both charts come out
// complete and carry no "nan" or "inf".
//
// The first byte picks the product the chart draws (fund, harmonic, imd,
// state from its bits); the rest is the file.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "ScanCsv.h"
#include "ScanSummary.h"
#include "SmithChart.h"
#include "SvgPlot.h"

namespace {

bool inRange(const MeasurementProduct& p) {
    return p.fund >= 1 && p.fund <= 3 && p.harmonic >= 1 && p.harmonic <= 5 && p.imd >= -3 && p.imd <= 3 &&
           p.state >= 1 && p.state <= 4;
}

bool readable(double v) {
    return std::isnan(v) || std::fabs(v) <= ScanCsv::kMaxMagnitude;
}

void expectRefusal(const std::runtime_error& e) {
    FUZZ_CHECK(std::string(e.what()).rfind("line 1: ", 0) == 0);
}

// The document is whole, and no coordinate in it is NaN or infinite (what
// printf makes of them); texts from the file may say anything.
void expectCleanDocument(const std::string& svg) {
    FUZZ_CHECK(svg.rfind("<svg", 0) == 0);
    FUZZ_CHECK(svg.size() >= 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0);
    static const char* const kGeometry[] = {"x",  "y",  "x1",    "y1",     "x2",     "y2", "cx",        "cy",     "r",
                                            "rx", "ry", "width", "height", "points", "d",  "transform", "viewBox"};
    for (std::size_t at = svg.find("=\""); at != std::string::npos; at = svg.find("=\"", at + 2)) {
        std::size_t nameStart = at;
        while (nameStart > 0 &&
               (std::isalnum(static_cast<unsigned char>(svg[nameStart - 1])) || svg[nameStart - 1] == '-'))
            --nameStart;
        const std::string name = svg.substr(nameStart, at - nameStart);
        const std::size_t end = svg.find('"', at + 2);
        FUZZ_CHECK(end != std::string::npos);
        const std::string value = svg.substr(at + 2, end - at - 2);
        for (const char* g : kGeometry)
            if (name == g) FUZZ_CHECK(value.find("nan") == std::string::npos && value.find("inf") == std::string::npos);
    }
}

// Lines after the header that are not blank.
std::size_t rowLines(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::size_t rows = 0;
    if (!std::getline(in, line)) return 0;
    while (std::getline(in, line)) rows += !(line.empty() || line == "\r");
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 100000) return 0;
    const uint8_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The row reader of the summary and the Smith chart.
    try {
        std::istringstream in(text);
        ScanCsv csv(in);
        ScanCsv::Row row;
        std::size_t read = 0;
        while (csv.next(row)) {
            ++read;
            FUZZ_CHECK(inRange(row.product));
            for (double v : {row.impedance, row.phase, row.resistance, row.reactance, row.power, row.vswr})
                FUZZ_CHECK(readable(v));
        }
        FUZZ_CHECK(read + csv.skippedRows() == rowLines(text));
        FUZZ_CHECK((csv.skippedRows() == 0) == (csv.firstSkippedLine() == 0));
        FUZZ_CHECK(csv.firstSkippedLine() == 0 || csv.firstSkippedLine() >= 2);
    } catch (const std::runtime_error& e) {
        expectRefusal(e);
    }
    try {
        std::istringstream in(text);
        const ScanSummary summary = ScanSummary::fromCsv(in, std::nullopt);
        const std::string table = summary.format();
        FUZZ_CHECK(table.find("nan") == std::string::npos && table.find("inf") == std::string::npos);
    } catch (const std::runtime_error& e) {
        expectRefusal(e);
    }
    try {
        std::istringstream in(text);
        const std::vector<SmithChart::Trace> traces = SmithChart::tracesFromCsv(in);
        expectCleanDocument(SmithChart(50.0).render(traces, "fuzz"));
    } catch (const std::runtime_error& e) {
        expectRefusal(e);
    }

    // The chart over time of one product.
    const int fund = 1 + pick % 3, harmonic = 1 + (pick >> 2) % 5, imd = (pick & 0x80) ? -1 : 0, state = 1;
    try {
        const std::vector<SvgPlot::Sample> samples = SvgPlot::fromCsv(text, fund, harmonic, imd, state);
        for (const SvgPlot::Sample& s : samples) {
            FUZZ_CHECK(s.fund == fund && s.harmonic == harmonic && s.imd == imd && s.state == state);
            FUZZ_CHECK(std::isfinite(s.t));
            for (double v : {s.impedance, s.phase, s.forward, s.reflected, s.frequency, s.power})
                FUZZ_CHECK(readable(v));
        }
        expectCleanDocument(SvgPlot::render(samples, "fuzz"));
    } catch (const std::runtime_error& e) {
        expectRefusal(e);
    }
    return 0;
}
