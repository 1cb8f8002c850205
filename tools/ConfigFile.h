// The instrument's configuration as a property file of key=value lines,
// under the keys the library's configuration objects use ("StdCfg.Fund1.Freq",
// "Attn.Voltage", "AvgEx.WinSize" ...). The kvt2 tool reads and writes it
// through the public records only.
#pragma once

#include "VelkKVT2API.h"

#include <map>
#include <string>

struct InstrumentConfig {
  KVT2_StdConfig std{};
  KVT2_Fundamental funds[3]{};
  KVT2_State states[4]{};
  KVT_attn attn{};
  KVT2_AvgConfig avg{};
  bool hasStd = false;
  bool hasAttn = false;
  bool hasAvg = false;
};

class ConfigFile {
public:
  // Parses key=value lines ('#' and '!' start comments); throws
  // std::runtime_error naming the line of anything it cannot read.
  static std::map<std::string, std::string> parse(const std::string& text);

  // Applies the keys present in `props` over `cfg` (which holds defaults);
  // sets the has* flags of the groups that appeared. Throws on a bad value.
  static void apply(const std::map<std::string, std::string>& props, InstrumentConfig& cfg);

  // The configuration as property text, every key of every group written.
  static std::string format(const InstrumentConfig& cfg);

  static std::string readFile(const std::string& path);
  static void writeFile(const std::string& path, const std::string& text);
};
