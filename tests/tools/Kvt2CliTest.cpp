// The kvt2 program as a user runs it: help on every command, argument
// errors with a non-zero exit, and the commands against a simulator.
#include "MeasurementWriter.h"
#include "SimInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

struct CliRun {
  int exitCode;
  std::string out;
};

// Our own binary with fixed arguments: stderr folded into the output, or
// dropped where only the results on stdout are wanted.
CliRun kvt2(const std::string& args, bool withStderr = true) {
  std::string cmd = std::string(KVT2_BINARY_DIR) + "/kvt2 " + args +
                    (withStderr ? " 2>&1" : " 2>/dev/null");
  CliRun r{-1, {}};
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string tempPath(const char* name) {
  return std::string(KVT2_BINARY_DIR) + "/kvt2clitest_" + name;
}

}  // namespace

TEST(Kvt2CliTest, HelpOnEveryCommand) {
  for (const char* cmd : {"", "info", "scan", "config", "plot"}) {
    CliRun r = kvt2(std::string(cmd) + " --help");
    EXPECT_EQ(0, r.exitCode) << cmd;
    EXPECT_NE(std::string::npos, r.out.find("Usage")) << cmd << ": " << r.out;
  }
}

TEST(Kvt2CliTest, ArgumentErrorsExitNonZero) {
  const struct {
    const char* args;
    const char* why;
  } bad[] = {
      {"", "no command"},
      {"bogus", "unknown command"},
      {"info", "missing host"},
      {"scan 127.0.0.1 --format xml", "unknown format"},
      {"scan 127.0.0.1 --handle 4", "handle out of range"},
      {"scan 127.0.0.1 --count 5 --duration 2", "count and duration together"},
      {"scan 127.0.0.1 --harmonics 5", "harmonic out of range"},
      {"scan 127.0.0.1 --config /nonexistent/file", "missing config file"},
      {"plot", "plot without output"},
      {"config 127.0.0.1", "config without --save or --apply"},
  };
  for (const auto& c : bad) {
    CliRun r = kvt2(c.args);
    EXPECT_NE(0, r.exitCode) << c.why << ": " << r.out;
    EXPECT_FALSE(r.out.empty()) << c.why;
  }
}

TEST(Kvt2CliTest, ConnectFailurePrintsTheLibraryText) {
  // nothing listens on this loopback address
  CliRun r = kvt2("info 127.0.7.250 --timeout 300");
  EXPECT_NE(0, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("VelkKVT2 Error, Client not connected to host.")) << r.out;
}

class Kvt2CliSimTest : public ::testing::Test {
protected:
  void SetUp() override { sim_.start("127.0.7.1", 10050); }
  void TearDown() override { sim_.stop(); }
  SimInstrument sim_{SimOptions{}};
};

TEST_F(Kvt2CliSimTest, InfoScanConfigAndPlot) {
  CliRun info = kvt2("info 127.0.7.1 -q", false);
  ASSERT_EQ(0, info.exitCode) << info.out;
  EXPECT_NE(std::string::npos, info.out.find("revision: "));
  EXPECT_NE(std::string::npos, info.out.find("component 3: "));
  EXPECT_NE(std::string::npos, info.out.find("StdCfg.Fund.NumberOf="));

  std::string saved = tempPath("saved.properties");
  CliRun save = kvt2("config 127.0.7.1 -q --save " + saved);
  ASSERT_EQ(0, save.exitCode) << save.out;
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("Attn.Voltage="));

  std::string cfg = tempPath("apply.properties");
  std::ofstream(cfg) << "StdCfg.Fund.NumberOf=1\nStdCfg.Fund1.Freq=13560000\n"
                        "StdCfg.Fund1.HarmSel=1{1}\nAttn.Voltage=12\n";
  CliRun apply = kvt2("config 127.0.7.1 -q --apply " + cfg);
  ASSERT_EQ(0, apply.exitCode) << apply.out;

  CliRun csv = kvt2("scan 127.0.7.1 -q --fund 13560000 --harmonics 1 --rate 20 --count 6 --format csv", false);
  ASSERT_EQ(0, csv.exitCode) << csv.out;
  std::istringstream lines(csv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(MeasurementWriter::csvHeader(), line);
  int rows = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(13, std::count(line.begin(), line.end(), ',')) << line;
    ++rows;
  }
  EXPECT_EQ(6, rows);

  std::string csvFile = tempPath("scan.csv"), svgFile = tempPath("scan.svg");
  std::ofstream(csvFile) << csv.out;
  CliRun plot = kvt2("plot -q --input " + csvFile + " --output " + svgFile);
  ASSERT_EQ(0, plot.exitCode) << plot.out;
  std::ifstream svg(svgFile);
  std::stringstream svgText;
  svgText << svg.rdbuf();
  EXPECT_NE(std::string::npos, svgText.str().find("<polyline"));
}
