// The scan loop of the kvt2 tool: starts the hand-out, writes every new
// measurement entry, stops after a number of datasets, a duration or Ctrl-C,
// and watches the instrument while it runs. When no data has come for a few
// update intervals it looks at the connection and at the configuration: a
// lost connection or a configuration changed by someone else ends the scan
// with an error, unless reconnecting was asked for (then the tool
// reconnects with back-off, sets its configuration again and goes on, and
// reports the gap in the data: from the last entry before the loss to the
// first one after it).
#pragma once

#include "ConfigFile.h"
#include "DatasetCounter.h"

#include <atomic>
#include <chrono>
#include <string>

class Kvt2Session;
class MeasurementWriter;

struct ScanLimits {
    long datasets = -1;   // stop after this many complete datasets (< 0: no limit)
    double seconds = -1;  // stop after this long (< 0: no limit)
    bool reconnect = false;
    int timeoutMs = 2000;  // connect time-out when reconnecting
};

class Kvt2Scan {
public:
    // `wanted` is the configuration the session has set on the instrument.
    Kvt2Scan(Kvt2Session& session, const InstrumentConfig& wanted, bool verbose, const std::atomic<bool>& stop);

    // Streams until a limit or the stop flag; throws std::runtime_error when
    // the instrument is lost or its configuration changed underneath.
    void run(const ScanLimits& limits, MeasurementWriter& out);

    long datasets() const { return counter_.complete(); }
    long measurements() const { return written_; }

private:
    enum class Trouble { None, Lost, Changed, Silent };
    void loop(const ScanLimits& limits, std::chrono::steady_clock::time_point deadline, long quietMs,
              MeasurementWriter& out);
    // Looks at the instrument after `msWithoutData` without data.
    Trouble watch(long msWithoutData, std::string& message);
    std::string changedMessage(const std::string& difference) const;
    // Reconnects with back-off until it succeeds or Ctrl-C; `msWithoutData`
    // is how long the data has stopped so far.
    void reconnect(const ScanLimits& limits, long msWithoutData);

    Kvt2Session& session_;
    InstrumentConfig wanted_;
    bool verbose_;
    const std::atomic<bool>& stop_;
    DatasetCounter counter_;
    long written_ = 0;
    int intervalMs_;
};
