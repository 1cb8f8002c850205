// Property files of the kvt2 tool: the keys of the configuration objects,
// a full round trip through text, and the errors a user can make.
#include "ConfigFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

InstrumentConfig sample() {
  InstrumentConfig cfg;
  cfg.std = {2, 1500, 50, 3, 20000};
  cfg.funds[0].Freq = 13560000;
  cfg.funds[0].HarmSel[0] = 1;
  cfg.funds[0].HarmSel[2] = 1;
  cfg.funds[0].DetFilter = 2;
  cfg.funds[0].vNoiseLevel = 2.5f;
  cfg.funds[0].iNoiseLevel = 0.03125f;
  cfg.funds[0].viTrackSel = 1;
  cfg.funds[0].MeasMode = 2;
  cfg.funds[0].TrackingMode = 1;
  for (int m = 0; m < 4; ++m) cfg.funds[0].StateFreq[m] = 13560000 + 1000 * m;
  cfg.funds[1].Freq = 2000000;
  cfg.funds[1].IMF2 = 1;
  cfg.funds[1].IMSel = 2;
  cfg.funds[1].StateFreq[0] = 2000000;
  for (int n = 0; n < 4; ++n) cfg.states[n] = {1000u + 2000u * n, 900u + n, 3u};
  cfg.attn = {0, 18, 24, 40};
  cfg.avg.IsEnabled = 1;
  cfg.avg.WinSize = 8;
  cfg.hasStd = cfg.hasAttn = cfg.hasAvg = true;
  return cfg;
}

}  // namespace

TEST(ConfigFileTest, RoundTripKeepsEveryField) {
  InstrumentConfig in = sample();
  std::string text = ConfigFile::format(in);
  InstrumentConfig out;
  ConfigFile::apply(ConfigFile::parse(text), out);
  EXPECT_TRUE(out.hasStd && out.hasAttn && out.hasAvg);
  EXPECT_EQ(0, std::memcmp(&in.std, &out.std, sizeof in.std));
  EXPECT_EQ(0, std::memcmp(in.funds, out.funds, 2 * sizeof(KVT2_Fundamental)));
  EXPECT_EQ(0, std::memcmp(in.states, out.states, sizeof in.states));
  EXPECT_EQ(0, std::memcmp(&in.attn, &out.attn, sizeof in.attn));
  EXPECT_EQ(in.avg.IsEnabled, out.avg.IsEnabled);
  EXPECT_EQ(in.avg.WinSize, out.avg.WinSize);
}

TEST(ConfigFileTest, WritesTheObjectsOwnKeys) {
  std::string text = ConfigFile::format(sample());
  for (const char* line : {"StdCfg.Fund.NumberOf=2\n", "StdCfg.Fund1.Freq=13560000\n",
                           "StdCfg.Fund1.HarmSel=2{1,3}\n", "StdCfg.Fund1.S4.StateFreq=13563000\n",
                           "StdCfg.Fund2.IMSel=2\n", "StdCfg.PulseSyncDelay=1500\n",
                           "StdCfg.States.PulsePeriod=20000\n", "StdCfg.States4.TrkStateDelay=7000\n",
                           "Attn.IsAuto=false\n", "Attn.Voltage=18\n", "AvgEx.IsEnabled=true\n",
                           "AvgEx.WinSize=8\n"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  }
  // only the fundamentals in use have keys
  EXPECT_EQ(std::string::npos, text.find("StdCfg.Fund3."));
}

TEST(ConfigFileTest, AppliesOnlyThePresentKeysOverDefaults) {
  InstrumentConfig cfg;
  cfg.std.DataUpdateRate = 100;
  cfg.attn = {1, 6, 6, 10};
  ConfigFile::apply(ConfigFile::parse("# comment\n\nAttn.Voltage = 12\r\n"), cfg);
  EXPECT_FALSE(cfg.hasStd);
  EXPECT_FALSE(cfg.hasAvg);
  EXPECT_TRUE(cfg.hasAttn);
  EXPECT_EQ(12, cfg.attn.Voltage);
  EXPECT_EQ(6, cfg.attn.Current);
  EXPECT_EQ(100u, cfg.std.DataUpdateRate);
}

TEST(ConfigFileTest, HarmonicListIgnoresTheFundamentalBit) {
  InstrumentConfig cfg;
  ConfigFile::apply(ConfigFile::parse("StdCfg.Fund1.HarmSel=3{0,2,4}\n"), cfg);
  EXPECT_EQ(0u, cfg.funds[0].HarmSel[0]);
  EXPECT_EQ(1u, cfg.funds[0].HarmSel[1]);
  EXPECT_EQ(0u, cfg.funds[0].HarmSel[2]);
  EXPECT_EQ(1u, cfg.funds[0].HarmSel[3]);
}

TEST(ConfigFileTest, RefusesWhatItCannotRead) {
  const struct {
    const char* text;
    const char* why;
  } bad[] = {
      {"no equals sign\n", "line without '='"},
      {"=5\n", "empty key"},
      {"StdCfg.Fund1.Freq=abc\n", "not a number"},
      {"StdCfg.Fund1.Freq=-5\n", "negative"},
      {"StdCfg.Fund1.Freq=99999999999\n", "above 32 bits"},
      {"Attn.Voltage=300\n", "byte field above 255"},
      {"Attn.IsAuto=maybe\n", "not a flag"},
      {"StdCfg.Fund1.HarmSel=1,2\n", "list without braces"},
      {"StdCfg.Fund1.HarmSel=1{7}\n", "harmonic bit above 4"},
      {"StdCfg.Fund.NumberOf=4\n", "more than three fundamentals"},
      {"StdCfg.States.NumberOf=5\n", "more than four states"},
      {"StdCfg.Fund1.vNoiseLevel=1.5x\n", "trailing garbage in a float"},
  };
  for (const auto& c : bad) {
    InstrumentConfig cfg;
    EXPECT_THROW(ConfigFile::apply(ConfigFile::parse(c.text), cfg), std::runtime_error) << c.why;
  }
}
