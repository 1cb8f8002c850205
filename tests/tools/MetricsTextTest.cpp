// The /metrics text of kvt2 serve as a Prometheus server reads it: one
// HELP and TYPE per family, base units in the names, the product labels,
// values that are not known left out rather than made up, a product that is
// no longer reported gone, and label values that cannot break a line.
#include "MetricsText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds instrument statuses by hand, renders them with MetricsText::render and checks the text
// line by line or through a lookup map. load derives impedance, phase, current and power from r
// and x, but its voltage, forward power and reflected power are constants, so a power line missing
// from the text is the renderer's decision. instrument wraps such measurements in a status with
// fixed counters, and samples turns rendered text into a map from name plus labels to value text.
// kFundamental is the label half of such a key.
KVT2_Measurement load(int fund, int harmonic, int imd, int state, int hz, double r, double x) {
    KVT2_Measurement m{};
    m.fund = static_cast<uint8_t>(fund);
    m.harmonic = static_cast<uint8_t>(harmonic);
    m.imdOrder = static_cast<int8_t>(imd);
    m.state = static_cast<uint8_t>(state);
    m.value = hz;
    m.impedance = std::hypot(r, x);
    m.resistance = r;
    m.reactance = x;
    m.phase = static_cast<float>(std::atan2(x, r) * 180 / M_PI);
    m.voltage = 50;
    m.current = static_cast<float>(50 / m.impedance);
    m.power = 50 * m.current * std::cos(std::atan2(x, r));
    m.forwardPower = 100;
    m.reflectedPower = 11.1;
    return m;
}

// The dataset is attached whatever the state, so a disconnected status still carries products and
// the renderer has to drop them because of the state.
InstrumentMonitor::Status instrument(const std::string& host, InstrumentMonitor::State state,
                                     std::vector<KVT2_Measurement> entries) {
    InstrumentMonitor::Status s;
    s.host = host;
    s.state = state;
    s.datasets = 42;
    s.reconnects = 3;
    auto d = std::make_shared<MeasuredDataset>();
    d->number = 42;
    // A quarter second is exact in binary, so the rendered text can be compared literally; it
    // takes twelve significant digits to show it.
    d->receivedUnixSeconds = 1798959376.25;
    d->entries = std::move(entries);
    s.latest = d;
    return s;
}

// sample lines by their name and label text
std::map<std::string, std::string> samples(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Splitting at the last space keeps a space inside a label value in the key. A repeated
        // key overwrites the earlier value, so duplicates do not show in the map.
        const std::size_t space = line.rfind(' ');
        out[line.substr(0, space)] = line.substr(space + 1);
    }
    return out;
}

// Compared as plain text, so the order of the labels matters as much as their values. It matches
// load(1, 1, 0, 1, 13560000, ...) on the host used by most tests.
const char* const kFundamental =
    "{instrument=\"10.0.0.5\",fund=\"1\",harmonic=\"1\",imd=\"0\",state=\"1\",frequency_hz=\"13560000\"}";

}  // namespace

TEST(MetricsTextTest, EveryFamilyHasHelpAndTypeOnceAndEverySampleBelongsToOne) {
    auto s = instrument("10.0.0.5", InstrumentMonitor::State::Connected,
                        {load(1, 1, 0, 1, 13560000, 25, 0), load(1, 2, 0, 1, 27120000, 10, 40)});
    const std::string text = MetricsText::render({s}, 50, 7, 1);
    std::map<std::string, std::string> types;
    std::set<std::string> helps;
    std::istringstream in(text);
    std::string line;
    // Name, optional label block, one space, value without blanks. The block ends at the first
    // closing brace, so this pattern only suits label values that contain none.
    const std::regex sample(R"(^([a-z_][a-z0-9_]*)(\{[^}]*\})? (\S+)$)");
    // A single pass in text order: a sample is checked against the names collected so far, so HELP
    // and TYPE must come before it, not merely exist.
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("# HELP ", 0) == 0) {
            // The prefix "# HELP " is seven characters long and the family name runs to the next
            // space. insert reports false for a name already seen, which catches a second HELP.
            EXPECT_TRUE(helps.insert(line.substr(7, line.find(' ', 7) - 7)).second) << line;
        } else if (line.rfind("# TYPE ", 0) == 0) {
            std::istringstream t(line.substr(7));
            std::string name, type;
            t >> name >> type;
            EXPECT_TRUE(types.emplace(name, type).second) << line;
            EXPECT_TRUE(type == "gauge" || type == "counter") << line;
            // counters end in _total, nothing else does
            EXPECT_EQ(type == "counter", name.size() > 6 && name.substr(name.size() - 6) == "_total") << line;
        } else {
            // Any other line must be a sample, so a blank line or another kind of comment fails
            // here. The assertion leaves the test because m[1] below is only meaningful after a
            // match.
            ASSERT_TRUE(std::regex_match(line, m, sample)) << line;
            EXPECT_TRUE(types.count(m[1])) << "no TYPE before " << line;
            EXPECT_TRUE(helps.count(m[1])) << "no HELP before " << line;
        }
    }
    for (const char* name :
         {"kvt2_voltage_volts", "kvt2_current_amperes", "kvt2_phase_degrees", "kvt2_impedance_ohms",
          "kvt2_resistance_ohms", "kvt2_reactance_ohms", "kvt2_power_watts", "kvt2_forward_power_watts",
          "kvt2_reflected_power_watts", "kvt2_reflection_coefficient_ratio", "kvt2_vswr", "kvt2_return_loss_decibels",
          "kvt2_instrument_connected", "kvt2_datasets_total", "kvt2_reconnects_total",
          "kvt2_last_dataset_timestamp_seconds", "kvt2_dropped_events_total"})
        EXPECT_TRUE(types.count(name)) << name;
}

TEST(MetricsTextTest, TheValuesOfATwentyFiveOhmLoadAndItsCounters) {
    auto s = instrument("10.0.0.5", InstrumentMonitor::State::Connected, {load(1, 1, 0, 1, 13560000, 25, 0)});
    auto got = samples(MetricsText::render({s}, 50, 7, 1));
    // Γ = (25 − 50) / (25 + 50) = −1/3, so VSWR = (1 + 1/3) / (1 − 1/3) = 2 and return loss =
    // −20·log10(1/3) = 9.542 dB. A missing sample reads as an empty string, on which stod throws
    // and fails the test.
    EXPECT_DOUBLE_EQ(2.0, std::stod(got[std::string("kvt2_vswr") + kFundamental]));
    EXPECT_NEAR(1.0 / 3, std::stod(got[std::string("kvt2_reflection_coefficient_ratio") + kFundamental]), 1e-9);
    EXPECT_NEAR(9.542425094, std::stod(got[std::string("kvt2_return_loss_decibels") + kFundamental]), 1e-8);
    EXPECT_EQ("25", got[std::string("kvt2_resistance_ohms") + kFundamental]);
    EXPECT_EQ("100", got[std::string("kvt2_forward_power_watts") + kFundamental]);
    EXPECT_EQ("1", got["kvt2_instrument_connected{instrument=\"10.0.0.5\"}"]);
    EXPECT_EQ("42", got["kvt2_datasets_total{instrument=\"10.0.0.5\"}"]);
    EXPECT_EQ("3", got["kvt2_reconnects_total{instrument=\"10.0.0.5\"}"]);
    EXPECT_EQ("1798959376.25", got["kvt2_last_dataset_timestamp_seconds{instrument=\"10.0.0.5\"}"]);
    // The third argument of render comes back here, without an instrument label since it is not
    // part of a status.
    EXPECT_EQ("7", got["kvt2_dropped_events_total"]);
    // against another reference the derived values move, the measured ones do not
    auto at25 = samples(MetricsText::render({s}, 25, 0, 0));
    // With 25 ohm as reference Γ is 0 and VSWR exactly 1, while the resistance stays 25.
    EXPECT_EQ("1", at25[std::string("kvt2_vswr") + kFundamental]);
    EXPECT_EQ("25", at25[std::string("kvt2_resistance_ohms") + kFundamental]);
}

TEST(MetricsTextTest, UnknownValuesAreLeftOutAndAnInfiniteVswrIsInf) {
    // 10 + j40 ohm lies outside the forward/reflected window; a lossless load has VSWR infinity
    auto s = instrument("10.0.0.5", InstrumentMonitor::State::Connected,
                        {load(1, 2, 0, 1, 27120000, 10, 40), load(1, 3, 0, 1, 40680000, 0, 30)});
    const std::string text = MetricsText::render({s}, 50, 0, 0);
    // The brace limits the search to sample lines, so HELP and TYPE lines may still name the
    // family. Both loads carry a forward power of 100, which must not be printed.
    EXPECT_EQ(std::string::npos, text.find("kvt2_forward_power_watts{")) << text;
    EXPECT_EQ(std::string::npos, text.find("NaN")) << text;
    auto got = samples(text);
    // For 0 + j30 ohm, |−50 + j30| equals |50 + j30|, so |Γ| is 1 and the VSWR divides by zero.
    EXPECT_EQ("+Inf", got["kvt2_vswr{instrument=\"10.0.0.5\",fund=\"1\",harmonic=\"3\",imd=\"0\",state=\"1\","
                          "frequency_hz=\"40680000\"}"]);
}

TEST(MetricsTextTest, ADisconnectedInstrumentReportsNoProductsButItsCounters) {
    auto up = instrument("10.0.0.5", InstrumentMonitor::State::Connected, {load(1, 1, 0, 1, 13560000, 25, 0)});
    // Same product as the connected instrument; only host and state differ.
    auto down = instrument("10.0.0.6", InstrumentMonitor::State::Disconnected, {load(1, 1, 0, 1, 13560000, 25, 0)});
    auto got = samples(MetricsText::render({up, down}, 50, 0, 0));
    EXPECT_EQ("0", got["kvt2_instrument_connected{instrument=\"10.0.0.6\"}"]);
    EXPECT_EQ("42", got["kvt2_datasets_total{instrument=\"10.0.0.6\"}"]);
    for (const auto& [key, value] : got)
        if (key.find("10.0.0.6") != std::string::npos) EXPECT_EQ(std::string::npos, key.find("fund=")) << key;
    // count rather than operator[], which would insert the missing key and hide its absence.
    EXPECT_TRUE(got.count(std::string("kvt2_vswr") + kFundamental));
    // a product no longer in the latest dataset: no line for it
    auto fewer = instrument("10.0.0.5", InstrumentMonitor::State::Connected, {load(1, 2, 0, 1, 27120000, 25, 0)});
    // The render above did print harmonic 1 for this host, so this also shows that nothing is
    // carried over between calls.
    const std::string text = MetricsText::render({fewer}, 50, 0, 0);
    EXPECT_EQ(std::string::npos, text.find("harmonic=\"1\"")) << text;
}

TEST(MetricsTextTest, LabelValuesCannotBreakTheLine) {
    // Invalid UTF-8 becomes U+FFFD (EF BF BD): the two overlong bytes give two of them, the three
    // surrogate bytes three, and a lone lead byte at the end one.
    const struct {
        std::string in, out;
    } cases[] = {
        {"lab-rf-1", "lab-rf-1"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"a\nb", "a\\nb"},
        {"Mess\xC3\xA4ger", "Mess\xC3\xA4ger"},                    // UTF-8 stays
        {"bad\xFFz", "bad\xEF\xBF\xBDz"},                          // a stray byte
        {"cut\xC3", "cut\xEF\xBF\xBD"},                            // a sequence cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, MetricsText::labelValue(c.in)) << c.in;
    // Unescaped, the quote and brace would close the label block and the newline would start a
    // sample line of its own, kvt2_fake 1.
    auto s =
        instrument("evil\"} 1\nkvt2_fake 1", InstrumentMonitor::State::Connected, {load(1, 1, 0, 1, 13560000, 25, 0)});
    std::istringstream in(MetricsText::render({s}, 50, 0, 0));
    std::string line;
    while (std::getline(in, line)) EXPECT_NE(0u, line.rfind("kvt2_fake", 0)) << line;
}

TEST(MetricsTextTest, ValuesInTheExpositionForm) {
    EXPECT_EQ("+Inf", MetricsText::value(INFINITY));
    EXPECT_EQ("-Inf", MetricsText::value(-INFINITY));
    EXPECT_EQ("NaN", MetricsText::value(NAN));
    EXPECT_EQ("2", MetricsText::value(2.0));
    // The second argument limits the significant digits: widened to double, the float would
    // otherwise show digits beyond its own precision. Seven digits turn 47.140453 into 47.14045.
    EXPECT_EQ("47.14045", MetricsText::value(double(47.140453f), 7));
    EXPECT_EQ("1.5e-12", MetricsText::value(1.5e-12));
}
