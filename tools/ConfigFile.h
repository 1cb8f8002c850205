// The instrument's configuration as a property file of key=value lines,
// under the keys the library's configuration objects use ("StdCfg.Fund1.Freq",
// "StdCfg.Fund1.HarmSel=2{1,2}", "Attn.Voltage", "AvgEx.WinSize" ...). The
// kvt2 tool reads and writes it through the public records only. A file is
// read and checked whole before anything goes to an instrument; applying it
// changes only the fields it names.
#pragma once

#include "VelkKVT2API.h"

#include <map>
#include <string>
#include <vector>

struct InstrumentConfig {
    KVT2_StdConfig std{};
    KVT2_Fundamental funds[KVT2_NUM_FUNDAMENTALS]{};
    KVT2_State states[KVT2_NUM_STATES]{};
    KVT_attn attn{};
    KVT2_AvgConfig avg{};
    bool hasStd = false;
    bool hasAttn = false;
    bool hasAvg = false;
};

// One key=value line of a file, checked, with where it came from.
struct ConfigSetting {
    std::string key;
    std::string value;
    std::string file;  // empty when the setting did not come from a file
    int line = 0;      // 0 when it came from no particular line
};

// What a file changes: its settings in file order, each key at most once.
struct ConfigDelta {
    std::vector<ConfigSetting> settings;
};

class ConfigFile {
public:
    // Lowest and highest frequency any instrument takes; an instrument may
    // narrow them, and the library then refuses what lies outside its own range.
    static constexpr uint32_t kMinFreqHz = 300000;
    static constexpr uint32_t kMaxFreqHz = 253000000;
    // The measurement mode (MeasMode) of a pulsed fundamental.
    static constexpr uint32_t kPulsedMode = 2;

    // Reads and checks a whole file. Throws std::runtime_error with
    // "FILE:LINE: what is wrong" for a line that is not key=value, an unknown
    // or repeated key, or a value the instrument would refuse (with the values
    // it takes). Needs no connection.
    static ConfigDelta load(const std::string& path);
    // The same for text already read; `fileName` only names it in messages.
    static ConfigDelta parseText(const std::string& text, const std::string& fileName);

    // Writes the delta's values over `cfg`: only the fields it names change;
    // sets the has* flags of the groups that appeared. Checks each setting as
    // load does (a delta can be put together by hand) and throws before
    // changing anything when one is wrong.
    static void apply(const ConfigDelta& delta, InstrumentConfig& cfg);

    // The configuration as property text: every key of every group, the
    // fundamentals only up to their count. parseText and apply give back
    // exactly these values.
    static std::string format(const InstrumentConfig& cfg);

    // Gives the pulse states a pulsed fundamental does not use (those from
    // StdCfg.States.NumberOf on) its own frequency where they have none the
    // library takes: the library checks all four, and outside the pulsed
    // mode the instrument reports 0 for states 2 to 4.
    static void completeStates(InstrumentConfig& cfg);

    // Every key kvt2 reads, in the order format writes them.
    static std::vector<std::string> keys();

    // Older forms: key=value lines as a map (checked as parseText does, errors
    // name the line), and a map applied over `cfg` (errors name the key).
    static std::map<std::string, std::string> parse(const std::string& text);
    static void apply(const std::map<std::string, std::string>& props, InstrumentConfig& cfg);

    static std::string readFile(const std::string& path);
    static void writeFile(const std::string& path, const std::string& text);
};
