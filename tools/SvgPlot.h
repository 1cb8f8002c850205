// Draws a scan as an SVG chart: impedance magnitude, phase and power over
// time, one panel each, for one measured product (fundamental, harmonic,
// intermodulation order, pulse state), from the CSV that `kvt2 scan --format
// csv` writes. Used by `kvt2 plot`.
#pragma once

#include <cmath>
#include <string>
#include <vector>

class SvgPlot {
public:
    struct Sample {
        double t = 0;  // seconds since the first sample
        double impedance = 0, phase = 0, forward = 0, reflected = 0;
        double frequency = NAN;  // Hz of the product; NaN when the file does not say
        double power = NAN;      // net power V*I*cos(phase)
        double clock = NAN;      // seconds since midnight at the instrument's clock, at t
        int fund = 1, harmonic = 1, imd = 0, state = 1;
    };

    // Reads the rows of one product (fund/harmonic/imd/state) from scan CSV;
    // empty cells read as NaN, which the chart leaves as a gap. Throws
    // std::runtime_error naming the expected header when the file is no scan.
    static std::vector<Sample> fromCsv(const std::string& csv, int fund, int harmonic, int imd, int state);
    // The chart; the subtitle names the product of the first sample.
    static std::string render(const std::vector<Sample>& samples, const std::string& title);

    // Round tick values (1, 2 or 5 times a power of ten) that enclose lo..hi:
    // the first is <= lo, the last >= hi, at most maxCount of them.
    static std::vector<double> ticks(double lo, double hi, int maxCount);
    // "fundamental 1 at 13.56 MHz, harmonic 2 (27.12 MHz), state 1"
    static std::string subtitle(const Sample& product);
    // "13.56 MHz", "400 kHz", "2.45 GHz"
    static std::string frequencyText(double hz);

private:
    static double parseTime(const std::string& iso, double* clock);
};
