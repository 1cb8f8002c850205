#include "ConfigFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

unsigned long toUnsigned(const std::string& key, const std::string& v) {
  try {
    size_t used = 0;
    long long n = std::stoll(v, &used, 0);
    if (used != v.size() || n < 0 || n > 0xFFFFFFFFLL) throw std::invalid_argument(v);
    return static_cast<unsigned long>(n);
  } catch (const std::exception&) {
    throw std::runtime_error("property " + key + ": not a whole number: '" + v + "'");
  }
}

float toFloat(const std::string& key, const std::string& v) {
  try {
    size_t used = 0;
    float f = std::stof(v, &used);
    if (used != v.size()) throw std::invalid_argument(v);
    return f;
  } catch (const std::exception&) {
    throw std::runtime_error("property " + key + ": not a number: '" + v + "'");
  }
}

bool toFlag(const std::string& key, const std::string& v) {
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  throw std::runtime_error("property " + key + ": not true/false: '" + v + "'");
}

// "2{1,3}": a count, then the elements in braces. Harmonic bit numbers 1..4
// select harmonics; bit 0 (the fundamental itself) is always measured.
void parseHarmonics(const std::string& key, const std::string& v, uint32_t sel[4]) {
  size_t open = v.find('{'), close = v.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open)
    throw std::runtime_error("property " + key + ": not a list like 2{1,3}: '" + v + "'");
  for (int k = 0; k < 4; ++k) sel[k] = 0;
  std::stringstream items(v.substr(open + 1, close - open - 1));
  std::string item;
  while (std::getline(items, item, ',')) {
    item = trim(item);
    if (item.empty()) continue;
    unsigned long bit = toUnsigned(key, item);
    if (bit > 4) throw std::runtime_error("property " + key + ": harmonic bit above 4");
    if (bit >= 1) sel[bit - 1] = 1;
  }
}

std::string harmonicsText(const uint32_t sel[4]) {
  std::string items;
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    if (sel[k] == 1) {
      items += (n++ ? "," : "") + std::to_string(k + 1);
    }
  }
  return std::to_string(n) + "{" + items + "}";
}

std::string fundKey(int n, const char* suffix) {
  return "StdCfg.Fund" + std::to_string(n) + suffix;
}

std::string stateKey(int n, const char* suffix) {
  return "StdCfg.States" + std::to_string(n) + suffix;
}

std::string floatText(float f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
  return buf;
}

}  // namespace

std::map<std::string, std::string> ConfigFile::parse(const std::string& text) {
  std::map<std::string, std::string> props;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == '!') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos || eq == 0)
      throw std::runtime_error("line " + std::to_string(number) + ": expected key=value");
    props[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
  }
  return props;
}

void ConfigFile::apply(const std::map<std::string, std::string>& props, InstrumentConfig& cfg) {
  auto get = [&](const std::string& key, auto&& assign) {
    auto it = props.find(key);
    if (it == props.end()) return false;
    assign(it->first, it->second);
    return true;
  };
  auto u32 = [&](const std::string& key, uint32_t& field) {
    return get(key, [&](const std::string& k, const std::string& v) {
      field = static_cast<uint32_t>(toUnsigned(k, v));
    });
  };
  auto u8 = [&](const std::string& key, uint8_t& field) {
    return get(key, [&](const std::string& k, const std::string& v) {
      unsigned long n = toUnsigned(k, v);
      if (n > 255) throw std::runtime_error("property " + k + ": above 255");
      field = static_cast<uint8_t>(n);
    });
  };
  auto f32 = [&](const std::string& key, float& field) {
    return get(key, [&](const std::string& k, const std::string& v) { field = toFloat(k, v); });
  };

  bool any = false;
  any |= u32("StdCfg.Fund.NumberOf", cfg.std.NumFunds);
  any |= u32("StdCfg.PulseSyncDelay", cfg.std.PulseSyncDelay);
  any |= u32("StdCfg.DataUpdateRate", cfg.std.DataUpdateRate);
  any |= u32("StdCfg.States.NumberOf", cfg.std.NumStates);
  any |= u32("StdCfg.States.PulsePeriod", cfg.std.PulsePeriod);
  if (cfg.std.NumFunds > 3) throw std::runtime_error("StdCfg.Fund.NumberOf: at most 3");
  if (cfg.std.NumStates > 4) throw std::runtime_error("StdCfg.States.NumberOf: at most 4");
  for (int n = 1; n <= 3; ++n) {
    KVT2_Fundamental& f = cfg.funds[n - 1];
    any |= u32(fundKey(n, ".Freq"), f.Freq);
    any |= get(fundKey(n, ".HarmSel"), [&](const std::string& k, const std::string& v) {
      parseHarmonics(k, v, f.HarmSel);
    });
    any |= u32(fundKey(n, ".IMF2"), f.IMF2);
    any |= u32(fundKey(n, ".IMSel"), f.IMSel);
    any |= u32(fundKey(n, ".DetFilter"), f.DetFilter);
    any |= f32(fundKey(n, ".vNoiseLevel"), f.vNoiseLevel);
    any |= f32(fundKey(n, ".iNoiseLevel"), f.iNoiseLevel);
    any |= u32(fundKey(n, ".viTrackSel"), f.viTrackSel);
    any |= u32(fundKey(n, ".MeasMode"), f.MeasMode);
    any |= u32(fundKey(n, ".TrackingMode"), f.TrackingMode);
    for (int m = 1; m <= 4; ++m) {
      std::string suffix = ".S" + std::to_string(m) + ".StateFreq";
      any |= u32(fundKey(n, suffix.c_str()), f.StateFreq[m - 1]);
    }
  }
  for (int n = 1; n <= 4; ++n) {
    KVT2_State& s = cfg.states[n - 1];
    any |= u32(stateKey(n, ".TrkStateDelay"), s.TrkStateDelay);
    any |= u32(stateKey(n, ".TrkStateDur"), s.TrkStateDur);
    any |= u32(stateKey(n, ".TrkStateNumFrames"), s.TrkStateNumFrames);
  }
  cfg.hasStd |= any;

  bool attn = false;
  attn |= get("Attn.IsAuto", [&](const std::string& k, const std::string& v) {
    cfg.attn.IsAuto = toFlag(k, v) ? 1 : 0;
  });
  attn |= u8("Attn.Voltage", cfg.attn.Voltage);
  attn |= u8("Attn.Current", cfg.attn.Current);
  attn |= u8("Attn.ResetDelay", cfg.attn.ResetDelay);
  cfg.hasAttn |= attn;

  bool avg = false;
  avg |= get("AvgEx.IsEnabled", [&](const std::string& k, const std::string& v) {
    cfg.avg.IsEnabled = toFlag(k, v) ? 1 : 0;
  });
  avg |= u32("AvgEx.WinSize", cfg.avg.WinSize);
  cfg.hasAvg |= avg;
}

std::string ConfigFile::format(const InstrumentConfig& cfg) {
  std::ostringstream out;
  out << "# KVT2 instrument configuration\n";
  out << "StdCfg.Fund.NumberOf=" << cfg.std.NumFunds << "\n";
  for (uint32_t n = 1; n <= cfg.std.NumFunds && n <= 3; ++n) {
    const KVT2_Fundamental& f = cfg.funds[n - 1];
    out << fundKey(n, ".Freq") << "=" << f.Freq << "\n";
    out << fundKey(n, ".HarmSel") << "=" << harmonicsText(f.HarmSel) << "\n";
    out << fundKey(n, ".IMF2") << "=" << f.IMF2 << "\n";
    out << fundKey(n, ".IMSel") << "=" << f.IMSel << "\n";
    out << fundKey(n, ".DetFilter") << "=" << f.DetFilter << "\n";
    out << fundKey(n, ".vNoiseLevel") << "=" << floatText(f.vNoiseLevel) << "\n";
    out << fundKey(n, ".iNoiseLevel") << "=" << floatText(f.iNoiseLevel) << "\n";
    out << fundKey(n, ".viTrackSel") << "=" << f.viTrackSel << "\n";
    out << fundKey(n, ".MeasMode") << "=" << f.MeasMode << "\n";
    out << fundKey(n, ".TrackingMode") << "=" << f.TrackingMode << "\n";
    for (int m = 1; m <= 4; ++m) {
      std::string suffix = ".S" + std::to_string(m) + ".StateFreq";
      out << fundKey(n, suffix.c_str()) << "=" << f.StateFreq[m - 1] << "\n";
    }
  }
  out << "StdCfg.PulseSyncDelay=" << cfg.std.PulseSyncDelay << "\n";
  out << "StdCfg.DataUpdateRate=" << cfg.std.DataUpdateRate << "\n";
  out << "StdCfg.States.NumberOf=" << cfg.std.NumStates << "\n";
  out << "StdCfg.States.PulsePeriod=" << cfg.std.PulsePeriod << "\n";
  for (int n = 1; n <= 4; ++n) {
    const KVT2_State& s = cfg.states[n - 1];
    out << stateKey(n, ".TrkStateDelay") << "=" << s.TrkStateDelay << "\n";
    out << stateKey(n, ".TrkStateDur") << "=" << s.TrkStateDur << "\n";
    out << stateKey(n, ".TrkStateNumFrames") << "=" << s.TrkStateNumFrames << "\n";
  }
  out << "Attn.IsAuto=" << (cfg.attn.IsAuto ? "true" : "false") << "\n";
  out << "Attn.Voltage=" << unsigned(cfg.attn.Voltage) << "\n";
  out << "Attn.Current=" << unsigned(cfg.attn.Current) << "\n";
  out << "Attn.ResetDelay=" << unsigned(cfg.attn.ResetDelay) << "\n";
  out << "AvgEx.IsEnabled=" << (cfg.avg.IsEnabled == 1 ? "true" : "false") << "\n";
  out << "AvgEx.WinSize=" << cfg.avg.WinSize << "\n";
  return out.str();
}

std::string ConfigFile::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void ConfigFile::writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out || !(out << text)) throw std::runtime_error("cannot write " + path);
}
