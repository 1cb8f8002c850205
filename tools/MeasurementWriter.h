// Prints the measurements a scan hands out: a table that refreshes in place
// on a terminal (plain lines when piped), CSV, or JSON lines. CSV and JSON
// lines carry the same fields in the same order, units in their names.
#pragma once

#include "MeasurementTable.h"
#include "RfLoad.h"
#include "ScanSummary.h"
#include "VelkKVT2API.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>

class MeasurementWriter {
public:
    enum class Format { Table, Csv, Jsonl };

    struct Options {
        int width = 80;       // table: longest line; columns that do not fit are left out
        int height = 0;       // refreshing table: screen lines available, 0 = no limit
        int refreshMs = 100;  // refreshing table: least time between two redraws
        // time stamps: this offset from UTC in minutes instead of the computer's
        std::optional<int> utcOffsetMinutes;
        // reference impedance of the derived columns (Γ, VSWR, losses) and the summary
        double z0 = RfLoad::kDefaultZ0;
    };

    MeasurementWriter(std::FILE* out, Format format, bool refreshInPlace);
    MeasurementWriter(std::FILE* out, Format format, bool refreshInPlace, const Options& options);

    static bool parseFormat(const std::string& text, Format& format);
    // The CSV header line (without the newline); also what plot reads.
    static const char* csvHeader();
    // "2021-04-20T13:05:09.123456+02:00" from a dataset time stamp, which is
    // the computer's local time (the library sets the instrument's clock to it);
    // the first form adds the computer's UTC offset at that time.
    static std::string timeText(const VCT_timestamp& t);
    static std::string timeText(const VCT_timestamp& t, int utcOffsetMinutes);
    // The computer's offset from UTC, in minutes, at local time `t` (daylight
    // saving included); the offset of now when `t` is not a valid time.
    static int localUtcOffsetMinutes(const VCT_timestamp& t);
    // Whether the library computed forward and reflected power for `m`: it does
    // only for 25 <= |Z| <= 100 ohm and -20 <= phase <= 20 degrees and gives 0
    // otherwise, which is no measured "0 W".
    static bool matchedPowersKnown(const KVT2_Measurement& m);
    // One record, without the newline; `time` as timeText gives it. The
    // derived columns after the sixteen measured ones (gamma_mag, gamma_deg,
    // vswr, return_loss_db, mismatch_loss_db) are against `z0`.
    static std::string csvLine(const KVT2_DatasetHeader& header, const KVT2_Measurement& m, const std::string& time,
                               double z0 = RfLoad::kDefaultZ0);
    static std::string jsonLine(const KVT2_DatasetHeader& header, const KVT2_Measurement& m, const std::string& time,
                                double z0 = RfLoad::kDefaultZ0);

    void begin();
    void write(const KVT2_DatasetHeader& header, const KVT2_Measurement& m);
    void end();
    // Every measurement written so far, per product (kvt2 scan --summary).
    const ScanSummary& summary() const { return summary_; }

private:
    std::string time(const VCT_timestamp& t);
    void redraw();

    std::FILE* out_;
    Format format_;
    bool refresh_;
    Options options_;
    MeasurementTable table_;
    ScanSummary summary_;
    // the computer's UTC offset, kept for the hour of the last time stamp
    std::optional<std::pair<uint64_t, int>> offsetCache_;
    // table: the line above the rows, the dataset's time and flags
    std::string datasetLine_;
    // refreshing table: latest row per (fund, multiple, imd coefficient, state)
    std::map<std::tuple<int, int, int, int>, std::string> latest_;
    int drawnLines_ = 0;
    int pendingEntries_ = 0;  // entries since the last complete dataset
    bool dirty_ = false;      // rows changed since the last redraw
    std::chrono::steady_clock::time_point lastRedraw_{};
};
