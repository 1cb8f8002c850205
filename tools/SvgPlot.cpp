#include "SvgPlot.h"

#include "MeasurementWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace {

std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream s(line);
  std::string cell;
  while (std::getline(s, cell, ',')) cells.push_back(cell);
  return cells;
}

double number(const std::string& s) {
  try {
    return std::stod(s);
  } catch (const std::exception&) {
    return NAN;
  }
}

std::string escapeXml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

struct Series {
  const char* name;
  const char* colour;
  double SvgPlot::Sample::*field;
};

std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4g", v);
  return b;
}

}  // namespace

double SvgPlot::parseTime(const std::string& iso) {
  int y, mo, d, h, mi;
  double s;
  if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s) != 6) return NAN;
  // days are enough for a scan's span; months only matter across a month end
  return ((d * 24.0 + h) * 60.0 + mi) * 60.0 + s + (mo * 31.0 + (y - 2000) * 372.0) * 86400.0;
}

std::vector<SvgPlot::Sample> SvgPlot::fromCsv(const std::string& csv, int fund, int harmonic,
                                              int imd, int state) {
  std::istringstream in(csv);
  std::string line;
  if (!std::getline(in, line)) throw std::runtime_error("empty CSV");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != MeasurementWriter::csvHeader())
    throw std::runtime_error("not a scan CSV (expected the header of kvt2 scan --format csv)");
  std::vector<Sample> samples;
  double t0 = NAN;
  while (std::getline(in, line)) {
    auto c = splitCsv(line);
    if (c.size() < 14) continue;
    if (number(c[1]) != fund || number(c[2]) != harmonic || number(c[3]) != imd ||
        number(c[4]) != state)
      continue;
    double t = parseTime(c[0]);
    if (std::isnan(t)) continue;
    if (std::isnan(t0)) t0 = t;
    Sample s;
    s.t = t - t0;
    s.phase = number(c[7]);
    s.impedance = number(c[8]);
    s.forward = number(c[12]);
    s.reflected = number(c[13]);
    samples.push_back(s);
  }
  return samples;
}

std::string SvgPlot::render(const std::vector<Sample>& samples, const std::string& title) {
  const int width = 900, panelH = 200, left = 80, right = 20, top = 50, gap = 40;
  const struct Panel {
    const char* label;
    std::vector<Series> series;
  } panels[] = {
      {"|Z| (Ω)", {{"impedance", "#1f77b4", &Sample::impedance}}},
      {"phase (°)", {{"phase", "#d62728", &Sample::phase}}},
      {"power (W)",
       {{"forward", "#2ca02c", &Sample::forward}, {"reflected", "#ff7f0e", &Sample::reflected}}},
  };
  const int height = top + 3 * (panelH + gap) + 10;
  double tMax = samples.empty() ? 1.0 : std::max(samples.back().t, 1e-9);

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg << "<text x=\"" << width / 2 << "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">"
      << escapeXml(title) << "</text>\n";
  if (samples.empty()) {
    svg << "<text x=\"" << width / 2 << "\" y=\"" << height / 2
        << "\" text-anchor=\"middle\">no samples</text>\n</svg>\n";
    return svg.str();
  }
  int y0 = top;
  for (const Panel& p : panels) {
    double lo = INFINITY, hi = -INFINITY;
    for (const Sample& s : samples)
      for (const Series& ser : p.series) {
        double v = s.*(ser.field);
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      }
    if (!std::isfinite(lo)) lo = 0, hi = 1;
    if (hi - lo < 1e-12) lo -= 0.5, hi += 0.5;
    double pad = (hi - lo) * 0.05;
    lo -= pad, hi += pad;
    const int plotW = width - left - right;
    auto X = [&](double t) { return left + t / tMax * plotW; };
    auto Y = [&](double v) { return y0 + panelH - (v - lo) / (hi - lo) * panelH; };

    svg << "<rect x=\"" << left << "\" y=\"" << y0 << "\" width=\"" << plotW << "\" height=\""
        << panelH << "\" fill=\"none\" stroke=\"#888\"/>\n";
    svg << "<text x=\"12\" y=\"" << y0 + panelH / 2 << "\" transform=\"rotate(-90 12 "
        << y0 + panelH / 2 << ")\" text-anchor=\"middle\">" << escapeXml(p.label) << "</text>\n";
    for (int i = 0; i <= 4; ++i) {
      double v = lo + (hi - lo) * i / 4;
      svg << "<text x=\"" << left - 6 << "\" y=\"" << Y(v) + 4 << "\" text-anchor=\"end\">"
          << fmt(v) << "</text>\n";
    }
    svg << "<text x=\"" << width - right << "\" y=\"" << y0 + panelH + 16
        << "\" text-anchor=\"end\">" << fmt(tMax) << " s</text>\n";
    int legendX = left + 10;
    for (const Series& ser : p.series) {
      svg << "<polyline fill=\"none\" stroke=\"" << ser.colour << "\" stroke-width=\"1.5\" points=\"";
      for (const Sample& s : samples) {
        double v = s.*(ser.field);
        if (std::isfinite(v)) svg << fmt(X(s.t)) << "," << fmt(Y(v)) << " ";
      }
      svg << "\"/>\n";
      svg << "<text x=\"" << legendX << "\" y=\"" << y0 + 14 << "\" fill=\"" << ser.colour
          << "\">" << ser.name << "</text>\n";
      legendX += 80;
    }
    y0 += panelH + gap;
  }
  svg << "</svg>\n";
  return svg.str();
}
