// Reads back what `kvt2 scan --format csv` wrote, for the summary and the
// Smith chart of a saved scan. Columns are found by their names in the
// header, so the derived columns after the first sixteen may be there or not.
#pragma once

#include "MeasurementProduct.h"

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

class ScanCsv {
public:
    // No measured or derived value comes near this; a larger one, an
    // infinity or "nan" in the file reads as NaN, like an empty cell.
    static constexpr double kMaxMagnitude = 1e100;

    // One measurement row; numbers that were empty or unreadable are NaN.
    struct Row {
        std::string time;
        MeasurementProduct product;
        double impedance = 0, phase = 0, resistance = 0, reactance = 0, power = 0;
        double vswr = 0;  // NaN when the column is empty (undefined) or absent
    };

    // Throws std::runtime_error ("line 1: not a scan CSV: ...") when the
    // first line is not a scan header (one of the columns this reader needs
    // is missing).
    explicit ScanCsv(std::istream& in);

    // The next row into `row`; false at the end. Rows whose product columns
    // are not whole numbers in range are skipped and counted.
    bool next(Row& row);
    bool hasVswr() const { return vswrColumn_ != kAbsent; }
    std::size_t skippedRows() const { return skipped_; }
    // The line of the first skipped row (the header is line 1); 0 when none.
    std::size_t firstSkippedLine() const { return firstSkipped_; }

private:
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

    std::istream& in_;
    std::size_t time_, fund_, harmonic_, imd_, state_, impedance_, phase_, resistance_, reactance_, power_;
    std::size_t vswrColumn_ = kAbsent;
    std::size_t width_ = 0;  // cells a row needs to reach every column read
    std::size_t skipped_ = 0;
    std::size_t line_ = 0;  // lines read so far
    std::size_t firstSkipped_ = 0;
};
