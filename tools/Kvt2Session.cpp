#include "Kvt2Session.h"

#include "HostProcess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr int kSuccess = KVT2_STATUS_SUCCESS;
constexpr int kInstrumentPort = KVT2_TCP_PORT;
// The library waits this long for each step of the handshake, whatever the
// command time-out; a refusal comes back well within it.
constexpr long kHandshakeWaitMs = 3000;

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string numberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// "what: instrument has X, asked for Y" when the two differ.
template <typename T>
bool differs(std::string& out, const std::string& what, T wanted, T actual) {
    if (wanted == actual) return false;
    out = what + " is " + numberText(double(actual)) + " on the instrument, not " + numberText(double(wanted));
    return true;
}

bool pulsed(const InstrumentConfig& c) {
    for (uint32_t i = 0; i < c.std.NumFunds && i < 3; ++i)
        if (c.funds[i].MeasMode == 2) return true;
    return false;
}

}  // namespace

Kvt2Error::Kvt2Error(const std::string& call, int status)
    : std::runtime_error(call + ": " + Kvt2Error::messageFor(status)), status_(status) {}

std::string Kvt2Error::messageFor(int status) {
    KVT2_ErrorInfo info{};
    info.code = status;
    kvt2dll_getLastError(&info);
    info.text[sizeof info.text - 1] = '\0';
    return info.text;
}

Kvt2Session::Kvt2Session(int handle, bool verbose, const std::atomic<bool>& stop)
    : handle_(handle), verbose_(verbose), stop_(stop) {}

Kvt2Session::~Kvt2Session() {
    // After Ctrl-C only the disconnect goes out; it stops the scanner as well.
    if (scanning_ && !stop_) kvt2dll_stopScan(handle_);
    if (connected_) kvt2dll_disconnect(handle_);
}

void Kvt2Session::check(const char* call, int status) {
    if (status != kSuccess) throw Kvt2Error(call, status);
}

void Kvt2Session::stopPoint() const {
    if (stop_) throw Kvt2Interrupted();
}

void Kvt2Session::connect(const std::string& host, int commandTimeoutMs) {
    stopPoint();
    host_ = host;
    if (verbose_) std::fprintf(stderr, "connecting to %s ...\n", host.c_str());
    const std::string where = host + ":" + std::to_string(kInstrumentPort);
    std::string detail;
    switch (HostProcess::tryConnect(host, kInstrumentPort, commandTimeoutMs, detail)) {
        case HostProcess::Reach::Open:
            break;
        case HostProcess::Reach::NotResolved:
            throw std::runtime_error("cannot resolve host name '" + host + "'");
        case HostProcess::Reach::Refused:
            throw std::runtime_error("connection to " + where + " refused: no instrument listens there");
        case HostProcess::Reach::NoAnswer:
            throw std::runtime_error("no answer from " + where + " within " + std::to_string(commandTimeoutMs) +
                                     " ms (--timeout)");
        case HostProcess::Reach::Unreachable:
            throw std::runtime_error(where + " is unreachable: " + detail);
        case HostProcess::Reach::Failed:
            throw std::runtime_error("cannot connect to " + where + ": " + detail);
    }
    stopPoint();
    const Clock::time_point start = Clock::now();
    const int status = kvt2dll_connectTCPIP(handle_, host.c_str(), commandTimeoutMs);
    if (status == kSuccess) connected_ = true;
    stopPoint();
    if (status != kSuccess) {
        // The port took the connection, so the handshake failed: either the
        // peer stayed silent for the whole time-out or it answered with a refusal.
        if (msSince(start) >= kHandshakeWaitMs)
            throw std::runtime_error(where + " took the connection but gave no KVT2 handshake within " +
                                     std::to_string(kHandshakeWaitMs / 1000) +
                                     " s (not a KVT2, or "
                                     "it does not answer): " +
                                     Kvt2Error::messageFor(status));
        throw std::runtime_error(where +
                                 " refused the KVT2 handshake (not a KVT2, or it refuses "
                                 "this client): " +
                                 Kvt2Error::messageFor(status));
    }
    if (verbose_) {
        KVT2_Revision rev{};
        if (kvt2dll_getKVT2Revision(handle_, &rev) == kSuccess) {
            rev.name[sizeof rev.name - 1] = '\0';
            std::fprintf(stderr, "connected: %s %u.%u build %u\n", rev.name, unsigned(rev.major), unsigned(rev.minor),
                         unsigned(rev.build));
        } else {
            std::fprintf(stderr, "connected\n");
        }
    }
}

void Kvt2Session::disconnect() {
    if (scanning_) stopScan();
    if (connected_) {
        connected_ = false;
        scanning_ = false;
        check("disconnect", kvt2dll_disconnect(handle_));
    }
}

InstrumentConfig Kvt2Session::readConfig() {
    InstrumentConfig cfg;
    KVT2_StdConfig defaults{};
    stopPoint();
    check("initStdConfig", kvt2dll_initStdConfig(handle_, &defaults, cfg.funds, cfg.states));
    stopPoint();
    check("getStdConfig", kvt2dll_getStdConfig(handle_, &cfg.std, cfg.funds, cfg.states));
    stopPoint();
    check("getAttenuation", kvt2dll_getAttenuation(handle_, &cfg.attn));
    stopPoint();
    check("getAvgConfig", kvt2dll_getAvgConfig(handle_, &cfg.avg));
    cfg.avg.IsEnabled = cfg.avg.IsEnabled == 1 ? 1 : 0;
    cfg.hasStd = cfg.hasAttn = cfg.hasAvg = true;
    return cfg;
}

int Kvt2Session::applyConfig(const InstrumentConfig& cfg) {
    InstrumentConfig set = cfg;
    // The library takes a standard configuration only right after handing out
    // its defaults; those are overwritten with ours.
    KVT2_StdConfig h{};
    KVT2_Fundamental f[3]{};
    KVT2_State s[4]{};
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
        refused = configDifference(set);
        if (refused.empty() || msSince(start) > 2000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (refused.empty() && set.hasAttn) {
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
    kvt2dll_getStdNumMeasurements(handle_, &n);
    return n;
}

std::string Kvt2Session::configDifference(const InstrumentConfig& wanted) {
    InstrumentConfig actual;
    stopPoint();
    check("getStdConfig", kvt2dll_getStdConfig(handle_, &actual.std, actual.funds, actual.states));
    stopPoint();
    check("getAvgConfig", kvt2dll_getAvgConfig(handle_, &actual.avg));
    actual.hasStd = actual.hasAvg = true;
    return difference(wanted, actual);
}

std::string Kvt2Session::difference(const InstrumentConfig& w, const InstrumentConfig& a) {
    std::string out;
    if (differs(out, "StdCfg.Fund.NumberOf", w.std.NumFunds, a.std.NumFunds) ||
        differs(out, "StdCfg.PulseSyncDelay", w.std.PulseSyncDelay, a.std.PulseSyncDelay) ||
        differs(out, "StdCfg.DataUpdateRate", std::max<uint32_t>(w.std.DataUpdateRate, 2), a.std.DataUpdateRate))
        return out;
    for (uint32_t i = 0; i < w.std.NumFunds && i < 3; ++i) {
        const KVT2_Fundamental& fw = w.funds[i];
        const KVT2_Fundamental& fa = a.funds[i];
        const std::string key = "StdCfg.Fund" + std::to_string(i + 1);
        if (differs(out, key + ".Freq", fw.Freq, fa.Freq) || differs(out, key + ".IMF2", fw.IMF2 & 0xFF, fa.IMF2) ||
            differs(out, key + ".IMSel", fw.IMSel & 0xFF, fa.IMSel) ||
            differs(out, key + ".DetFilter", fw.DetFilter, fa.DetFilter) ||
            differs(out, key + ".vNoiseLevel", fw.vNoiseLevel, fa.vNoiseLevel) ||
            differs(out, key + ".iNoiseLevel", fw.iNoiseLevel, fa.iNoiseLevel) ||
            differs(out, key + ".viTrackSel", fw.viTrackSel, fa.viTrackSel) ||
            differs(out, key + ".MeasMode", fw.MeasMode, fa.MeasMode) ||
            differs(out, key + ".TrackingMode", fw.TrackingMode, fa.TrackingMode))
            return out;
        for (int k = 0; k < 4; ++k) {
            if (differs(out, key + ".HarmSel[" + std::to_string(k) + "]", fw.HarmSel[k] == 1 ? 1u : 0u, fa.HarmSel[k]))
                return out;
            if (fw.MeasMode == 2 &&
                differs(out, key + ".S" + std::to_string(k + 1) + ".StateFreq", fw.StateFreq[k], fa.StateFreq[k]))
                return out;
        }
    }
    if (pulsed(w)) {
        if (differs(out, "StdCfg.States.NumberOf", w.std.NumStates, a.std.NumStates) ||
            differs(out, "StdCfg.States.PulsePeriod", w.std.PulsePeriod, a.std.PulsePeriod))
            return out;
        for (int k = 0; k < 4; ++k) {
            const std::string key = "StdCfg.States" + std::to_string(k + 1);
            if (differs(out, key + ".TrkStateDelay", w.states[k].TrkStateDelay, a.states[k].TrkStateDelay) ||
                differs(out, key + ".TrkStateDur", w.states[k].TrkStateDur, a.states[k].TrkStateDur) ||
                differs(out, key + ".TrkStateNumFrames", w.states[k].TrkStateNumFrames, a.states[k].TrkStateNumFrames))
                return out;
        }
    }
    if (w.hasAvg && a.hasAvg) {
        const bool on = w.avg.IsEnabled == 1;
        if (differs(out, "AvgEx.IsEnabled", on ? 1 : 0, a.avg.IsEnabled == 1 ? 1 : 0) ||
            (on && differs(out, "AvgEx.WinSize", w.avg.WinSize, a.avg.WinSize)))
            return out;
    }
    return "";
}

bool Kvt2Session::alive() {
    stopPoint();
    VCT_datetime clock{};
    return kvt2dll_getSystemTime(handle_, &clock) == kSuccess;
}

void Kvt2Session::startScan() {
    stopPoint();
    check("startScan", kvt2dll_startScan(handle_));
    scanning_ = true;
}

void Kvt2Session::stopScan() {
    scanning_ = false;
    stopPoint();
    check("stopScan", kvt2dll_stopScan(handle_));
}

int Kvt2Session::nextMeasurement(KVT2_DatasetHeader& header, KVT2_Measurement& m) {
    stopPoint();
    return kvt2dll_getStdSingleDataset(handle_, &header, &m);
}
