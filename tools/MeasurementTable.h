// The table `kvt2 scan` prints for someone watching an RF load: one line per
// product (fundamental, multiple, intermodulation coefficient, pulse state)
// with its frequency, impedance, VSWR and powers, fitted to the terminal's
// width.
// MeasurementWriter prints it; every line has exactly width() characters.
#pragma once

#include "RfLoad.h"
#include "VelkKVT2API.h"

#include <string>
#include <vector>

class MeasurementTable {
public:
    // The widest line allowed; columns that do not fit are left out, the least
    // needed first (voltage, frequency, reflected and forward power, R, X, net
    // power ...): 80 columns show the impedance as |Z|, phase, R and X, the
    // VSWR and the three powers; 60 columns all but forward and reflected
    // power. VSWR is against the reference impedance z0.
    explicit MeasurementTable(int maxWidth = 80, double z0 = RfLoad::kDefaultZ0);

    // Column names, and under them their units.
    std::string nameLine() const;
    std::string unitLine() const;
    std::string row(const KVT2_Measurement& m) const;
    // The length of every line above (ASCII only, so also its screen width).
    int width() const { return width_; }

    // `value` right-aligned in `width` characters with at most `decimals`
    // decimals; fewer decimals, then engineering form, when it would not fit,
    // and engineering form for a value too small to show (never 0 for what
    // is not 0). Not-a-number and infinities are written as such.
    static std::string fit(double value, int width, int decimals);
    // Four significant digits and an SI prefix, right-aligned: "12.35m",
    // "-400.0u", "1.235M" (u is micro). A value beyond the prefixes fills
    // the cell with '#'; one below them shows as 0.
    static std::string engineering(double value, int width);

private:
    std::vector<int> shown_;  // indices into the column table, in display order
    int width_ = 0;
    double z0_;
};
