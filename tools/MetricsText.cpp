#include "MetricsText.h"

#include "MeasurementWriter.h"
#include "RfLoad.h"

#include <cmath>
#include <cstdio>

namespace {

struct Product {
    const std::string& instrument;
    const KVT2_Measurement& m;
    RfLoad load;
};

// One measured quantity: its metric name, help and value (NaN: no sample).
const struct Quantity {
    const char* name;
    const char* help;
    bool againstZ0;  // derived against the reference impedance
    double (*value)(const Product& p);
    int digits;  // the instrument's floats carry 7, the derived doubles 10
} kQuantities[] = {
    {"kvt2_voltage_volts", "RF voltage of the product", false, [](const Product& p) { return double(p.m.voltage); }, 7},
    {"kvt2_current_amperes", "RF current of the product", false, [](const Product& p) { return double(p.m.current); },
     7},
    {"kvt2_phase_degrees", "Phase of the current against the voltage", false,
     [](const Product& p) { return double(p.m.phase); }, 7},
    {"kvt2_impedance_ohms", "Magnitude of the load impedance |Z|", false,
     [](const Product& p) { return p.m.impedance; }, 10},
    {"kvt2_resistance_ohms", "Load resistance R", false, [](const Product& p) { return p.m.resistance; }, 10},
    {"kvt2_reactance_ohms", "Load reactance X", false, [](const Product& p) { return p.m.reactance; }, 10},
    {"kvt2_power_watts", "Net power delivered to the load", false, [](const Product& p) { return p.m.power; }, 10},
    {"kvt2_forward_power_watts", "Forward power (only for loads of 25 to 100 ohm within 20 degrees)", false,
     [](const Product& p) { return MeasurementWriter::matchedPowersKnown(p.m) ? p.m.forwardPower : NAN; }, 10},
    {"kvt2_reflected_power_watts", "Reflected power (only for loads of 25 to 100 ohm within 20 degrees)", false,
     [](const Product& p) { return MeasurementWriter::matchedPowersKnown(p.m) ? p.m.reflectedPower : NAN; }, 10},
    {"kvt2_reflection_coefficient_ratio", "Magnitude of the reflection coefficient |Gamma|", true,
     [](const Product& p) { return p.load.gammaMagnitude(); }, 10},
    {"kvt2_vswr", "Voltage standing wave ratio", true, [](const Product& p) { return p.load.vswr(); }, 10},
    {"kvt2_return_loss_decibels", "Return loss", true, [](const Product& p) { return p.load.returnLossDb(); }, 10},
};

void family(std::string& out, const char* name, const char* type, const std::string& help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

std::string instrumentLabel(const std::string& host) {
    return "instrument=\"" + MetricsText::labelValue(host) + "\"";
}

bool connected(const InstrumentMonitor::Status& s) {
    return s.state == InstrumentMonitor::State::Connected;
}

}  // namespace

std::string MetricsText::labelValue(const std::string& text) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '"')
                out += "\\\"";
            else if (c == '\n')
                out += "\\n";
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // a well-formed UTF-8 sequence (no overlong forms, no surrogates)
        std::size_t len = 0;
        unsigned min = 0;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, min = 0x10000;
        bool ok = len != 0 && i + len <= n;
        unsigned cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string MetricsText::value(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char b[40];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

std::string MetricsText::render(const std::vector<InstrumentMonitor::Status>& instruments, double z0,
                                unsigned long long droppedEvents, std::size_t streamClients) {
    std::string out;
    char z0Text[48];
    std::snprintf(z0Text, sizeof z0Text, " (reference %g ohm)", z0);
    for (const Quantity& q : kQuantities) {
        std::string lines;
        for (const auto& s : instruments) {
            if (!connected(s) || !s.latest) continue;
            for (const KVT2_Measurement& m : s.latest->entries) {
                const Product p{s.host, m, RfLoad(m.resistance, m.reactance, z0)};
                const double v = q.value(p);
                if (std::isnan(v)) continue;  // not known: no sample rather than a made-up one
                lines += std::string(q.name) + "{" + instrumentLabel(s.host) + ",fund=\"" + std::to_string(m.fund) +
                         "\",harmonic=\"" + std::to_string(m.harmonic) + "\",imd=\"" + std::to_string(m.imdOrder) +
                         "\",state=\"" + std::to_string(m.state) + "\",frequency_hz=\"" + std::to_string(m.value) +
                         "\"} " + value(v, q.digits) + "\n";
            }
        }
        if (lines.empty()) continue;
        family(out, q.name, "gauge", std::string(q.help) + (q.againstZ0 ? z0Text : ""));
        out += lines;
    }
    family(out, "kvt2_instrument_connected", "gauge", "1 while the instrument is connected and scanning, else 0");
    for (const auto& s : instruments)
        out += "kvt2_instrument_connected{" + instrumentLabel(s.host) + "} " + (connected(s) ? "1" : "0") + "\n";
    family(out, "kvt2_datasets_total", "counter", "Datasets received from the instrument");
    for (const auto& s : instruments)
        out += "kvt2_datasets_total{" + instrumentLabel(s.host) + "} " + std::to_string(s.datasets) + "\n";
    family(out, "kvt2_reconnects_total", "counter", "Times the connection to the instrument was made again");
    for (const auto& s : instruments)
        out += "kvt2_reconnects_total{" + instrumentLabel(s.host) + "} " + std::to_string(s.reconnects) + "\n";
    std::string last;
    for (const auto& s : instruments)
        if (s.latest)
            last += "kvt2_last_dataset_timestamp_seconds{" + instrumentLabel(s.host) + "} " +
                    value(s.latest->receivedUnixSeconds, 16) + "\n";
    if (!last.empty()) {
        family(out, "kvt2_last_dataset_timestamp_seconds", "gauge",
               "When the last dataset arrived, in seconds since 1970 (the server's clock)");
        out += last;
    }
    family(out, "kvt2_dropped_events_total", "counter",
           "Events not delivered to an event-stream client that did not keep up");
    out += "kvt2_dropped_events_total " + std::to_string(droppedEvents) + "\n";
    family(out, "kvt2_stream_clients", "gauge", "Clients connected to the event stream");
    out += "kvt2_stream_clients " + std::to_string(streamClients) + "\n";
    return out;
}
