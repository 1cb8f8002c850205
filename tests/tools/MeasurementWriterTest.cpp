// Output shapes of kvt2 scan: CSV with its header, one JSON object per line,
// plain table lines when not on a terminal.
#include "MeasurementWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string capture(MeasurementWriter::Format format, const std::vector<KVT2_Measurement>& ms) {
  std::FILE* f = std::tmpfile();
  EXPECT_NE(nullptr, f);
  KVT2_DatasetHeader h{};
  h.flags = 0x6;
  h.numEntries = static_cast<uint16_t>(ms.size());
  h.timestamp = {20210420, 130509, 123456};
  MeasurementWriter w(f, format, false);
  w.begin();
  for (const auto& m : ms) w.write(h, m);
  w.end();
  std::rewind(f);
  std::string out;
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

KVT2_Measurement fiftyOhm() {
  KVT2_Measurement m{};
  m.fund = 1;
  m.harmonic = 1;
  m.imdOrder = -2;
  m.state = 3;
  m.voltage = 10;
  m.current = 0.2f;
  m.impedance = 50;
  m.resistance = 50;
  m.power = 2;
  m.forwardPower = 2;
  return m;
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

}  // namespace

TEST(MeasurementWriterTest, CsvHasHeaderAndOneRowPerMeasurement) {
  auto out = lines(capture(MeasurementWriter::Format::Csv, {fiftyOhm(), fiftyOhm()}));
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(MeasurementWriter::csvHeader(), out[0]);
  EXPECT_EQ("2021-04-20T13:05:09.123456,1,1,-2,3,10,0.2,0,50,50,0,2,2,0", out[1]);
  EXPECT_EQ(out[1], out[2]);
}

TEST(MeasurementWriterTest, JsonLinesAreObjectsWithNullForNonFinite) {
  KVT2_Measurement m = fiftyOhm();
  m.impedance = NAN;
  auto out = lines(capture(MeasurementWriter::Format::Jsonl, {m}));
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ('{', out[0].front());
  EXPECT_EQ('}', out[0].back());
  EXPECT_NE(std::string::npos, out[0].find("\"time\":\"2021-04-20T13:05:09.123456\""));
  EXPECT_NE(std::string::npos, out[0].find("\"flags\":6"));
  EXPECT_NE(std::string::npos, out[0].find("\"imd\":-2"));
  EXPECT_NE(std::string::npos, out[0].find("\"impedance\":null"));
  EXPECT_EQ(std::string::npos, out[0].find("nan"));
}

TEST(MeasurementWriterTest, PipedTableIsPlainLinesWithoutEscapes) {
  std::string out = capture(MeasurementWriter::Format::Table, {fiftyOhm(), fiftyOhm()});
  EXPECT_EQ(std::string::npos, out.find('\x1b'));
  EXPECT_EQ(3u, lines(out).size());
}

TEST(MeasurementWriterTest, FormatNames) {
  MeasurementWriter::Format f;
  EXPECT_TRUE(MeasurementWriter::parseFormat("jsonl", f));
  EXPECT_EQ(MeasurementWriter::Format::Jsonl, f);
  EXPECT_FALSE(MeasurementWriter::parseFormat("xml", f));
}
