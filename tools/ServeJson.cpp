/*
 * Builds JSON in two ways. Instrument descriptions are assembled as nlohmann objects and turned
 * into text by dump, while datasets are joined as plain strings, because each measurement already
 * arrives as JSON text from MeasurementWriter. Text values in the joined strings go through quote,
 * which uses the same dump, so escaping is alike on both paths. The functions keep no state; the
 * result depends on the arguments.
 */
#include "ServeJson.h"

#include "MeasurementWriter.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

using Json = nlohmann::json;

std::string dump(const Json& j) {
    // Indent -1 keeps the text on one line. The replace handler matters because the default one
    // throws on bytes that are not UTF-8.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string number(double v) {
    // JSON has no NaN or infinity, so null stands in for them.
    if (!std::isfinite(v)) return "null";
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}

// Seconds since 1970 to the microsecond.
std::string seconds(double v) {
    if (!std::isfinite(v)) return "null";
    char b[40];
    // Fixed notation, since the ten digits of number() would be used up by the whole seconds of a
    // time such as 1700000000.
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// The configuration as the property file names it, and the parts of it the
// page needs to name products (fundamentals, their harmonics and
// intermodulation partners, pulse states).
Json configuration(const InstrumentConfig& cfg) {
    // Starts as an object so that a configuration without properties gives {} and not null.
    Json props = Json::object();
    std::istringstream in(ConfigFile::format(cfg));
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may itself contain one. Values stay strings, and a
        // repeated key keeps its last value.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.empty() || line[0] == '#') continue;
        props[line.substr(0, eq)] = line.substr(eq + 1);
    }
    Json funds = Json::array();
    // Reads at most three entries, whatever NumFunds says.
    for (uint32_t i = 0; i < cfg.std.NumFunds && i < 3; ++i) {
        const KVT2_Fundamental& f = cfg.funds[i];
        // HarmSel[k] stands for harmonic k + 2: flags 1, 0, 1, 0 give [2, 4].
        Json harmonics = Json::array();
        for (int k = 0; k < 4; ++k)
            if (f.HarmSel[k] == 1) harmonics.push_back(k + 2);
        funds.push_back({{"number", i + 1},
                         {"frequency_hz", f.Freq},
                         {"harmonics", harmonics},
                         {"imd_partner", (f.IMSel & 0xFF) ? Json(f.IMF2 & 0xFF) : Json(nullptr)},
                         {"imd_order", f.IMSel & 0xFF},
                         {"pulsed", f.MeasMode == 2}});
    }
    return {{"update_interval_ms", cfg.std.DataUpdateRate},
            {"states", cfg.std.NumStates},
            {"fundamentals", funds},
            {"properties", props}};
}

Json instrumentObject(const InstrumentMonitor::Status& s) {
    Json identity = nullptr;
    // Identity stays null until it is known, as does the configuration below until there is one.
    if (s.identity.known) identity = {{"revision", s.identity.revision}, {"components", s.identity.components}};
    Json j = {{"index", s.index},
              {"host", s.host},
              {"state", InstrumentMonitor::stateName(s.state)},
              {"connected", s.state == InstrumentMonitor::State::Connected},
              {"message", s.message},
              {"datasets", s.datasets},
              {"reconnects", s.reconnects},
              {"identity", identity},
              {"configuration", s.configured ? configuration(s.config) : Json(nullptr)}};
    if (s.latest)
        j["last_dataset_unix_s"] = s.latest->receivedUnixSeconds;
    else
        j["last_dataset_unix_s"] = nullptr;
    return j;
}

}  // namespace

std::string ServeJson::quote(const std::string& text) {
    return dump(Json(text));
}

std::string ServeJson::dataset(int index, const std::string& host, const MeasuredDataset& d, double z0) {
    std::string out = "{\"instrument\":" + std::to_string(index) + ",\"host\":" + quote(host) +
                      ",\"number\":" + std::to_string(d.number) + ",\"time\":" + quote(d.time) +
                      ",\"flags\":" + std::to_string(d.header.flags) +
                      ",\"received_unix_s\":" + seconds(d.receivedUnixSeconds) + ",\"measurements\":[";
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        if (i) out += ',';
        // The line goes in unparsed, so it must be a complete JSON value. No entries give an empty
        // array.
        out += MeasurementWriter::jsonLine(d.header, d.entries[i], d.time, z0);
    }
    return out + "]}";
}

std::string ServeJson::instrument(const InstrumentMonitor::Status& s) {
    return dump(instrumentObject(s));
}

std::string ServeJson::instruments(const std::vector<InstrumentMonitor::Status>& all, double z0) {
    Json list = Json::array();
    for (const auto& s : all) list.push_back(instrumentObject(s));
    return dump(Json{{"z0_ohm", z0}, {"instruments", list}});
}

std::string ServeJson::latest(const std::vector<InstrumentMonitor::Status>& all, double z0) {
    std::string out = "{\"z0_ohm\":" + number(z0) + ",\"instruments\":[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& s = all[i];
        if (i) out += ',';
        // Reuses dataset(), so a dataset has the same shape here as when it is sent alone; null
        // means none has arrived yet.
        out += "{\"index\":" + std::to_string(s.index) + ",\"host\":" + quote(s.host) +
               ",\"state\":" + quote(InstrumentMonitor::stateName(s.state)) +
               ",\"connected\":" + (s.state == InstrumentMonitor::State::Connected ? "true" : "false") +
               ",\"dataset\":" + (s.latest ? dataset(s.index, s.host, *s.latest, z0) : "null") + "}";
    }
    return out + "]}";
}
