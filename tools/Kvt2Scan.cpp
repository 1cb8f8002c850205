#include "Kvt2Scan.h"

#include "Kvt2Session.h"
#include "MeasurementWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

// The configuration is read back this often while data flows, so that a
// change by another client is noticed even when its datasets reach us.
constexpr long kConfigCheckMs = 2000;
// The hand-out is asked again this soon after it had nothing.
constexpr int kNoDataPollMs = 1;
// The instrument is looked at when no data came for this many update
// intervals, and at least this long.
constexpr long kQuietIntervals = 5;
constexpr long kMinQuietMs = 1000;
// A scan whose instrument answers but sends no data for this many update
// intervals, and at least this long, has been stopped by someone else.
constexpr long kSilentIntervals = 20;
constexpr long kMinSilentMs = 10000;
// Reconnecting: the first wait, the longest, and the step in which a wait
// looks at the stop flag.
constexpr int kFirstBackOffMs = 500;
constexpr int kLongestBackOffMs = 10000;
constexpr int kBackOffSliceMs = 50;
// The shortest update interval the instrument takes.
constexpr uint32_t kShortestIntervalMs = 2;

using Clock = std::chrono::steady_clock;

long msBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

Kvt2Scan::Kvt2Scan(Kvt2Session& session, const InstrumentConfig& wanted, bool verbose, const std::atomic<bool>& stop)
    : session_(session),
      wanted_(wanted),
      verbose_(verbose),
      stop_(stop),
      intervalMs_(static_cast<int>(std::max<uint32_t>(wanted.std.DataUpdateRate, kShortestIntervalMs))) {}

void Kvt2Scan::run(const ScanLimits& limits, MeasurementWriter& out) {
    const Clock::time_point start = Clock::now();
    // the caller keeps seconds within what a clock adds without overflow
    const Clock::time_point deadline =
        limits.seconds >= 0 ? start + std::chrono::microseconds(static_cast<long long>(limits.seconds * 1e6))
                            : Clock::time_point::max();
    const long quietMs = std::max(kMinQuietMs, kQuietIntervals * intervalMs_);
    out.begin();
    try {
        loop(limits, deadline, quietMs, out);
    } catch (const Kvt2Interrupted&) {
        // Ctrl-C during a call: what was written stays; the session stops
        // the scan and disconnects as it goes.
    }
    out.end();
    if (!stop_) session_.stopScan();
}

void Kvt2Scan::loop(const ScanLimits& limits, std::chrono::steady_clock::time_point deadline, long quietMs,
                    MeasurementWriter& out) {
    session_.startScan();
    Clock::time_point lastData = Clock::now(), lastProbe = lastData, lastCheck = lastData;
    // After a reconnect: the last data before the loss, until data comes again.
    bool inGap = false;
    Clock::time_point gapFrom;
    // Looks at the instrument; throws, or reconnects when that was asked for.
    auto inspect = [&](Clock::time_point now) {
        std::string message;
        const Trouble trouble = watch(msBetween(lastData, now), message);
        if (trouble == Trouble::None) return false;
        if (trouble == Trouble::Changed || !limits.reconnect) throw std::runtime_error(message);
        if (!inGap) gapFrom = lastData;
        inGap = true;
        reconnect(limits, msBetween(gapFrom, Clock::now()));
        lastData = lastProbe = lastCheck = Clock::now();
        return true;
    };
    while (!stop_ && (limits.datasets < 0 || counter_.complete() < limits.datasets) && Clock::now() < deadline) {
        KVT2_DatasetHeader header{};
        KVT2_Measurement m{};
        const int status = session_.nextMeasurement(header, m);
        const Clock::time_point now = Clock::now();
        if (status == KVT2_NO_DATA) {
            if (msBetween(lastData, now) >= quietMs && msBetween(lastProbe, now) >= quietMs) {
                lastProbe = now;
                inspect(now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kNoDataPollMs));
            continue;
        }
        if (status != KVT2_STATUS_SUCCESS) {
            // A failing hand-out: the connection or the configuration explains it,
            // or the library's own message does.
            if (inspect(now)) continue;
            Kvt2Session::check("getStdSingleDataset", status);
        }
        lastData = now;
        if (inGap) {
            // the gap in the data: from the last entry before the loss to this one
            inGap = false;
            std::fprintf(stderr, "kvt2: reconnected to %s after a gap of %.1f s in the data\n", session_.host().c_str(),
                         msBetween(gapFrom, now) / 1000.0);
        }
        if (counter_.accept(header, m)) {
            out.write(header, m);
            ++written_;
        }
        if (msBetween(lastCheck, now) >= kConfigCheckMs) {
            lastCheck = now;
            inspect(now);
        }
    }
}

Kvt2Scan::Trouble Kvt2Scan::watch(long msWithoutData, std::string& message) {
    const std::string& host = session_.host();
    if (!session_.alive()) {
        message = "connection to " + host + " lost";
        return Trouble::Lost;
    }
    try {
        message = changedMessage(session_.configDifference(wanted_));
    } catch (const Kvt2Error&) {
        // the connection went while the configuration was read
        message = "connection to " + host + " lost";
        return Trouble::Lost;
    }
    if (!message.empty()) return Trouble::Changed;
    if (msWithoutData >= std::max(kMinSilentMs, kSilentIntervals * intervalMs_)) {
        message = "no data from " + host + " for " + std::to_string(msWithoutData / 1000) +
                  " s although it answers with this scan's configuration (another client may have "
                  "stopped its acquisition)";
        return Trouble::Silent;
    }
    return Trouble::None;
}

std::string Kvt2Scan::changedMessage(const std::string& difference) const {
    if (difference.empty()) return "";
    return "the configuration of " + session_.host() +
           " was changed underneath this scan (another client?): " + difference;
}

void Kvt2Scan::reconnect(const ScanLimits& limits, long msWithoutData) {
    const std::string host = session_.host();
    std::fprintf(stderr, "kvt2: connection to %s lost; reconnecting (no data for %.1f s so far)\n", host.c_str(),
                 msWithoutData / 1000.0);
    int waitMs = kFirstBackOffMs;
    for (;;) {
        try {
            session_.disconnect();
        } catch (const Kvt2Error&) {
            // the connection is gone already
        }
        for (int slept = 0; slept < waitMs && !stop_; slept += kBackOffSliceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kBackOffSliceMs));
        session_.stopPoint();
        try {
            session_.connect(host, limits.timeoutMs);
            session_.applyConfig(wanted_);
            session_.startScan();
            break;
        } catch (const Kvt2Interrupted&) {
            throw;
        } catch (const std::exception& e) {
            if (verbose_) std::fprintf(stderr, "kvt2: reconnect failed: %s\n", e.what());
            waitMs = std::min(waitMs * 2, kLongestBackOffMs);
        }
    }
    if (verbose_) std::fprintf(stderr, "kvt2: connected to %s again; waiting for data\n", host.c_str());
}
