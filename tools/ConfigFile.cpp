/*
 * Turns key=value text into checked settings, writes settings into an InstrumentConfig and prints
 * such a record back as text. One table, built on first use, drives all of this: an entry joins a
 * key with its kind, its limits and an accessor for the address of its value. Parsing stores each
 * value into a scratch record just to check it; applying looks the keys up again and stores into a
 * copy that replaces the caller's record at the end. Bad input ends in a std::runtime_error that
 * says where it stood, as far as that is known.
 */
#include "ConfigFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

const uint32_t kMinFreq = ConfigFile::kMinFreqHz;
const uint32_t kMaxFreq = ConfigFile::kMaxFreqHz;
const uint32_t kPulsedMode = ConfigFile::kPulsedMode;
// Largest averaging window while averaging is on.
const uint32_t kMaxAvgWindow = 15;
const char* const kAvgWinSize = "AvgEx.WinSize";
const char* const kAvgEnabled = "AvgEx.IsEnabled";

// The group decides which has flag of the record apply raises for a key.
enum class Group { Std, Attn, Avg };
// The kind also fixes the type behind the accessor's pointer: uint32_t for Whole, uint8_t for
// Choice and Flag, float for Real, and four uint32_t in a row for Harmonics.
enum class Kind { Whole, Choice, Flag, Real, Harmonics };

// One key of the file and the field of InstrumentConfig it sets, with the
// values the library takes for it.
struct Field {
    Field(std::string k, Group g, Kind kd, std::function<void*(InstrumentConfig&)> a)
        : key(std::move(k)), group(g), kind(kd), at(std::move(a)) {}

    std::string key;
    Group group;
    Kind kind;
    // Gives the address inside the record passed in, without its type. The compiler cannot compare
    // it with kind, so a new entry whose kind does not fit its field would make store write the
    // wrong bytes.
    std::function<void*(InstrumentConfig&)> at;
    int fund = 0;                   // 1..3 for the keys of one fundamental
    double lo = 0, hi = 0;          // Whole and Real: the allowed range
    bool zeroToo = false;           // Whole: 0 is allowed besides lo..hi
    std::vector<unsigned> choices;  // Choice: the allowed values
    std::string allowed;            // the allowed values, as messages give them
};

// Fixed notation without decimals, since the default format would print 1000000 as 1e+06.
std::string rangeText(double lo, double hi) {
    std::ostringstream s;
    s << std::fixed;
    s.precision(0);
    s << lo << " to " << hi;
    return s.str();
}

// The limits are kept as doubles, which hold every 32-bit whole number exactly, so comparing
// against them loses nothing.
Field whole(std::string key, Group group, std::function<void*(InstrumentConfig&)> at, uint32_t lo, uint32_t hi,
            bool zeroToo = false) {
    Field f(std::move(key), group, Kind::Whole, std::move(at));
    f.lo = lo;
    f.hi = hi;
    f.zeroToo = zeroToo;
    f.allowed = (zeroToo ? "0 or " : "") + rangeText(lo, hi);
    return f;
}

Field choice(std::string key, std::function<void*(InstrumentConfig&)> at, std::vector<unsigned> choices) {
    Field f(std::move(key), Group::Attn, Kind::Choice, std::move(at));
    // Builds the text for messages: 0, 6 and 12 become "0, 6 or 12". It must run before the list
    // is moved into the field.
    for (size_t i = 0; i < choices.size(); ++i)
        f.allowed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::to_string(choices[i]);
    f.choices = std::move(choices);
    return f;
}

Field flag(std::string key, Group group, std::function<void*(InstrumentConfig&)> at) {
    Field f(std::move(key), group, Kind::Flag, std::move(at));
    f.allowed = "true or false";
    return f;
}

// The lower limit stays at its default of 0. The upper one is kept as a double so that the
// comparison in realIn is not rounded to float.
Field real(std::string key, std::function<void*(InstrumentConfig&)> at, double hi, std::string allowed) {
    Field f(std::move(key), Group::Std, Kind::Real, std::move(at));
    f.hi = hi;
    f.allowed = std::move(allowed);
    return f;
}

// The keys in the order a saved file lists them.
std::vector<Field> makeFields() {
    using C = InstrumentConfig;
    const uint32_t any = UINT32_MAX;
    std::vector<Field> v;
    v.push_back(whole(
        "StdCfg.Fund.NumberOf", Group::Std, [](C& c) { return &c.std.NumFunds; }, 1, 3));
    for (int n = 1; n <= 3; ++n) {
        // n is captured by value because the accessors live on in the table after the loop. The
        // explicit reference as return type matters: without it the lambda would return a copy,
        // and the accessors would give the address of a temporary.
        auto fund = [n](C& c) -> KVT2_Fundamental& { return c.funds[n - 1]; };
        std::string p = "StdCfg.Fund" + std::to_string(n);
        // Collected separately first, so that the loop at the end can stamp the fundamental's
        // number on all its keys in one place; format relies on that number.
        std::vector<Field> f;
        f.push_back(whole(
            p + ".Freq", Group::Std, [fund](C& c) { return &fund(c).Freq; }, kMinFreq, kMaxFreq));
        // Without an address operator, because HarmSel is an array and already yields the pointer
        // to its first element.
        Field harm(p + ".HarmSel", Group::Std, Kind::Harmonics, [fund](C& c) { return fund(c).HarmSel; });
        harm.hi = 4;
        harm.allowed = "0 to 4";
        f.push_back(harm);
        f.push_back(whole(
            p + ".IMF2", Group::Std, [fund](C& c) { return &fund(c).IMF2; }, 0, 3));
        f.push_back(whole(
            p + ".IMSel", Group::Std, [fund](C& c) { return &fund(c).IMSel; }, 0, 3));
        f.push_back(whole(
            p + ".DetFilter", Group::Std, [fund](C& c) { return &fund(c).DetFilter; }, 0, 3));
        f.push_back(real(
            p + ".vNoiseLevel", [fund](C& c) { return &fund(c).vNoiseLevel; }, 5, "0 to 5"));
        // the library compares with the double 0.1: the float nearest 0.1 is above it
        f.push_back(real(
            p + ".iNoiseLevel", [fund](C& c) { return &fund(c).iNoiseLevel; }, 0.1, "0 up to, not including, 0.1"));
        f.push_back(whole(
            p + ".viTrackSel", Group::Std, [fund](C& c) { return &fund(c).viTrackSel; }, 0, 2));
        f.push_back(whole(
            p + ".MeasMode", Group::Std, [fund](C& c) { return &fund(c).MeasMode; }, 0, 2));
        f.push_back(whole(
            p + ".TrackingMode", Group::Std, [fund](C& c) { return &fund(c).TrackingMode; }, 0, 1));
        for (int m = 1; m <= 4; ++m) {
            // outside the pulsed mode the instrument reports 0 for states 2 to 4
            f.push_back(whole(
                p + ".S" + std::to_string(m) + ".StateFreq", Group::Std,
                [fund, m](C& c) { return &fund(c).StateFreq[m - 1]; }, kMinFreq, kMaxFreq, true));
        }
        for (Field& x : f) {
            x.fund = n;
            v.push_back(std::move(x));
        }
    }
    v.push_back(whole(
        "StdCfg.PulseSyncDelay", Group::Std, [](C& c) { return &c.std.PulseSyncDelay; }, 0, 500000));
    v.push_back(whole(
        "StdCfg.DataUpdateRate", Group::Std, [](C& c) { return &c.std.DataUpdateRate; }, 2, 600000));
    v.push_back(whole(
        "StdCfg.States.NumberOf", Group::Std, [](C& c) { return &c.std.NumStates; }, 0, 4));
    // at least 20 in the pulsed mode, which the file alone cannot tell
    v.push_back(whole(
        "StdCfg.States.PulsePeriod", Group::Std, [](C& c) { return &c.std.PulsePeriod; }, 0, 1000000));
    for (int n = 1; n <= 4; ++n) {
        std::string p = "StdCfg.States" + std::to_string(n);
        v.push_back(whole(
            p + ".TrkStateDelay", Group::Std, [n](C& c) { return &c.states[n - 1].TrkStateDelay; }, 0, 500000));
        v.push_back(whole(
            p + ".TrkStateDur", Group::Std, [n](C& c) { return &c.states[n - 1].TrkStateDur; }, 0, 500000));
        v.push_back(whole(
            p + ".TrkStateNumFrames", Group::Std, [n](C& c) { return &c.states[n - 1].TrkStateNumFrames; }, 0, any));
    }
    v.push_back(flag("Attn.IsAuto", Group::Attn, [](C& c) { return &c.attn.IsAuto; }));
    const std::vector<unsigned> attenuations = {0, 6, 12, 18, 24, 30};
    v.push_back(choice(
        "Attn.Voltage", [](C& c) { return &c.attn.Voltage; }, attenuations));
    v.push_back(choice(
        "Attn.Current", [](C& c) { return &c.attn.Current; }, attenuations));
    v.push_back(choice("Attn.ResetDelay", [](C& c) { return &c.attn.ResetDelay; }, {1, 2, 4, 10, 20, 40, 100}));
    v.push_back(flag(kAvgEnabled, Group::Avg, [](C& c) { return &c.avg.IsEnabled; }));
    // at most 15 while averaging is on: checked with AvgEx.IsEnabled, below
    v.push_back(whole(
        kAvgWinSize, Group::Avg, [](C& c) { return &c.avg.WinSize; }, 0, any));
    return v;
}

const std::vector<Field>& fields() {
    // Built once, on the first call, and never changed afterwards, so the pointers findField
    // returns stay valid until the program ends.
    static const std::vector<Field> table = makeFields();
    return table;
}

// The match is exact, including upper and lower case. An unknown key gives null, and the caller
// words the error.
const Field* findField(const std::string& key) {
    for (const Field& f : fields())
        if (f.key == key) return &f;
    return nullptr;
}

// Keys of the library's configuration objects that its public records do not
// carry, so that kvt2 cannot send them.
bool libraryOnlyKey(const std::string& key) {
    static const char* const exact[] = {"StdCfg.AvgWindow",
                                        "Threshold.AvgChangePerc",
                                        "StdCfg.trkDataViaRS232En",
                                        "StdCfg.ToneGroupNum",
                                        "AvgEx.Mode",
                                        "Dbg.Level",
                                        "Dbg.File",
                                        "TCPIP.IP",
                                        "TCPIP.Port"};
    for (const char* k : exact)
        if (key == k) return true;
    for (int n = 1; n <= 4; ++n) {
        std::string p = "StdCfg.States" + std::to_string(n);
        if (key == p + ".DetStateDelay" || key == p + ".DetStateDur") return true;
    }
    // Takes every key that begins with these 8 characters. A shorter key just compares unequal.
    return key.compare(0, 8, "Deembed.") == 0;
}

// The carriage return is included because getline leaves it at the end of each line of a file with
// Windows line ends.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A text from the file as a message shows it: printable, and not endless.
std::string shown(const std::string& s) {
    std::string out;
    // Works byte by byte, so a character of two bytes in UTF-8 shows as two question marks. The
    // cut at 80 bytes comes before the replacement.
    for (char c : s.substr(0, 80)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    return s.size() > 80 ? out + "..." : out;
}

std::string where(const ConfigSetting& s) {
    if (s.file.empty()) return s.line > 0 ? "line " + std::to_string(s.line) + ": " : "";
    return s.file + (s.line > 0 ? ":" + std::to_string(s.line) : "") + ": ";
}

[[noreturn]] void fail(const ConfigSetting& s, const std::string& what) {
    throw std::runtime_error(where(s) + s.key + ": " + what);
}

[[noreturn]] void outOfRange(const ConfigSetting& s, const std::string& text, const std::string& allowed) {
    fail(s, shown(text) + " is out of range (allowed " + allowed + ")");
}

// A decimal whole number (no sign, no other base: the library reads decimal).
bool wholeNumber(const std::string& text, uint64_t& value, bool& tooLarge) {
    // On this return neither output is set, so callers must look at the result first. Leading
    // zeros are accepted: "007" reads as 7.
    if (text.empty() || text.size() > 32) return false;
    value = 0;
    tooLarge = false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Past this limit another digit could overflow 64 bits. The loop still goes on, so that a
        // later letter makes the text "not a number" rather than "too large".
        if (value > (UINT64_MAX - 9) / 10)
            tooLarge = true;
        else
            value = value * 10 + unsigned(c - '0');
    }
    return true;
}

uint64_t wholeIn(const ConfigSetting& s, const std::string& text, const Field& f) {
    uint64_t v = 0;
    bool tooLarge = false;
    if (!wholeNumber(text, v, tooLarge)) fail(s, "'" + shown(text) + "' is not a whole number");
    // When tooLarge is set, v holds only the leading digits, so it must not decide alone. The
    // upper limits come from 32-bit values, which is why store can narrow the result without loss.
    bool ok = !tooLarge && ((v >= f.lo && v <= f.hi) || (f.zeroToo && v == 0));
    if (!ok) outOfRange(s, text, f.allowed);
    return v;
}

// "2{1,2}": a count, then that many bit numbers in braces. Bit k (1..4)
// selects the multiple k + 1; bit 0 stands for the fundamental, which is
// always measured.
void harmonicsIn(const ConfigSetting& s, const Field& f, uint32_t* sel) {
    const std::string& v = s.value;
    size_t open = v.find('{');
    // Finding the brace proves the text is not empty, so back() may be called. A closing brace at
    // the very end also keeps the length computed for the inner text from going below zero.
    if (open == std::string::npos || v.back() != '}') fail(s, "'" + shown(v) + "' is not a list such as 2{1,2}");
    // A copy of the field with other limits lets wholeIn check the count as well. Bit numbers 0 to
    // 4 make at most five elements.
    Field countField = f;
    countField.lo = 0;
    countField.hi = 5;
    countField.allowed = "0 to 5";
    uint64_t count = wholeIn(s, trim(v.substr(0, open)), countField);
    std::vector<std::string> items;
    // For "2{1,2}" the brace is at 1 and the size is 6, so this takes 3 characters from position
    // 2: "1,2".
    std::string inner = v.substr(open + 1, v.size() - open - 2);
    if (!trim(inner).empty()) {
        std::stringstream list(inner);
        std::string item;
        while (std::getline(list, item, ',')) items.push_back(trim(item));
        // getline yields no item after a final comma. The empty one added here makes "2{1,}" fail
        // on an element that is not a number instead of on its count.
        if (inner.back() == ',') items.push_back("");
    }
    if (items.size() != count)
        fail(s, "'" + shown(v) + "' counts " + std::to_string(count) + " elements but lists " +
                    std::to_string(items.size()));
    // Collected apart from the record, so a bad element throws before any selection changes.
    // "2{0,1}" gives 1, 0, 0, 0: bit 0 counts as an element but sets nothing.
    uint32_t bits[4] = {0, 0, 0, 0};
    for (const std::string& item : items) {
        uint64_t bit = wholeIn(s, item, f);
        if (bit >= 1) bits[bit - 1] = 1;
    }
    for (int k = 0; k < 4; ++k) sel[k] = bits[k];
}

float realIn(const ConfigSetting& s, const Field& f) {
    const std::string& v = s.value;
    // strtof alone would also take "inf", "nan", hexadecimal forms and leading blanks; the
    // character filter rules them out.
    bool plain = !v.empty() && v.find_first_not_of("0123456789.eE+-") == std::string::npos;
    char* end = nullptr;
    float x = plain ? std::strtof(v.c_str(), &end) : 0.0f;
    // Comparing the end pointer refuses texts that only begin as a number, such as "1-2".
    if (!plain || end != v.c_str() + v.size()) fail(s, "'" + shown(v) + "' is not a number");
    // A text like "1e99" overflows to infinity in strtof and is reported as out of range here.
    if (!std::isfinite(x) || x < f.lo || static_cast<double>(x) > f.hi) outOfRange(s, v, f.allowed);
    return x;
}

// Checks one setting and writes its value into `cfg`.
void store(const Field& f, const ConfigSetting& s, InstrumentConfig& cfg) {
    // The cast in each case below relies on the kind. Each reader throws before anything is
    // written, so a refused value leaves the field as it was.
    void* p = f.at(cfg);
    switch (f.kind) {
        case Kind::Whole:
            *static_cast<uint32_t*>(p) = static_cast<uint32_t>(wholeIn(s, s.value, f));
            break;
        case Kind::Choice: {
            uint64_t v = 0;
            bool tooLarge = false;
            if (!wholeNumber(s.value, v, tooLarge)) fail(s, "'" + shown(s.value) + "' is not a whole number");
            bool ok = false;
            for (unsigned c : f.choices) ok |= !tooLarge && v == c;
            if (!ok) outOfRange(s, s.value, f.allowed);
            *static_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
            break;
        }
        case Kind::Flag:
            // Exactly these two spellings in lower case; "1" and "True" are refused.
            if (s.value != "true" && s.value != "false") fail(s, "'" + shown(s.value) + "' is not true or false");
            *static_cast<uint8_t*>(p) = s.value == "true" ? 1 : 0;
            break;
        case Kind::Real:
            *static_cast<float*>(p) = realIn(s, f);
            break;
        case Kind::Harmonics:
            harmonicsIn(s, f, static_cast<uint32_t*>(p));
            break;
    }
}

// What one key cannot say alone: a window above 15 is refused while
// averaging is on, unless the same file turns averaging off.
void checkTogether(const ConfigDelta& delta) {
    const ConfigSetting* window = nullptr;
    bool averagingOff = false;
    for (const ConfigSetting& s : delta.settings) {
        if (s.key == kAvgWinSize) window = &s;
        if (s.key == kAvgEnabled) averagingOff = s.value == "false";
    }
    // Decided after the loop, so the order of the two keys does not matter. A window of 20 without
    // the averaging key is refused, as averaging may be on. Both callers have already put the text
    // through store, so strtoull meets digits only.
    if (window && !averagingOff && std::strtoull(window->value.c_str(), nullptr, 10) > kMaxAvgWindow)
        outOfRange(*window, window->value, "0 to 15 while averaging is on");
}

// The library writes floats with "%f"; that text is kept when it reads back
// as the same float, else the shortest text that does.
std::string floatText(float f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
    // 0.5 stays "0.500000", while 1e-7 prints as "0.000000", reads back as 0 and becomes "1e-07".
    // Nine significant digits are enough to tell any two floats apart, so the search can stop
    // there.
    for (int digits = 6; std::strtof(buf, nullptr) != f && digits <= 9; ++digits)
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
    return buf;
}

// The record is not const only because the accessors take a mutable one; nothing is written to it.
std::string valueText(const Field& f, InstrumentConfig& cfg) {
    void* p = f.at(cfg);
    switch (f.kind) {
        case Kind::Whole:
            return std::to_string(*static_cast<uint32_t*>(p));
        case Kind::Choice:
            return std::to_string(unsigned(*static_cast<uint8_t*>(p)));
        case Kind::Flag:
            // the library takes 1 as on, any other value as off
            return *static_cast<uint8_t*>(p) == 1 ? "true" : "false";
        case Kind::Real:
            return floatText(*static_cast<float*>(p));
        case Kind::Harmonics: {
            const uint32_t* sel = static_cast<uint32_t*>(p);
            std::string items;
            int n = 0;
            // The inverse of harmonicsIn: 1, 0, 1, 0 gives "2{1,3}". The count goes in front, so
            // the items are gathered first. Only the value 1 counts as selected.
            for (int k = 0; k < 4; ++k)
                if (sel[k] == 1) items += (n++ ? "," : "") + std::to_string(k + 1);
            return std::to_string(n) + "{" + items + "}";
        }
    }
    return "";
}

}  // namespace

ConfigDelta ConfigFile::load(const std::string& path) {
    return parseText(readFile(path), path);
}

ConfigDelta ConfigFile::parseText(const std::string& text, const std::string& fileName) {
    ConfigDelta delta;
    InstrumentConfig scratch;  // receives every value once, to check it
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so messages give the line number an
        // editor shows.
        ++number;
        ConfigSetting s{"", "", fileName, number};
        std::string t = trim(line);
        // An exclamation mark makes a comment only as the first character of a line; later on it
        // belongs to the value.
        if (t.empty() || t[0] == '!') continue;
        t = trim(t.substr(0, t.find('#')));  // '#' starts a comment anywhere, as for the library
        if (t.empty()) continue;
        // The first equals sign separates, so any further one belongs to the value. An empty value
        // passes here and is refused by store, as no kind accepts it.
        size_t eq = t.find('=');
        if (eq == std::string::npos || trim(t.substr(0, eq)).empty())
            throw std::runtime_error(where(s) + "expected key=value");
        s.key = trim(t.substr(0, eq));
        s.value = trim(t.substr(eq + 1));
        const Field* f = findField(s.key);
        if (!f && libraryOnlyKey(s.key))
            throw std::runtime_error(where(s) + "key '" + shown(s.key) +
                                     "' cannot be set with kvt2 (the library does not take it)");
        if (!f) throw std::runtime_error(where(s) + "unknown key '" + shown(s.key) + "'");
        // A repeated key is an error rather than an override, and the message points to the line
        // of the first one.
        for (const ConfigSetting& earlier : delta.settings)
            if (earlier.key == s.key)
                throw std::runtime_error(where(s) + "key '" + s.key + "' given again (first on line " +
                                         std::to_string(earlier.line) + ")");
        // Throws on a bad value, so the returned list holds only settings that passed their own
        // check.
        store(*f, s, scratch);
        delta.settings.push_back(s);
    }
    checkTogether(delta);
    return delta;
}

void ConfigFile::apply(const ConfigDelta& delta, InstrumentConfig& cfg) {
    // The work is done on a copy: if any setting throws, the caller's record stays entirely
    // unchanged.
    InstrumentConfig changed = cfg;
    for (const ConfigSetting& s : delta.settings) {
        // Looked up and checked again because a delta need not come from parseText; the map
        // overload below builds one from unchecked text.
        const Field* f = findField(s.key);
        if (!f) throw std::runtime_error(where(s) + "unknown key '" + shown(s.key) + "'");
        store(*f, s, changed);
        // Binds to the flag of the key's group, so Attn.Voltage raises hasAttn and leaves the
        // other two as they were.
        bool& has = f->group == Group::Std    ? changed.hasStd
                    : f->group == Group::Attn ? changed.hasAttn
                                              : changed.hasAvg;
        has = true;
    }
    checkTogether(delta);
    cfg = changed;
}

std::string ConfigFile::format(const InstrumentConfig& cfg) {
    InstrumentConfig copy = cfg;  // the field table reaches fields through a mutable record
    std::ostringstream out;
    out << "# KVT2 instrument configuration\n";
    for (const Field& f : fields()) {
        // With NumFunds at 1, the keys of fundamentals 2 and 3 are left out. Keys outside a
        // fundamental have fund 0 and are listed every time.
        if (f.fund > 0 && static_cast<uint32_t>(f.fund) > cfg.std.NumFunds) continue;
        out << f.key << "=" << valueText(f, copy) << "\n";
    }
    return out.str();
}

std::vector<std::string> ConfigFile::keys() {
    std::vector<std::string> k;
    for (const Field& f : fields()) k.push_back(f.key);
    return k;
}

std::map<std::string, std::string> ConfigFile::parse(const std::string& text) {
    std::map<std::string, std::string> props;
    for (const ConfigSetting& s : parseText(text, "").settings) props[s.key] = s.value;
    return props;
}

void ConfigFile::apply(const std::map<std::string, std::string>& props, InstrumentConfig& cfg) {
    ConfigDelta delta;
    for (const auto& kv : props) delta.settings.push_back({kv.first, kv.second, "", 0});
    apply(delta, cfg);
}

std::string ConfigFile::readFile(const std::string& path) {
    // Binary mode passes the bytes on unchanged; trim removes carriage returns later.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void ConfigFile::writeFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the plain newline as line end on Windows too. The old content is gone as
    // soon as the file opens.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text)) throw std::runtime_error("cannot write " + path);
}

void ConfigFile::completeStates(InstrumentConfig& cfg) {
    const uint32_t used = cfg.std.NumStates;
    // The second bound protects the array, since the count in the record need not have been
    // checked by this code.
    for (uint32_t i = 0; i < cfg.std.NumFunds && i < KVT2_NUM_FUNDAMENTALS; ++i) {
        KVT2_Fundamental& f = cfg.funds[i];
        if (f.MeasMode != kPulsedMode) continue;
        // Only states beyond the used ones are touched, and only where their frequency is outside
        // the allowed range. With 2 states in use and Freq 13560000, zeros in the third and fourth
        // become 13560000, while a valid frequency there is kept. With 4 in use the loop does not
        // run.
        for (uint32_t k = used; k < KVT2_NUM_STATES; ++k)
            if (f.StateFreq[k] < kMinFreq || f.StateFreq[k] > kMaxFreq) f.StateFreq[k] = f.Freq;
    }
}
