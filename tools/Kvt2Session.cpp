/*
 * Runs one instrument through the library's C calls: a connect bounded in time, a configuration
 * written and then read back until it matches, and a scan fetched one entry at a time. The
 * library's connect blocks, so it runs on a detached thread while the caller waits on a shared
 * ConnectAttempt. An attempt given up on stays in abandoned_, and the next connect waits for it to
 * return. connected_ and scanning_ record what must be wound down, the scan before the connection,
 * and that part goes ahead whatever the stop flag says.
 */
#include "Kvt2Session.h"

#include "HostProcess.h"
#include "StatusMessage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kSuccess = KVT2_STATUS_SUCCESS;
constexpr int kInstrumentPort = KVT2_TCP_PORT;
// The library waits this long for each step of the handshake, whatever the
// time-out it is given; a refusal comes back well within it.
constexpr long kHandshakeWaitMs = 3000;
// How often a wait for the library's connect looks at the stop flag.
constexpr int kConnectPollMs = 20;
// After setting a configuration: how long it may take to read back as set,
// and how often it is read meanwhile.
constexpr long kConfigSettleMs = 2000;
constexpr int kConfigSettlePollMs = 100;
constexpr uint32_t kPulsedMode = ConfigFile::kPulsedMode;

// Library connects still running on detached threads. It is global because such a thread can
// outlive the session that started it.
std::atomic<int> g_connectsRunning{0};

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// For messages only, with six significant digits: 13560000 reads 1.356e+07. differs() compares the
// values themselves.
std::string numberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// "what: instrument has X, asked for Y" when the two differ.
template <typename T>
bool differs(std::string& out, const std::string& what, T wanted, T actual) {
    // Exact comparison, without a tolerance. `out` is left alone on a match, so a chain of calls
    // joined by || stops at the first difference and `out` names just that one.
    if (wanted == actual) return false;
    out = what + " is " + numberText(double(actual)) + " on the instrument, not " + numberText(double(wanted));
    return true;
}

bool pulsed(const InstrumentConfig& c) {
    // Fundamentals beyond NumFunds are not in use and do not count. The second bound keeps the
    // index inside the array when NumFunds is too large.
    for (uint32_t i = 0; i < c.std.NumFunds && i < KVT2_NUM_FUNDAMENTALS; ++i)
        if (c.funds[i].MeasMode == kPulsedMode) return true;
    return false;
}

}  // namespace

// One call of the library's connect on a thread of its own. When the caller
// gives up on it, the thread disconnects a connection that came too late.
class Kvt2Session::ConnectAttempt {
public:
    // Runs on the connect thread. The lock settles who owns a new connection: either done_ is set
    // first and the caller takes it, or abandoned_ was set first and it is closed here.
    void finish(int handle, int status) {
        std::lock_guard<std::mutex> g(lock_);
        status_ = status;
        done_ = true;
        // Still under the lock, so a later connect waiting in waitUntil() cannot go on with the
        // handle before this connection is closed.
        if (abandoned_ && status == kSuccess) kvt2dll_disconnect(handle);
        changed_.notify_all();
    }
    // Waits until the call returned (true) or `until`.
    bool waitUntil(Clock::time_point until) {
        std::unique_lock<std::mutex> g(lock_);
        // The predicate also covers a call that returned before the wait began, and wake-ups
        // without a cause.
        return changed_.wait_until(g, until, [this] { return done_; });
    }
    // Gives the call up unless it has returned; whether it had.
    bool abandonUnlessDone() {
        // Test and mark happen under one lock; otherwise the call could return between them and
        // its connection would belong to nobody.
        std::lock_guard<std::mutex> g(lock_);
        if (!done_) abandoned_ = true;
        return done_;
    }
    // Means something only once waitUntil() or abandonUnlessDone() has returned true; until then
    // it is the initial 0.
    int status() {
        std::lock_guard<std::mutex> g(lock_);
        return status_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    bool abandoned_ = false;
    int status_ = 0;
};

bool Kvt2Session::connectStillRunning() {
    return g_connectsRunning.load() > 0;
}

Kvt2Error::Kvt2Error(const std::string& call, int status)
    : std::runtime_error(call + ": " + statusMessage(status)), status_(status) {}

Kvt2Session::Kvt2Session(int handle, bool verbose, const std::atomic<bool>& stop)
    : handle_(handle), verbose_(verbose), stop_(stop) {}

// Calls the library directly and ignores the results: stopScan() and disconnect() may throw, and
// an exception leaving a destructor ends the process.
Kvt2Session::~Kvt2Session() {
    // Also after Ctrl-C and after a failure: the instrument stops acquiring.
    if (scanning_) kvt2dll_stopScan(handle_);
    if (connected_) kvt2dll_disconnect(handle_);
}

void Kvt2Session::check(const char* call, int status) {
    if (status != kSuccess) throw Kvt2Error(call, status);
}

void Kvt2Session::stopPoint() const {
    if (stop_) throw Kvt2Interrupted();
}

int Kvt2Session::connectWithin(const std::string& host, int timeoutMs, Clock::time_point deadline) {
    // An earlier attempt given up on holds the handle until it leaves the library.
    while (abandoned_ && !abandoned_->waitUntil(Clock::now() + std::chrono::milliseconds(kConnectPollMs))) stopPoint();
    // Here any earlier call has returned and its late connection, if there was one, is closed.
    abandoned_.reset();
    // Shared by this function and the thread, so it lives until the last of them is done with it.
    auto attempt = std::make_shared<ConnectAttempt>();
    // Counted before the thread exists, so that connectStillRunning() has no gap in which it
    // misses the call.
    ++g_connectsRunning;
    // Copied so that the thread captures no `this`: the session may be gone before the library
    // returns.
    const int handle = handle_;
    std::thread([attempt, handle, host, timeoutMs] {
        attempt->finish(handle, kvt2dll_connectTCPIP(handle, host.c_str(), timeoutMs));
        // Lowered after finish(), so the count also covers the disconnect of a connection that
        // came too late.
        --g_connectsRunning;
    }).detach();
    // Waits in short slices to notice Ctrl-C, the last one cut at the deadline: with 5 ms left it
    // lasts 5 ms, not 20.
    while (!attempt->waitUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(kConnectPollMs)))) {
        if (Clock::now() < deadline && !stop_) continue;
        // The call may have returned since the slice ended; its result is then used like one in
        // time.
        if (attempt->abandonUnlessDone()) break;
        abandoned_ = attempt;
        // Ctrl-C takes precedence: it is reported as an interruption, not as a missing handshake.
        stopPoint();
        throw std::runtime_error(host + ":" + std::to_string(kInstrumentPort) +
                                 " took the connection but gave no KVT2 handshake within " + std::to_string(timeoutMs) +
                                 " ms (--timeout; not a KVT2, or it does not answer)");
    }
    return attempt->status();
}

void Kvt2Session::connect(const std::string& host, int timeoutMs) {
    stopPoint();
    host_ = host;
    if (verbose_) std::fprintf(stderr, "connecting to %s ...\n", host.c_str());
    // Taken before the name lookup, so all steps share one budget: if the probe uses 500 of 2000
    // ms, the handshake has 1500 left.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string where = host + ":" + std::to_string(kInstrumentPort);
    std::string detail;
    switch (HostProcess::tryConnect(host, kInstrumentPort, timeoutMs, detail)) {
        case HostProcess::Reach::Open:
            break;
        case HostProcess::Reach::NotResolved:
            throw std::runtime_error("cannot resolve host name '" + host + "'");
        case HostProcess::Reach::NotResolvedInTime:
            throw std::runtime_error("no answer to the name lookup of '" + host + "' within " +
                                     std::to_string(timeoutMs) + " ms (--timeout)");
        case HostProcess::Reach::Refused:
            throw std::runtime_error("connection to " + where + " refused: no instrument listens there");
        case HostProcess::Reach::NoAnswer:
            throw std::runtime_error("no answer from " + where + " within " + std::to_string(timeoutMs) +
                                     " ms (--timeout)");
        case HostProcess::Reach::Unreachable:
            throw std::runtime_error(where + " is unreachable: " + detail);
        case HostProcess::Reach::Failed:
            throw std::runtime_error("cannot connect to " + where + ": " + detail);
    }
    stopPoint();
    // Starts after the probe, so that `waited` below does not include the lookup and the first TCP
    // connection.
    const Clock::time_point start = Clock::now();
    const int status = connectWithin(host, timeoutMs, deadline);
    // Set before the stop flag is looked at: if that throws, the destructor still closes the new
    // connection.
    if (status == kSuccess) connected_ = true;
    stopPoint();
    if (status != kSuccess) {
        // The port took the connection, so the handshake failed: either the
        // peer stayed silent for as long as the library waits or it answered
        // with a refusal.
        const long waited = msSince(start);
        // A failure after 3000 ms or more counts as silence, one after 40 ms as a refusal. With a
        // time-out of 2000 ms a silent peer does not get this far, since connectWithin() throws
        // first.
        if (waited >= kHandshakeWaitMs)
            throw std::runtime_error(where + " took the connection but gave no KVT2 handshake within " +
                                     std::to_string(waited) +
                                     " ms (not a KVT2, or it does not answer): " + statusMessage(status));
        throw std::runtime_error(where +
                                 " refused the KVT2 handshake (not a KVT2, or it refuses "
                                 "this client): " +
                                 statusMessage(status));
    }
    if (verbose_) {
        KVT2_Revision rev{};
        if (kvt2dll_getKVT2Revision(handle_, &rev) == kSuccess) {
            // %s needs an end mark, and a name filling the whole array would have none.
            rev.name[sizeof rev.name - 1] = '\0';
            std::fprintf(stderr, "connected: %s %u.%u build %u\n", rev.name, unsigned(rev.major), unsigned(rev.minor),
                         unsigned(rev.build));
        } else {
            std::fprintf(stderr, "connected\n");
        }
    }
}

void Kvt2Session::disconnect() {
    // If this throws, connected_ is still set and the destructor disconnects.
    if (scanning_) stopScan();
    if (connected_) {
        // Cleared before the call, so that the destructor does not disconnect a second time when
        // check() throws.
        connected_ = false;
        scanning_ = false;
        check("disconnect", kvt2dll_disconnect(handle_));
    }
}

InstrumentConfig Kvt2Session::readConfig() {
    InstrumentConfig cfg;
    KVT2_StdConfig defaults{};
    stopPoint();
    // The defaults go in first and the instrument's values on top of them; the other order would
    // overwrite what was read.
    check("initStdConfig", kvt2dll_initStdConfig(handle_, &defaults, cfg.funds, cfg.states));
    stopPoint();
    check("getStdConfig", kvt2dll_getStdConfig(handle_, &cfg.std, cfg.funds, cfg.states));
    stopPoint();
    check("getAttenuation", kvt2dll_getAttenuation(handle_, &cfg.attn));
    stopPoint();
    check("getAvgConfig", kvt2dll_getAvgConfig(handle_, &cfg.avg));
    // Reduced to 0 or 1, with anything but 1 counting as off.
    cfg.avg.IsEnabled = cfg.avg.IsEnabled == 1 ? 1 : 0;
    // With all three marked present, handing the result to applyConfig() sets the attenuation too.
    cfg.hasStd = cfg.hasAttn = cfg.hasAvg = true;
    return cfg;
}

int Kvt2Session::applyConfig(const InstrumentConfig& cfg) {
    InstrumentConfig set = cfg;
    // The library takes a standard configuration only right after handing out
    // its defaults; those are overwritten with ours.
    KVT2_StdConfig h{};
    KVT2_Fundamental f[KVT2_NUM_FUNDAMENTALS]{};
    KVT2_State s[KVT2_NUM_STATES]{};
    stopPoint();
    check("initStdConfig", kvt2dll_initStdConfig(handle_, &h, f, s));
    if (set.hasAttn) {
        stopPoint();
        check("setAttenuation", kvt2dll_setAttenuation(handle_, &set.attn));
    }
    // Averaging goes out with the standard configuration, which would
    // otherwise switch it off.
    stopPoint();
    check("setAvgConfig", kvt2dll_setAvgConfig(handle_, &set.avg));
    stopPoint();
    check("setStdConfig", kvt2dll_setStdConfig(handle_, &set.std, set.funds, set.states));
    // The instrument receives the configuration when polling restarts, after
    // the call returned; it may take a moment before it reads back.
    std::string refused;
    const Clock::time_point start = Clock::now();
    for (;;) {
        // Read at least once, then about every 100 ms until it matches or 2000 ms have passed. The
        // last difference is kept for the error message; a failing read throws at once.
        refused = configDifference(set);
        if (refused.empty() || msSince(start) > kConfigSettleMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConfigSettlePollMs));
    }
    if (refused.empty() && set.hasAttn) {
        // configDifference() leaves the attenuation out, so it is read separately, and only once
        // the rest matches.
        KVT_attn back{};
        stopPoint();
        check("getAttenuation", kvt2dll_getAttenuation(handle_, &back));
        // With automatic attenuation the instrument picks the levels itself.
        if (!differs(refused, "Attn.IsAuto", set.attn.IsAuto, back.IsAuto) &&
            !differs(refused, "Attn.ResetDelay", set.attn.ResetDelay, back.ResetDelay) && !back.IsAuto &&
            !differs(refused, "Attn.Voltage", set.attn.Voltage, back.Voltage))
            differs(refused, "Attn.Current", set.attn.Current, back.Current);
    }
    if (!refused.empty()) throw std::runtime_error("the instrument did not take the configuration: " + refused);
    int n = 0;
    // The configuration is already accepted here, so the status is not checked; n stays 0 if the
    // call writes nothing.
    kvt2dll_getStdNumMeasurements(handle_, &n);
    return n;
}

std::string Kvt2Session::configDifference(const InstrumentConfig& wanted) {
    InstrumentConfig actual;
    stopPoint();
    check("getStdConfig", kvt2dll_getStdConfig(handle_, &actual.std, actual.funds, actual.states));
    stopPoint();
    check("getAvgConfig", kvt2dll_getAvgConfig(handle_, &actual.avg));
    // Without hasAvg, difference() would skip the averaging.
    actual.hasStd = actual.hasAvg = true;
    return difference(wanted, actual);
}

std::string Kvt2Session::difference(const InstrumentConfig& w, const InstrumentConfig& a) {
    std::string out;
    // The update rate has a floor of 2: a wanted 0 or 1 matches a 2 read back.
    if (differs(out, "StdCfg.Fund.NumberOf", w.std.NumFunds, a.std.NumFunds) ||
        differs(out, "StdCfg.PulseSyncDelay", w.std.PulseSyncDelay, a.std.PulseSyncDelay) ||
        differs(out, "StdCfg.DataUpdateRate", std::max<uint32_t>(w.std.DataUpdateRate, 2), a.std.DataUpdateRate))
        return out;
    for (uint32_t i = 0; i < w.std.NumFunds && i < KVT2_NUM_FUNDAMENTALS; ++i) {
        const KVT2_Fundamental& fw = w.funds[i];
        const KVT2_Fundamental& fa = a.funds[i];
        const std::string key = "StdCfg.Fund" + std::to_string(i + 1);
        // Only the low byte of the wanted IMF2 and IMSel counts: 0x1FF matches 0xFF.
        if (differs(out, key + ".Freq", fw.Freq, fa.Freq) || differs(out, key + ".IMF2", fw.IMF2 & 0xFF, fa.IMF2) ||
            differs(out, key + ".IMSel", fw.IMSel & 0xFF, fa.IMSel) ||
            differs(out, key + ".DetFilter", fw.DetFilter, fa.DetFilter) ||
            differs(out, key + ".vNoiseLevel", fw.vNoiseLevel, fa.vNoiseLevel) ||
            differs(out, key + ".iNoiseLevel", fw.iNoiseLevel, fa.iNoiseLevel) ||
            differs(out, key + ".viTrackSel", fw.viTrackSel, fa.viTrackSel) ||
            differs(out, key + ".MeasMode", fw.MeasMode, fa.MeasMode) ||
            differs(out, key + ".TrackingMode", fw.TrackingMode, fa.TrackingMode))
            return out;
        for (int k = 0; k < KVT2_NUM_STATES; ++k) {
            // A wanted value other than 1 means not selected, so 2 matches a 0 read back.
            if (differs(out, key + ".HarmSel[" + std::to_string(k) + "]", fw.HarmSel[k] == 1 ? 1u : 0u, fa.HarmSel[k]))
                return out;
            if (fw.MeasMode == kPulsedMode &&
                differs(out, key + ".S" + std::to_string(k + 1) + ".StateFreq", fw.StateFreq[k], fa.StateFreq[k]))
                return out;
        }
    }
    // Pulse timing is compared only when a fundamental in use is pulsed; otherwise a difference
    // there is ignored.
    if (pulsed(w)) {
        if (differs(out, "StdCfg.States.NumberOf", w.std.NumStates, a.std.NumStates) ||
            differs(out, "StdCfg.States.PulsePeriod", w.std.PulsePeriod, a.std.PulsePeriod))
            return out;
        // Goes through all the state records, also those beyond NumStates.
        for (int k = 0; k < KVT2_NUM_STATES; ++k) {
            const std::string key = "StdCfg.States" + std::to_string(k + 1);
            if (differs(out, key + ".TrkStateDelay", w.states[k].TrkStateDelay, a.states[k].TrkStateDelay) ||
                differs(out, key + ".TrkStateDur", w.states[k].TrkStateDur, a.states[k].TrkStateDur) ||
                differs(out, key + ".TrkStateNumFrames", w.states[k].TrkStateNumFrames, a.states[k].TrkStateNumFrames))
                return out;
        }
    }
    if (w.hasAvg && a.hasAvg) {
        // With averaging off on both sides, different window sizes still count as equal.
        const bool on = w.avg.IsEnabled == 1;
        if (differs(out, "AvgEx.IsEnabled", on ? 1 : 0, a.avg.IsEnabled == 1 ? 1 : 0) ||
            (on && differs(out, "AvgEx.WinSize", w.avg.WinSize, a.avg.WinSize)))
            return out;
    }
    return "";
}

// False for any failing status. Ctrl-C throws instead, so a stop is not taken for a lost
// instrument.
bool Kvt2Session::alive() {
    stopPoint();
    VCT_datetime clock{};
    return kvt2dll_getSystemTime(handle_, &clock) == kSuccess;
}

void Kvt2Session::startScan() {
    stopPoint();
    check("startScan", kvt2dll_startScan(handle_));
    // Set only after success: a start that failed leaves no scan to stop.
    scanning_ = true;
}

void Kvt2Session::stopScan() {
    // Cleared first, so that a failing stop is not tried again by disconnect() or the destructor.
    scanning_ = false;
    check("stopScan", kvt2dll_stopScan(handle_));
}

// Failing statuses are returned, not thrown; the caller decides what they mean for the scan.
int Kvt2Session::nextMeasurement(KVT2_DatasetHeader& header, KVT2_Measurement& m) {
    stopPoint();
    return kvt2dll_getStdSingleDataset(handle_, &header, &m);
}
