// The JSON of kvt2 serve: a dataset carries its measurements exactly as
// `kvt2 scan --format jsonl` writes them; texts from the command line or the
// instrument are escaped, also when they are not UTF-8.
#include "MeasurementWriter.h"
#include "ServeJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace {

using Json = nlohmann::json;

// Values that fit together: 47.14 V / 1.886 A = 25 ohm, and 47.14 V * 1.886 A = 88.89 W, which is
// 100 W forward less 11.11 W reflected. The ratio 0.1111 is the square of 1/3, again VSWR 2.
MeasuredDataset twoEntries() {
    MeasuredDataset d;
    d.number = 5;
    d.header.flags = 0x4;
    d.header.numEntries = 2;
    d.time = "2027-01-03T06:56:16.137176+00:00";
    // The same instant as the text above, in seconds since 1970 and cut to milliseconds.
    d.receivedUnixSeconds = 1798959376.137;
    for (int h : {1, 2}) {
        // Fields not set below stay zero, among them the reactance, which the VSWR of 2 relies on.
        KVT2_Measurement m{};
        m.fund = 1;
        m.harmonic = static_cast<uint8_t>(h);
        m.state = 1;
        m.value = 13560000 * h;
        m.voltage = 47.14045f;
        m.current = 1.885618f;
        m.impedance = m.resistance = 25;
        m.forwardPower = 100;
        m.reflectedPower = 11.11;
        d.entries.push_back(m);
    }
    return d;
}

}  // namespace

TEST(ServeJsonTest, ADatasetHoldsTheScanJsonLinesOfItsEntries) {
    const MeasuredDataset d = twoEntries();
    const Json j = Json::parse(ServeJson::dataset(2, "lab-7", d, 50));
    EXPECT_EQ(2, j["instrument"]);
    EXPECT_EQ("lab-7", j["host"]);
    EXPECT_EQ(5, j["number"]);
    EXPECT_EQ(d.time, j["time"]);
    EXPECT_DOUBLE_EQ(1798959376.137, j["received_unix_s"].get<double>());
    ASSERT_EQ(2u, j["measurements"].size());
    // Both sides are parsed before comparing, so spacing and key order do not matter, but field
    // names, values and the order of the entries do.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(Json::parse(MeasurementWriter::jsonLine(d.header, d.entries[i], d.time, 50)), j["measurements"][i]);
    EXPECT_DOUBLE_EQ(2.0, j["measurements"][0]["vswr"].get<double>());
}

TEST(ServeJsonTest, HostileTextsStayStrings) {
    const std::string evil = "</script><script>alert(1)</script>\"\\\n\x01\xFF";
    MeasuredDataset d = twoEntries();
    const Json j = Json::parse(ServeJson::dataset(0, evil, d, 50));
    // 0xFF never occurs in UTF-8 and is replaced by U+FFFD, the bytes EF BF BD. Left as it was, it
    // would make Json::parse throw, so the parse above is part of the check.
    EXPECT_EQ("</script><script>alert(1)</script>\"\\\n\x01\xEF\xBF\xBD", j["host"]);
    EXPECT_EQ("\"\\u0001\"", ServeJson::quote("\x01"));

    InstrumentMonitor::Status s;
    s.host = evil;
    s.state = InstrumentMonitor::State::Disconnected;
    s.message = "connection to " + evil + " lost";
    s.identity.known = true;
    // 0xE9 would begin a three-byte character in UTF-8, but a space follows. Only that byte is
    // replaced; the space and the version stay.
    s.identity.revision = "KVT2\xE9 1.0";  // Latin-1 from an instrument
    s.identity.components = {"a | b | c"};
    const Json i = Json::parse(ServeJson::instrument(s));
    EXPECT_EQ("disconnected", i["state"]);
    EXPECT_FALSE(i["connected"].get<bool>());
    EXPECT_EQ("KVT2\xEF\xBF\xBD 1.0", i["identity"]["revision"]);
    // The status was never marked as configured, so the configuration is null and not an object
    // full of defaults.
    EXPECT_TRUE(i["configuration"].is_null());
}

// Instrument a has a dataset and a configuration, b has neither. b still has to be listed, with a
// null dataset, so that positions match the instruments.
TEST(ServeJsonTest, LatestAndInstrumentsNameEveryInstrument) {
    InstrumentMonitor::Status a, b;
    a.index = 0;
    a.host = "a";
    a.state = InstrumentMonitor::State::Connected;
    a.latest = std::make_shared<MeasuredDataset>(twoEntries());
    a.configured = true;
    a.config.std.NumFunds = 1;
    a.config.std.DataUpdateRate = 50;
    a.config.funds[0].Freq = 13560000;
    // Entry 0 stands for the second harmonic, so this 1 is expected below as the list [2].
    a.config.funds[0].HarmSel[0] = 1;
    b.index = 1;
    b.host = "b";
    b.state = InstrumentMonitor::State::Connecting;
    const Json latest = Json::parse(ServeJson::latest({a, b}, 50));
    ASSERT_EQ(2u, latest["instruments"].size());
    EXPECT_EQ(2u, latest["instruments"][0]["dataset"]["measurements"].size());
    EXPECT_TRUE(latest["instruments"][1]["dataset"].is_null());
    EXPECT_EQ("connecting", latest["instruments"][1]["state"]);

    const Json all = Json::parse(ServeJson::instruments({a, b}, 50));
    EXPECT_EQ(50, all["z0_ohm"]);
    const Json& cfg = all["instruments"][0]["configuration"];
    EXPECT_EQ(50, cfg["update_interval_ms"]);
    ASSERT_EQ(1u, cfg["fundamentals"].size());
    EXPECT_EQ(13560000, cfg["fundamentals"][0]["frequency_hz"]);
    EXPECT_EQ(Json::array({2}), cfg["fundamentals"][0]["harmonics"]);
    // Properties are given as text, while frequency_hz above carries the same value as a number.
    EXPECT_EQ("13560000", cfg["properties"]["StdCfg.Fund1.Freq"]);
}
