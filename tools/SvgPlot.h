// Draws a scan as an SVG chart: impedance magnitude, phase and forward /
// reflected power over time, one panel each, from the CSV that `kvt2 scan
// --format csv` writes.
#pragma once

#include <string>
#include <vector>

class SvgPlot {
public:
  struct Sample {
    double t = 0;  // seconds since the first sample
    double impedance = 0, phase = 0, forward = 0, reflected = 0;
  };

  // Reads the rows of one component (fund/harmonic/imd/state) from scan CSV.
  // Throws std::runtime_error when the header is not the scan's header.
  static std::vector<Sample> fromCsv(const std::string& csv, int fund, int harmonic, int imd,
                                     int state);
  static std::string render(const std::vector<Sample>& samples, const std::string& title);

private:
  static double parseTime(const std::string& iso);
};
