#include "MeasurementWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// One value of a record: a number, a text, or nothing known.
struct Cell {
    enum Kind { Number, Text, Null } kind;
    std::string text;
};

struct Record {
    const KVT2_DatasetHeader& header;
    const KVT2_Measurement& m;
    const std::string& time;
    RfLoad load;  // the derived values, against the writer's reference impedance
};

Cell whole(long long v) {
    return {Cell::Number, std::to_string(v)};
}

// Non-finite numbers have no CSV or JSON form: they are left empty / null.
Cell number(double v, int digits) {
    if (!std::isfinite(v)) return {Cell::Null, ""};
    char b[40];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return {Cell::Number, b};
}

Cell matchedPower(const Record& r, double v) {
    if (!MeasurementWriter::matchedPowersKnown(r.m)) return {Cell::Null, ""};
    return number(v, 10);
}

// The record: field names (with their units) and values, in output order.
// The floats the instrument sends carry 7 digits, the derived doubles 10.
const struct Field {
    const char* name;
    Cell (*value)(const Record& r);
} kFields[] = {
    {"time",
     [](const Record& r) {
         return Cell{Cell::Text, r.time};
     }},
    {"flags", [](const Record& r) { return whole(r.header.flags); }},
    {"fund", [](const Record& r) { return whole(r.m.fund); }},
    {"harmonic", [](const Record& r) { return whole(r.m.harmonic); }},
    {"imd", [](const Record& r) { return whole(r.m.imdOrder); }},
    {"state", [](const Record& r) { return whole(r.m.state); }},
    {"frequency_hz", [](const Record& r) { return whole(r.m.value); }},
    {"voltage_v", [](const Record& r) { return number(r.m.voltage, 7); }},
    {"current_a", [](const Record& r) { return number(r.m.current, 7); }},
    {"phase_deg", [](const Record& r) { return number(r.m.phase, 7); }},
    {"impedance_ohm", [](const Record& r) { return number(r.m.impedance, 10); }},
    {"resistance_ohm", [](const Record& r) { return number(r.m.resistance, 10); }},
    {"reactance_ohm", [](const Record& r) { return number(r.m.reactance, 10); }},
    {"power_w", [](const Record& r) { return number(r.m.power, 10); }},
    {"forward_power_w", [](const Record& r) { return matchedPower(r, r.m.forwardPower); }},
    {"reflected_power_w", [](const Record& r) { return matchedPower(r, r.m.reflectedPower); }},
    // derived from R and X against the reference impedance; infinite or
    // meaningless values (VSWR of a lossless load) are empty / null
    {"gamma_mag", [](const Record& r) { return number(r.load.gammaMagnitude(), 10); }},
    {"gamma_deg", [](const Record& r) { return number(r.load.gammaAngleDeg(), 10); }},
    {"vswr", [](const Record& r) { return number(r.load.vswr(), 10); }},
    {"return_loss_db", [](const Record& r) { return number(r.load.returnLossDb(), 10); }},
    {"mismatch_loss_db", [](const Record& r) { return number(r.load.mismatchLossDb(), 10); }},
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The offset of local time `local` from UTC: the local clock reading taken as
// if it were UTC, minus the moment the C library says it is.
int utcOffsetOf(std::tm local) {
    local.tm_isdst = -1;
    std::time_t moment = std::mktime(&local);  // also normalises `local`
    if (moment == static_cast<std::time_t>(-1)) return 0;
    long long asUtc = daysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                    static_cast<unsigned>(local.tm_mday)) *
                          86400 +
                      local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    long long seconds = asUtc - static_cast<long long>(moment);
    return static_cast<int>(seconds >= 0 ? (seconds + 30) / 60 : -((-seconds + 30) / 60));
}

void flagsText(char* buf, size_t size, uint32_t flags) {
    std::snprintf(buf, size, "  flags 0x%x", static_cast<unsigned>(flags));
}

}  // namespace

MeasurementWriter::MeasurementWriter(std::FILE* out, Format format, bool refreshInPlace)
    : MeasurementWriter(out, format, refreshInPlace, Options{}) {}

MeasurementWriter::MeasurementWriter(std::FILE* out, Format format, bool refreshInPlace, const Options& options)
    : out_(out),
      format_(format),
      refresh_(refreshInPlace && format == Format::Table),
      options_(options),
      table_(options.width, options.z0),
      summary_(options.z0) {}

bool MeasurementWriter::parseFormat(const std::string& text, Format& format) {
    if (text == "table")
        format = Format::Table;
    else if (text == "csv")
        format = Format::Csv;
    else if (text == "jsonl")
        format = Format::Jsonl;
    else
        return false;
    return true;
}

const char* MeasurementWriter::csvHeader() {
    static const std::string header = [] {
        std::string h;
        for (const Field& f : kFields) h += (h.empty() ? "" : ",") + std::string(f.name);
        return h;
    }();
    return header.c_str();
}

std::string MeasurementWriter::timeText(const VCT_timestamp& t) {
    return timeText(t, localUtcOffsetMinutes(t));
}

std::string MeasurementWriter::timeText(const VCT_timestamp& t, int utcOffsetMinutes) {
    int offset = std::abs(utcOffsetMinutes);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%06u%c%02d:%02d", unsigned(t.date / 10000),
                  unsigned(t.date / 100 % 100), unsigned(t.date % 100), unsigned(t.time / 10000),
                  unsigned(t.time / 100 % 100), unsigned(t.time % 100), unsigned(t.microseconds % 1000000),
                  utcOffsetMinutes < 0 ? '-' : '+', offset / 60 % 100, offset % 60);
    return buf;
}

int MeasurementWriter::localUtcOffsetMinutes(const VCT_timestamp& t) {
    unsigned year = t.date / 10000, month = t.date / 100 % 100, day = t.date % 100;
    unsigned hour = t.time / 10000, minute = t.time / 100 % 100, second = t.time % 100;
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60) {
        std::time_t now = std::time(nullptr);
        const std::tm* local = std::localtime(&now);
        return local ? utcOffsetOf(*local) : 0;
    }
    std::tm local{};
    local.tm_year = static_cast<int>(year) - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_min = static_cast<int>(minute);
    local.tm_sec = static_cast<int>(second);
    return utcOffsetOf(local);
}

bool MeasurementWriter::matchedPowersKnown(const KVT2_Measurement& m) {
    // The library decides on the phase before rounding it to a float, so at the
    // window's edge the float can read 20 degrees where it found the load just
    // outside. Inside the window the forward power is never 0 (|Z| >= 25 ohm
    // means a voltage), so two zeros mark the loads it left out.
    bool inWindow = m.impedance >= 25 && m.impedance <= 100 && m.phase >= -20 && m.phase <= 20;
    return inWindow && !(m.forwardPower == 0 && m.reflectedPower == 0);
}

std::string MeasurementWriter::csvLine(const KVT2_DatasetHeader& header, const KVT2_Measurement& m,
                                       const std::string& time, double z0) {
    const Record r{header, m, time, RfLoad(m.resistance, m.reactance, z0)};
    std::string line;
    for (const Field& f : kFields) {
        if (&f != kFields) line += ',';
        line += f.value(r).text;  // empty when null
    }
    return line;
}

std::string MeasurementWriter::jsonLine(const KVT2_DatasetHeader& header, const KVT2_Measurement& m,
                                        const std::string& time, double z0) {
    const Record r{header, m, time, RfLoad(m.resistance, m.reactance, z0)};
    std::string line = "{";
    for (const Field& f : kFields) {
        if (&f != kFields) line += ',';
        line += '"' + std::string(f.name) + "\":";
        Cell c = f.value(r);
        // texts are time stamps made of digits and punctuation only: no escapes
        if (c.kind == Cell::Text)
            line += '"' + c.text + '"';
        else if (c.kind == Cell::Null)
            line += "null";
        else
            line += c.text;
    }
    return line + "}";
}

std::string MeasurementWriter::time(const VCT_timestamp& t) {
    if (options_.utcOffsetMinutes) return timeText(t, *options_.utcOffsetMinutes);
    // offsets change on the hour at the earliest: one look-up per hour of data
    uint64_t hour = uint64_t(t.date) * 100 + t.time / 10000;
    if (!offsetCache_ || offsetCache_->first != hour) offsetCache_ = std::make_pair(hour, localUtcOffsetMinutes(t));
    return timeText(t, offsetCache_->second);
}

void MeasurementWriter::begin() {
    if (format_ == Format::Csv)
        std::fprintf(out_, "%s\n", csvHeader());
    else if (format_ == Format::Table && !refresh_)
        std::fprintf(out_, "%s\n%s\n", table_.nameLine().c_str(), table_.unitLine().c_str());
    std::fflush(out_);
}

void MeasurementWriter::write(const KVT2_DatasetHeader& header, const KVT2_Measurement& m) {
    std::string t = time(header.timestamp);
    summary_.add(m);
    switch (format_) {
        case Format::Csv:
            std::fprintf(out_, "%s\n", csvLine(header, m, t, options_.z0).c_str());
            break;
        case Format::Jsonl:
            std::fprintf(out_, "%s\n", jsonLine(header, m, t, options_.z0).c_str());
            break;
        case Format::Table: {
            char flags[32];
            flagsText(flags, sizeof flags, header.flags);
            // the dataset line must not wrap: the redraw counts screen lines
            std::string dataset = (t + flags).substr(0, static_cast<size_t>(std::max(1, options_.width)));
            if (!refresh_) {
                if (dataset != datasetLine_) std::fprintf(out_, "%s\n", dataset.c_str());
                datasetLine_ = dataset;
                std::fprintf(out_, "%s\n", table_.row(m).c_str());
                break;
            }
            datasetLine_ = dataset;
            latest_[{m.fund, m.harmonic, m.imdOrder, m.state}] = table_.row(m);
            dirty_ = true;
            // one redraw per complete dataset, and not more often than refreshMs
            if (++pendingEntries_ < std::max<int>(1, header.numEntries)) return;
            pendingEntries_ = 0;
            if (drawnLines_ == 0 ||
                std::chrono::steady_clock::now() - lastRedraw_ >= std::chrono::milliseconds(options_.refreshMs))
                redraw();
            break;
        }
    }
    std::fflush(out_);
}

void MeasurementWriter::redraw() {
    std::vector<std::string> lines{datasetLine_, table_.nameLine(), table_.unitLine()};
    for (const auto& row : latest_) lines.push_back(row.second);
    // A drawing taller than the screen scrolls, and the cursor cannot go back
    // up to its first line: keep one line free for the cursor.
    if (options_.height > 0 && static_cast<int>(lines.size()) > options_.height - 1) {
        size_t keep = static_cast<size_t>(std::max(0, options_.height - 2));
        const size_t above = 3;  // the dataset line and the two header lines
        size_t hidden = latest_.size() - (keep > above ? keep - above : 0);
        std::string more = "(" + std::to_string(hidden) + " more rows)";
        lines.resize(keep);
        lines.push_back(more.substr(0, static_cast<size_t>(std::max(1, options_.width))));
    }
    // back to the first column too: the terminal may have echoed something
    // (^C) where the cursor waited
    if (drawnLines_ > 0) std::fprintf(out_, "\r\x1b[%dA", drawnLines_);
    for (const std::string& line : lines) std::fprintf(out_, "\x1b[2K%s\n", line.c_str());
    std::fprintf(out_, "\x1b[J");  // whatever an earlier, longer drawing left below
    drawnLines_ = static_cast<int>(lines.size());
    dirty_ = false;
    lastRedraw_ = std::chrono::steady_clock::now();
}

void MeasurementWriter::end() {
    if (refresh_ && dirty_) redraw();
    std::fflush(out_);
}
