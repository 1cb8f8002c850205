// kvt2sim: the simulated KVT2 instrument as a program. Serves the velkcomm
// protocol on a TCP address (and optionally a pseudo-terminal serial line) until
// SIGINT or SIGTERM, logging connections and requests to standard error.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SimInstrument.h"
#include "device/HostCfgObj.h"
#include "platform/Exc.h"

namespace {

#ifdef _WIN32
// Zero means no signal yet. volatile sig_atomic_t is a type that a signal handler may write
// portably; main polls it every 100 ms, so stopping can lag by about that long.
volatile std::sig_atomic_t g_stopSignal = 0;

void onStopSignal(int sig) {
    g_stopSignal = sig;
}
#endif

void usage() {
    std::fprintf(stderr,
                 "usage: kvt2sim [--addr A] [--port P] [--rate MS] [--load R,X] [--drift OHMS,MS]\n"
                 "               [--power W] [--noise REL] [--seed N] [--checksum] [--serial]\n"
                 "               [--log LEVEL] [--clock-skew MS] [--fault FAULT]...\n"
                 "  --addr A      numeric IPv4 address to listen on (default 127.0.0.1)\n"
                 "  --port P      TCP port 0..65535, 0 picks a free one (default %d)\n"
                 "  --rate MS     produce a dataset every MS ms (1..600000) instead of the configured\n"
                 "                update rate\n"
                 "  --load R,X    load resistance 0..1e6 and reactance -1e6..1e6 in ohms (default 50,0)\n"
                 "  --drift A,MS  the resistance drifts by +-A ohms (0..1e6) with period MS (1..86400000)\n"
                 "  --power W     forward power per fundamental in watts, 0..1e6 (default 100)\n"
                 "  --noise REL   relative measurement noise, 0..1 (default 0.001)\n"
                 "  --seed N      seed of the noise generator, 0..2147483647 (default 1)\n"
                 "  --checksum    frames carry Checksum16 integrity values\n"
                 "  --serial      also serve a serial line on a pseudo-terminal (its path is printed)\n"
                 "  --log LEVEL   0 quiet, 1 connections, 2 requests, 3 frames (default 1)\n"
                 "  --clock-skew MS  dataset times run MS ms ahead of the host's (negative: behind)\n"
                 "  --fault FAULT  close-after=N | delay=MS | silent | nak=CLASS,SERVICE,CODE[,COUNT]\n"
                 "                | garbage[=COUNT] | oversize[=LENGTH] | corrupt[=COUNT] | refuse-identity\n"
                 "                (N 0..1e9, MS 0..600000, CLASS SERVICE COUNT 0..255, CODE 1..255,\n"
                 "                garbage and corrupt COUNT 1..1000000, LENGTH 8..65535)\n",
                 static_cast<int>(HostCfgObj::kDefaultPort));
}

// The allowed values of one number on the command line; the error names them.
struct Range {
    const char* name;  // "--rate MS", "period MS of --drift A,MS"
    double lo, hi;
    const char* unit;  // " ms", " ohms", "" ...
};

std::string rangeText(const Range& r) {
    char b[160];
    std::snprintf(b, sizeof b, "%.15g..%.15g%s", r.lo, r.hi, r.unit);
    return b;
}

// A whole number within r; else `why` says what is allowed.
bool parseWhole(const std::string& text, const Range& r, long& out, std::string& why) {
    char* end = nullptr;
    errno = 0;
    const long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < r.lo || v > r.hi) {
        why = std::string(r.name) + " must be a whole number in " + rangeText(r) + ", not '" + text + "'";
        return false;
    }
    out = static_cast<long>(v);
    return true;
}

// A finite number within r (NaN and infinities are not).
bool parseReal(const std::string& text, const Range& r, double& out, std::string& why) {
    char* end = nullptr;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < r.lo || v > r.hi) {
        why = std::string(r.name) + " must be a number in " + rangeText(r) + ", not '" + text + "'";
        return false;
    }
    out = v;
    return true;
}

// "a,b" into its two parts; else `why` says the form.
bool splitPair(const std::string& text, const char* form, std::string& a, std::string& b, std::string& why) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) {
        why = std::string("give ") + form + ", not '" + text + "'";
        return false;
    }
    a = text.substr(0, comma);
    b = text.substr(comma + 1);
    return true;
}

// Splits "a,b,c" into whole numbers, each within its range (the last range
// also serves for further values).
bool parseList(const std::string& text, const std::vector<Range>& ranges, std::vector<long>& out, std::string& why) {
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const Range& r = ranges[std::min(out.size(), ranges.size() - 1)];
        long v = 0;
        if (!parseWhole(text.substr(start, comma - start), r, v, why)) return false;
        out.push_back(v);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool applyFault(SimFaults& f, const std::string& fault, std::string& why) {
    const size_t eq = fault.find('=');
    const std::string name = fault.substr(0, eq);
    const std::string arg = eq == std::string::npos ? "" : fault.substr(eq + 1);
    long v = 0;
    if (name == "close-after") {
        if (!parseWhole(arg, {"N of --fault close-after=N", 0, 1e9, " frames"}, v, why)) return false;
        f.closeAfterFrames(static_cast<int>(v));
    } else if (name == "delay") {
        if (!parseWhole(arg, {"MS of --fault delay=MS", 0, 600000, " ms"}, v, why)) return false;
        f.delayReplies(static_cast<int>(v));
    } else if ((name == "silent" || name == "refuse-identity") && !arg.empty()) {
        why = "--fault " + name + " takes no value";
        return false;
    } else if (name == "silent") {
        f.answerNothing(true);
    } else if (name == "refuse-identity") {
        f.refuseIdentity(true);
    } else if (name == "nak") {
        std::vector<long> n;
        const std::vector<Range> ranges = {{"CLASS of --fault nak", 0, 255, ""},
                                           {"SERVICE of --fault nak", 0, 255, ""},
                                           {"CODE of --fault nak", 1, 255, ""},
                                           {"COUNT of --fault nak", 0, 255, ""}};
        if (!parseList(arg, ranges, n, why)) return false;
        if (n.size() < 3 || n.size() > 4) {
            why = "give --fault nak=CLASS,SERVICE,CODE[,COUNT], not 'nak=" + arg + "'";
            return false;
        }
        const int count = n.size() == 4 ? static_cast<int>(n[3]) : -1;
        f.nakNext(static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]), static_cast<uint8_t>(n[2]),
                  count == 0 ? -1 : count);
    } else if (name == "garbage") {
        if (!arg.empty() && !parseWhole(arg, {"COUNT of --fault garbage=COUNT", 1, 1000000, ""}, v, why)) return false;
        f.sendGarbage(arg.empty() ? 1 : static_cast<int>(v));
    } else if (name == "oversize") {
        if (!arg.empty() && !parseWhole(arg, {"LENGTH of --fault oversize=LENGTH", 8, 0xFFFF, " bytes"}, v, why))
            return false;
        f.sendOversized(1, arg.empty() ? 0xFFFF : static_cast<uint16_t>(v));
    } else if (name == "corrupt") {
        if (!arg.empty() && !parseWhole(arg, {"COUNT of --fault corrupt=COUNT", 1, 1000000, ""}, v, why)) return false;
        f.corruptIntegrity(arg.empty() ? 1 : static_cast<int>(v));
    } else {
        why = "unknown fault '" + fault + "'";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    options.logLevel = 1;
    std::string address = "127.0.0.1";
    long port = HostCfgObj::kDefaultPort;
    bool serial = false;
    std::vector<std::string> faults;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--checksum") {
            options.useChecksum16 = true;
            continue;
        } else if (a == "--serial") {
            serial = true;
            continue;
        }
        const std::string next = i + 1 < argc ? argv[i + 1] : "";
        std::string why, first, second;
        long v = 0;
        double x = 0.0, y = 0.0;
        bool ok = true;
        if (i + 1 >= argc) {
            why = a + " needs a value";
            ok = false;
        } else if (a == "--addr") {
            address = next;
        } else if (a == "--port") {
            ok = parseWhole(next, {"--port P", 0, 65535, ""}, port, why);
        } else if (a == "--rate") {
            ok = parseWhole(next, {"--rate MS", 1, SimOptions::kMaxRateMs, " ms"}, v, why);
            if (ok) options.rateOverrideMs = static_cast<int>(v);
        } else if (a == "--load") {
            ok = splitPair(next, "--load R,X", first, second, why) &&
                 parseReal(first, {"resistance R of --load R,X", 0, SimOptions::kMaxOhms, " ohms"}, x, why) &&
                 parseReal(second, {"reactance X of --load R,X", -SimOptions::kMaxOhms, SimOptions::kMaxOhms, " ohms"},
                           y, why);
            if (ok) options.load.resistance = x, options.load.reactance = y;
        } else if (a == "--drift") {
            ok = splitPair(next, "--drift A,MS", first, second, why) &&
                 parseReal(first, {"amplitude A of --drift A,MS", 0, SimOptions::kMaxOhms, " ohms"}, x, why) &&
                 parseWhole(second, {"period MS of --drift A,MS", 1, SimOptions::kMaxDriftPeriodMs, " ms"}, v, why);
            if (ok) options.load.driftOhms = x, options.load.driftPeriodMs = static_cast<int>(v);
        } else if (a == "--power") {
            ok = parseReal(next, {"--power W", 0, SimOptions::kMaxPowerW, " W"}, x, why);
            if (ok) options.forwardPowerW = x;
        } else if (a == "--noise") {
            ok = parseReal(next, {"--noise REL", 0, SimOptions::kMaxNoise, ""}, x, why);
            if (ok) options.noise = x;
        } else if (a == "--seed") {
            ok = parseWhole(next, {"--seed N", 0, 0x7FFFFFFF, ""}, v, why);
            if (ok) options.seed = static_cast<uint32_t>(v);
        } else if (a == "--log") {
            ok = parseWhole(next, {"--log LEVEL", 0, 3, ""}, v, why);
            if (ok) options.logLevel = static_cast<int>(v);
        } else if (a == "--clock-skew") {
            ok = parseWhole(next, {"--clock-skew MS", -2000000000.0, 2000000000.0, " ms"}, v, why);
            if (ok) options.clockSkewMs = v;
        } else if (a == "--fault") {
            faults.push_back(next);
        } else {
            why = "unknown argument " + a;
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "kvt2sim: %s\n", why.c_str());
            usage();
            return 2;
        }
        ++i;
    }

#ifndef _WIN32
    // SIGINT and SIGTERM are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
#else
    // Windows delivers Ctrl-C and Ctrl-Break to a handler on a thread of its own.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGBREAK, onStopSignal);
#endif

    SimInstrument sim(options);
    for (const std::string& f : faults) {
        std::string why;
        if (!applyFault(sim.faults(), f, why)) {
            std::fprintf(stderr, "kvt2sim: %s\n", why.c_str());
            usage();
            return 2;
        }
    }
    try {
        sim.start(address.c_str(), static_cast<int>(port));
        std::printf("kvt2sim listening on %s:%d\n", address.c_str(), sim.port());
        if (serial) std::printf("kvt2sim serial line %s\n", sim.startSerial().c_str());
        std::fflush(stdout);
    } catch (const Exc& e) {
        std::fprintf(stderr, "kvt2sim: %s\n", e.getMessage());
        return 1;
    }

#ifndef _WIN32
    int sig = 0;
    sigwait(&stopSignals, &sig);
#else
    while (g_stopSignal == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int sig = g_stopSignal;
#endif
    std::fprintf(stderr, "kvt2sim: signal %d, stopping\n", sig);
    sim.stop();
    SimCounters c = sim.counters();
    std::fprintf(stderr,
                 "kvt2sim: %llu connections, %llu frames, %llu replies (%llu NAKs), "
                 "%llu datasets produced, %llu sent, %llu dropped\n",
                 static_cast<unsigned long long>(c.connectionsAccepted),
                 static_cast<unsigned long long>(c.framesReceived), static_cast<unsigned long long>(c.repliesSent),
                 static_cast<unsigned long long>(c.naksSent), static_cast<unsigned long long>(c.datasetsProduced),
                 static_cast<unsigned long long>(c.datasetsSent), static_cast<unsigned long long>(c.datasetsDropped));
    return 0;
}
