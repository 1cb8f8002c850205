// kvt2sim: the simulated KVT2 instrument as a program. Serves the velkcomm
// protocol on a TCP address (and optionally a pseudo-terminal serial line) until
// SIGINT or SIGTERM, logging connections and requests to standard error.

#include <chrono>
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
                 "  --port P      TCP port (default %d)\n"
                 "  --rate MS     produce a dataset every MS ms instead of the configured update rate\n"
                 "  --load R,X    load resistance and reactance in ohms (default 50,0)\n"
                 "  --drift A,MS  the resistance drifts by +-A ohms with period MS\n"
                 "  --power W     forward power per fundamental in watts (default 100)\n"
                 "  --noise REL   relative measurement noise (default 0.001)\n"
                 "  --seed N      seed of the noise generator (default 1)\n"
                 "  --checksum    frames carry Checksum16 integrity values\n"
                 "  --serial      also serve a serial line on a pseudo-terminal (its path is printed)\n"
                 "  --log LEVEL   0 quiet, 1 connections, 2 requests, 3 frames (default 1)\n"
                 "  --clock-skew MS  dataset times run MS ms ahead of the host's (negative: behind)\n"
                 "  --fault FAULT  close-after=N | delay=MS | silent | nak=CLASS,SERVICE,CODE[,COUNT]\n"
                 "                | garbage[=COUNT] | oversize[=LENGTH] | corrupt[=COUNT] | refuse-identity\n",
                 static_cast<int>(HostCfgObj::kDefaultPort));
}

bool parseLong(const char* text, long min, long max, long& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v < min || v > max) return false;
    out = v;
    return true;
}

bool parseDouble(const char* text, double& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *end == '\0';
}

bool parsePair(const char* text, double& a, double& b) {
    if (text == nullptr) return false;
    std::string s(text);
    size_t comma = s.find(',');
    if (comma == std::string::npos) return false;
    return parseDouble(s.substr(0, comma).c_str(), a) && parseDouble(s.substr(comma + 1).c_str(), b);
}

// Splits "a,b,c" into numbers within 0..max.
bool parseList(const std::string& text, long max, std::vector<long>& out) {
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        long v = 0;
        if (!parseLong(text.substr(start, comma - start).c_str(), 0, max, v)) return false;
        out.push_back(v);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool applyFault(SimFaults& f, const std::string& fault) {
    size_t eq = fault.find('=');
    std::string name = fault.substr(0, eq);
    std::string arg = eq == std::string::npos ? "" : fault.substr(eq + 1);
    long v = 0;
    if (name == "close-after" && parseLong(arg.c_str(), 0, 1000000000, v)) {
        f.closeAfterFrames(static_cast<int>(v));
    } else if (name == "delay" && parseLong(arg.c_str(), 0, 600000, v)) {
        f.delayReplies(static_cast<int>(v));
    } else if (name == "silent" && arg.empty()) {
        f.answerNothing(true);
    } else if (name == "refuse-identity" && arg.empty()) {
        f.refuseIdentity(true);
    } else if (name == "nak") {
        std::vector<long> n;
        if (!parseList(arg, 255, n) || n.size() < 3 || n.size() > 4 || n[2] == 0) return false;
        int count = n.size() == 4 ? static_cast<int>(n[3]) : -1;
        f.nakNext(static_cast<uint8_t>(n[0]), static_cast<uint8_t>(n[1]), static_cast<uint8_t>(n[2]),
                  count == 0 ? -1 : count);
    } else if (name == "garbage" && (arg.empty() || parseLong(arg.c_str(), 1, 1000000, v))) {
        f.sendGarbage(arg.empty() ? 1 : static_cast<int>(v));
    } else if (name == "oversize" && (arg.empty() || parseLong(arg.c_str(), 8, 0xFFFF, v))) {
        f.sendOversized(1, arg.empty() ? 0xFFFF : static_cast<uint16_t>(v));
    } else if (name == "corrupt" && (arg.empty() || parseLong(arg.c_str(), 1, 1000000, v))) {
        f.corruptIntegrity(arg.empty() ? 1 : static_cast<int>(v));
    } else {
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
        std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        long v = 0;
        double x = 0.0, y = 0.0;
        bool ok = true;
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--checksum") {
            options.useChecksum16 = true;
            continue;
        } else if (a == "--serial") {
            serial = true;
            continue;
        } else if (next == nullptr) {
            ok = false;
        } else if (a == "--addr") {
            address = next;
        } else if (a == "--port") {
            ok = parseLong(next, 0, 65535, port);
        } else if (a == "--rate") {
            ok = parseLong(next, 1, 600000, v);
            options.rateOverrideMs = static_cast<int>(v);
        } else if (a == "--load") {
            ok = parsePair(next, x, y) && x >= 0.0;
            options.load.resistance = x;
            options.load.reactance = y;
        } else if (a == "--drift") {
            ok = parsePair(next, x, y) && y >= 1.0;
            options.load.driftOhms = x;
            options.load.driftPeriodMs = static_cast<int>(y);
        } else if (a == "--power") {
            ok = parseDouble(next, x) && x >= 0.0;
            options.forwardPowerW = x;
        } else if (a == "--noise") {
            ok = parseDouble(next, x) && x >= 0.0;
            options.noise = x;
        } else if (a == "--seed") {
            ok = parseLong(next, 0, 0x7FFFFFFF, v);
            options.seed = static_cast<uint32_t>(v);
        } else if (a == "--log") {
            ok = parseLong(next, 0, 3, v);
            options.logLevel = static_cast<int>(v);
        } else if (a == "--clock-skew") {
            ok = parseLong(next, -2000000000L, 2000000000L, v);
            options.clockSkewMs = v;
        } else if (a == "--fault") {
            faults.push_back(next);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "kvt2sim: bad argument %s\n", a.c_str());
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
    for (const std::string& f : faults)
        if (!applyFault(sim.faults(), f)) {
            std::fprintf(stderr, "kvt2sim: bad fault %s\n", f.c_str());
            usage();
            return 2;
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
