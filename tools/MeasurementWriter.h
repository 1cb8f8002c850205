// Prints the measurements a scan hands out: an aligned table that refreshes
// in place on a terminal (plain lines when piped), CSV, or JSON lines.
#pragma once

#include "VelkKVT2API.h"

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

class MeasurementWriter {
public:
  enum class Format { Table, Csv, Jsonl };

  MeasurementWriter(std::FILE* out, Format format, bool refreshInPlace);

  static bool parseFormat(const std::string& text, Format& format);
  // The CSV header line (without the newline); also what plot reads.
  static const char* csvHeader();
  // "2021-04-20T13:05:09.123456" from a dataset time stamp.
  static std::string timeText(const VCT_timestamp& t);

  void begin();
  void write(const KVT2_DatasetHeader& header, const KVT2_Measurement& m);
  void end();

private:
  void tableRow(const std::string& time, const KVT2_Measurement& m);
  void redraw();

  std::FILE* out_;
  Format format_;
  bool refresh_;
  int drawnLines_ = 0;
  // latest row per (fund, harmonic, imd order, state), for the refreshing table
  std::map<std::tuple<int, int, int, int>, std::string> latest_;
};
