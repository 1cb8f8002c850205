#include "MeasurementWriter.h"

#include <cinttypes>
#include <cmath>

namespace {
const char* kTableHeader =
    "time                        fund harm  imd st   voltage    current    phase°"
    "    |Z| Ω      R Ω        X Ω        P W        Pfwd W     Prefl W";
}

MeasurementWriter::MeasurementWriter(std::FILE* out, Format format, bool refreshInPlace)
    : out_(out), format_(format), refresh_(refreshInPlace && format == Format::Table) {}

bool MeasurementWriter::parseFormat(const std::string& text, Format& format) {
  if (text == "table") format = Format::Table;
  else if (text == "csv") format = Format::Csv;
  else if (text == "jsonl") format = Format::Jsonl;
  else return false;
  return true;
}

const char* MeasurementWriter::csvHeader() {
  return "time,fund,harmonic,imd,state,voltage,current,phase,impedance,resistance,"
         "reactance,power,forward_power,reflected_power";
}

std::string MeasurementWriter::timeText(const VCT_timestamp& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%06u",
                unsigned(t.date / 10000), unsigned(t.date / 100 % 100), unsigned(t.date % 100),
                unsigned(t.time / 10000), unsigned(t.time / 100 % 100), unsigned(t.time % 100),
                unsigned(t.microseconds % 1000000));
  return buf;
}

void MeasurementWriter::begin() {
  if (format_ == Format::Csv) std::fprintf(out_, "%s\n", csvHeader());
  else if (format_ == Format::Table && !refresh_) std::fprintf(out_, "%s\n", kTableHeader);
  std::fflush(out_);
}

void MeasurementWriter::tableRow(const std::string& time, const KVT2_Measurement& m) {
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "%-26s %4u %4u %4d %2u %10.4g %10.4g %8.2f %10.4g %10.4g %10.4g %10.4g %10.4g %10.4g",
                time.c_str(), unsigned(m.fund), unsigned(m.harmonic), int(m.imdOrder),
                unsigned(m.state), double(m.voltage), double(m.current), double(m.phase),
                m.impedance, m.resistance, m.reactance, m.power, m.forwardPower,
                m.reflectedPower);
  if (!refresh_) {
    std::fprintf(out_, "%s\n", buf);
    return;
  }
  latest_[{m.fund, m.harmonic, m.imdOrder, m.state}] = buf;
}

void MeasurementWriter::redraw() {
  if (drawnLines_ > 0) std::fprintf(out_, "\x1b[%dA", drawnLines_);
  std::fprintf(out_, "\x1b[2K%s\n", kTableHeader);
  for (const auto& row : latest_) std::fprintf(out_, "\x1b[2K%s\n", row.second.c_str());
  drawnLines_ = 1 + static_cast<int>(latest_.size());
}

void MeasurementWriter::write(const KVT2_DatasetHeader& header, const KVT2_Measurement& m) {
  std::string time = timeText(header.timestamp);
  switch (format_) {
    case Format::Table:
      tableRow(time, m);
      if (refresh_) redraw();
      break;
    case Format::Csv:
      std::fprintf(out_, "%s,%u,%u,%d,%u,%.7g,%.7g,%.7g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g\n",
                   time.c_str(), unsigned(m.fund), unsigned(m.harmonic), int(m.imdOrder),
                   unsigned(m.state), double(m.voltage), double(m.current), double(m.phase),
                   m.impedance, m.resistance, m.reactance, m.power, m.forwardPower,
                   m.reflectedPower);
      break;
    case Format::Jsonl: {
      // JSON has no NaN or infinity: such values become null
      auto num = [](double v, int digits) {
        if (!std::isfinite(v)) return std::string("null");
        char b[40];
        std::snprintf(b, sizeof b, "%.*g", digits, v);
        return std::string(b);
      };
      std::fprintf(out_,
                   "{\"time\":\"%s\",\"flags\":%" PRIu32 ",\"fund\":%u,\"harmonic\":%u,\"imd\":%d,"
                   "\"state\":%u,\"voltage\":%s,\"current\":%s,\"phase\":%s,"
                   "\"impedance\":%s,\"resistance\":%s,\"reactance\":%s,"
                   "\"power\":%s,\"forward_power\":%s,\"reflected_power\":%s}\n",
                   time.c_str(), header.flags, unsigned(m.fund), unsigned(m.harmonic),
                   int(m.imdOrder), unsigned(m.state), num(m.voltage, 7).c_str(),
                   num(m.current, 7).c_str(), num(m.phase, 7).c_str(),
                   num(m.impedance, 10).c_str(), num(m.resistance, 10).c_str(),
                   num(m.reactance, 10).c_str(), num(m.power, 10).c_str(),
                   num(m.forwardPower, 10).c_str(), num(m.reflectedPower, 10).c_str());
      break;
    }
  }
  std::fflush(out_);
}

void MeasurementWriter::end() { std::fflush(out_); }
