// One measured product of a scan: which fundamental, which multiple of it or
// which intermodulation product, in which pulse state. The key under which
// the Smith chart draws a trace and the summary gathers its statistics.
#pragma once

#include <string>
#include <tuple>

struct MeasurementProduct {
    int fund = 1;      // 1..3
    int harmonic = 1;  // multiple of the fundamental frequency, 1 = itself
    int imd = 0;       // intermodulation coefficient -3..3, 0 otherwise
    int state = 1;     // pulse state 1..4

    // "fund 1", "fund 1 ×2", "fund 2 imd −1", each followed by " state S"
    std::string label() const;

    bool operator<(const MeasurementProduct& o) const {
        return std::tie(fund, harmonic, imd, state) < std::tie(o.fund, o.harmonic, o.imd, o.state);
    }
    bool operator==(const MeasurementProduct& o) const {
        return std::tie(fund, harmonic, imd, state) == std::tie(o.fund, o.harmonic, o.imd, o.state);
    }
};
