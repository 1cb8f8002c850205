// A property file as `kvt2 config --apply FILE` and `--config FILE` read it:
// unknown keys, repeated keys, values out of range, huge numbers, embedded
// NULs, very long lines. A file is refused whole with "FILE:LINE: what" for
// a line that exists, or taken whole: then applying it changes only what it
// names, and the configuration it gives, saved and read back, is the same.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ConfigFile.h"
#include "FuzzCheck.h"

namespace {

const char* const kFileName = "lab.properties";

// A configuration every key of which holds a value the file form takes.
InstrumentConfig validBase() {
    InstrumentConfig c;
    c.std.NumFunds = 2;
    c.std.DataUpdateRate = 10;
    c.std.NumStates = 1;
    c.std.PulseSyncDelay = 2400;
    c.std.PulsePeriod = 10000;
    for (KVT2_Fundamental& f : c.funds) {
        f.Freq = 13560000;
        f.FundSel = 1;
        f.vNoiseLevel = 2.5f;
        f.iNoiseLevel = 0.03f;
        f.viTrackSel = 1;
        f.TrackingMode = 1;
        f.StateFreq[0] = 13560000;
    }
    for (KVT2_State& s : c.states) s = {10, 100, 1};
    c.attn = {1, 6, 6, 10};
    c.avg.IsEnabled = 0;
    c.avg.WinSize = 1;
    return c;
}

std::map<std::string, std::string> linesOf(const std::string& saved) {
    std::map<std::string, std::string> out;
    std::istringstream in(saved);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

size_t lineCount(const std::string& text) {
    size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// "lab.properties:12: ..." with a line of the file.
void expectNamesFileAndLine(const std::runtime_error& e, const std::string& text) {
    const std::string what = e.what();
    const std::string prefix = std::string(kFileName) + ":";
    FUZZ_CHECK(what.rfind(prefix, 0) == 0);
    size_t end = prefix.size();
    unsigned long line = 0;
    while (end < what.size() && what[end] >= '0' && what[end] <= '9' && end < prefix.size() + 10)
        line = line * 10 + static_cast<unsigned long>(what[end++] - '0');
    FUZZ_CHECK(end > prefix.size() && what.compare(end, 2, ": ") == 0);
    FUZZ_CHECK(line >= 1 && line <= lineCount(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ConfigDelta delta;
    try {
        delta = ConfigFile::parseText(text, kFileName);
    } catch (const std::runtime_error& e) {
        expectNamesFileAndLine(e, text);
        return 0;
    }
    const std::vector<std::string> known = ConfigFile::keys();
    const std::set<std::string> keys(known.begin(), known.end());
    std::set<std::string> named;
    for (const ConfigSetting& s : delta.settings) {
        FUZZ_CHECK(keys.count(s.key) == 1);
        FUZZ_CHECK(named.insert(s.key).second);
        FUZZ_CHECK(s.file == kFileName && s.line >= 1);
    }
    // The older map form reads the same settings.
    const std::map<std::string, std::string> props = ConfigFile::parse(text);
    FUZZ_CHECK(props.size() == delta.settings.size());
    for (const ConfigSetting& s : delta.settings) FUZZ_CHECK(props.at(s.key) == s.value);

    // Applied over a valid configuration: only what it names changes.
    const InstrumentConfig base = validBase();
    InstrumentConfig cfg = base;
    ConfigFile::apply(delta, cfg);  // a checked file applies without a word
    const std::string before = ConfigFile::format(base), after = ConfigFile::format(cfg);
    const auto was = linesOf(before), is = linesOf(after);
    for (const auto& [key, value] : is) {
        auto it = was.find(key);
        if (it != was.end() && it->second != value) FUZZ_CHECK(named.count(key) == 1);
    }

    // Saved and read back, the configuration is the same.
    InstrumentConfig again = base;
    ConfigFile::apply(ConfigFile::parseText(after, "saved"), again);
    FUZZ_CHECK(ConfigFile::format(again) == after);
    return 0;
}
