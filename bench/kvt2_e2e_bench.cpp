// End-to-end benchmark of the measurement stream: an application drives the
// exported functions against the in-process simulated instrument on loopback
// (127.0.9.1 to .4 by default, the instrument port) and we measure what the library's
// own threads ("api", "Scanner", "ClientSockTh<n>") cost, how often they are
// woken per request, and how long a dataset takes from its creation in the
// instrument to the application.
//
//   (a) library CPU per dataset with every poll answered by a full batch of
//       20-record datasets, next to a minimal client that sends the same polls
//       over a plain socket with the same waits and only copies the payloads;
//   (b) creation-to-application latency at data update rates 2 and 100 ms;
//   (c) library CPU while streaming 20-record datasets at update rate 2, next
//       to the minimal client polling the same instrument at the same pace;
//   (d) library CPU while scanning at update rate 100 with no data arriving,
//       next to the minimal client making the same empty polls.
//
// Usage: kvt2_e2e_bench [--seconds S] [--only a|b|c|d] [--net 127.0.N | --addrs A,B,C,D] [--quiet]
// --net picks the loopback network of the four instrument addresses (N.1 to
// N.4), so a run can stay clear of other programs using 127.0.9.x; --addrs
// names the four addresses themselves (the test run hands it held ones).
// Prints a human-readable table and, one per line, "RESULT key value" lines
// that scripts/bench collects into BENCHMARKS.md.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimClock.h"
#include "SimInstrument.h"
#include "StatusMessage.h"
#include "VelkKVT2API.h"
#include "velkcomm/VCTime.h"

namespace {

constexpr int kPort = KVT2_TCP_PORT;
constexpr int kOk = KVT2_SUCCESS;
constexpr int kNoData = KVT2_NO_DATA;
constexpr int kCommandTimeoutMs = 2000;
constexpr int kMeasurements = 20;

double g_seconds = 5.0;
bool g_quiet = false;
std::string g_net = "127.0.9";
// The four addresses of --addrs; empty: the ones of g_net.
std::vector<std::string> g_addrs;
// Set when a part could not run or measured nothing: the exit status is then
// 1, so a short run serves as a smoke test of the whole stream.
bool g_failed = false;

void fail(const char* what) {
    std::printf("  FAILED: %s\n", what);
    g_failed = true;
}

// Instrument address number n (1 to 4) of this run.
std::string address(int n) {
    if (g_addrs.size() == 4) return g_addrs[static_cast<size_t>(n - 1)];
    return g_net + "." + std::to_string(n);
}

using Clock = std::chrono::steady_clock;

void result(const char* key, double value) {
    std::printf("RESULT %s %.6g\n", key, value);
    std::fflush(stdout);
}

void note(const char* fmt, const std::string& s = std::string()) {
    if (g_quiet) return;
    std::printf(fmt, s.c_str());
    std::fflush(stdout);
}

std::string statusText(int code) {
    char buf[320];
    std::snprintf(buf, sizeof buf, "0x%X %s", static_cast<unsigned>(code), statusMessage(code).c_str());
    return buf;
}

// --- CPU time of threads, by name -----------------------------------------

// The CPU-time clock of any thread of this process, from its kernel id (the
// encoding the C library uses for pthread_getcpuclockid).
clockid_t threadCpuClock(pid_t tid) {
    return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
}

int64_t threadCpuNs(pid_t tid) {
    timespec ts{};
    if (clock_gettime(threadCpuClock(tid), &ts) == 0)
        return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    // Fall back to the scheduler's account of the thread.
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = -1;
    if (f >> ns) return ns;
    return -1;
}

std::string threadName(pid_t tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(f, name);
    return name;
}

// Times the thread was switched out so far, voluntarily (it waited: each is
// a wake-up) and not (preempted or yielded): each is a context switch, which
// on this kind of machine costs more than the work most of them do.
struct Switches {
    int64_t voluntary = 0;
    int64_t forced = 0;
    int64_t total() const { return voluntary + forced; }
};

Switches threadSwitches(pid_t tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    Switches s;
    while (std::getline(f, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            s.voluntary = std::atoll(line.c_str() + line.find(':') + 1);
        else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            s.forced = std::atoll(line.c_str() + line.find(':') + 1);
    }
    return s;
}

pid_t currentTid() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

struct ThreadCpu {
    std::string name;
    int64_t ns = 0;
    Switches switches;
};

std::map<pid_t, ThreadCpu> sampleThreads() {
    std::map<pid_t, ThreadCpu> out;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        ThreadCpu t;
        t.name = threadName(tid);
        t.ns = threadCpuNs(tid);
        t.switches = threadSwitches(tid);
        if (t.ns >= 0) out[tid] = t;
    }
    closedir(d);
    return out;
}

enum class Role { Api, Scanner, Listener, Other };

Role roleOf(const std::string& name) {
    if (name == "api") return Role::Api;
    if (name == "Scanner") return Role::Scanner;
    if (name.rfind("ClientSockTh", 0) == 0) return Role::Listener;
    return Role::Other;
}

// CPU time of one kind of library thread in a window, its context switches
// and how many of them were not waits (preemptions and yields).
struct RoleCpu {
    double ns = 0;
    double switches = 0;
    double forced = 0;
};

// CPU used by the library's threads between two samples, by role.
struct LibraryCpu {
    RoleCpu api;
    RoleCpu scanner;
    RoleCpu listener;
    double otherNs = 0;  // simulator, application and benchmark threads
    double wallNs = 0;
    // The role's counters; null for Role::Other.
    RoleCpu* of(Role role) {
        switch (role) {
            case Role::Api:
                return &api;
            case Role::Scanner:
                return &scanner;
            case Role::Listener:
                return &listener;
            default:
                return nullptr;
        }
    }
    double perSecond(double n) const { return wallNs > 0 ? n / (wallNs / 1e9) : 0.0; }
    double libraryNs() const { return api.ns + scanner.ns + listener.ns; }
    double percentOfCore() const { return wallNs > 0 ? 100.0 * libraryNs() / wallNs : 0.0; }
};

class CpuWindow {
public:
    void begin() {
        start_ = sampleThreads();
        t0_ = Clock::now();
    }
    LibraryCpu end() const {
        auto stop = sampleThreads();
        LibraryCpu r;
        r.wallNs = std::chrono::duration<double, std::nano>(Clock::now() - t0_).count();
        for (const auto& [tid, t] : stop) {
            auto it = start_.find(tid);
            // A thread that appeared during the window counts from its start.
            double d = static_cast<double>(t.ns - (it != start_.end() ? it->second.ns : 0));
            const Switches s0 = it != start_.end() ? it->second.switches : Switches{};
            double sw = static_cast<double>(t.switches.total() - s0.total());
            double fo = static_cast<double>(t.switches.forced - s0.forced);
            if (RoleCpu* role = r.of(roleOf(t.name))) {
                role->ns += d;
                role->switches += sw;
                role->forced += fo;
            } else {
                r.otherNs += d;
            }
        }
        return r;
    }

private:
    std::map<pid_t, ThreadCpu> start_;
    Clock::time_point t0_;
};

void printCpu(const char* label, const LibraryCpu& c) {
    if (g_quiet) return;
    std::printf(
        "  %-34s api %8.3f ms  Scanner %8.3f ms  ClientSockTh %8.3f ms  (others %8.3f ms) over %.2f s"
        " = %.3f %% of one core\n",
        label, c.api.ns / 1e6, c.scanner.ns / 1e6, c.listener.ns / 1e6, c.otherNs / 1e6, c.wallNs / 1e9,
        c.percentOfCore());
    std::printf("  %-34s api %8.1f /s   Scanner %8.1f /s   ClientSockTh %8.1f /s\n", "context switches",
                c.perSecond(c.api.switches), c.perSecond(c.scanner.switches), c.perSecond(c.listener.switches));
}

// The context switches of a window as RESULT lines: <prefix>.<thread>_switches_per_s.
void resultSwitches(const std::string& prefix, const LibraryCpu& c) {
    result((prefix + ".api_switches_per_s").c_str(), c.perSecond(c.api.switches));
    result((prefix + ".scanner_switches_per_s").c_str(), c.perSecond(c.scanner.switches));
    result((prefix + ".listener_switches_per_s").c_str(), c.perSecond(c.listener.switches));
}

// What the minimal client did in its window.
struct BaselineRun {
    double cpuNs = 0;
    double wallNs = 0;
    uint64_t datasets = 0;
    uint64_t polls = 0;
    Switches switches;
    double percentOfCore() const { return wallNs > 0 ? 100.0 * cpuNs / wallNs : NAN; }
};

// Wake-ups per request: each library thread's context switches in the window
// divided by the requests the instrument received, next to the minimal
// client's; "forced" ones are preemptions and yields, the rest are waits.
// One wake-up per reply is the floor for any client that waits for it.
void reportWakeups(const std::string& prefix, const LibraryCpu& c, double requests, const BaselineRun& base) {
    if (requests <= 0 || base.polls == 0) return;
    const double bp = static_cast<double>(base.polls);
    const double baseAll = static_cast<double>(base.switches.total()) / bp;
    const double baseForced = static_cast<double>(base.switches.forced) / bp;
    if (!g_quiet) {
        std::printf(
            "  %-34s api %5.2f (%4.2f)  Scanner %5.2f (%4.2f)  ClientSockTh %5.2f (%4.2f)"
            "  minimal client %5.2f (%4.2f)\n",
            "switches per request (forced)", c.api.switches / requests, c.api.forced / requests,
            c.scanner.switches / requests, c.scanner.forced / requests, c.listener.switches / requests,
            c.listener.forced / requests, baseAll, baseForced);
    }
    auto put = [&](const char* who, double all, double forced) {
        result((prefix + "." + who + "_switches_per_request").c_str(), all);
        result((prefix + "." + who + "_forced_per_request").c_str(), forced);
    };
    put("api", c.api.switches / requests, c.api.forced / requests);
    put("scanner", c.scanner.switches / requests, c.scanner.forced / requests);
    put("listener", c.listener.switches / requests, c.listener.forced / requests);
    put("base", baseAll, baseForced);
    result((prefix + ".lib_requests_per_s").c_str(), c.perSecond(requests));
    result((prefix + ".base_requests_per_s").c_str(), bp / (base.wallNs / 1e9));
}

// CPU of the library's threads next to the minimal client's at the same
// pace, as shares of one core, and their ratio.
void reportCpuRatio(const std::string& prefix, const LibraryCpu& c, double requests, const BaselineRun& base) {
    const double ratio = c.percentOfCore() / base.percentOfCore();
    if (!g_quiet) {
        std::printf("  %-34s %.3f %% of one core, %.1f requests/s (%llu datasets)\n", "minimal client",
                    base.percentOfCore(), static_cast<double>(base.polls) / (base.wallNs / 1e9),
                    static_cast<unsigned long long>(base.datasets));
        std::printf("  ratio library / minimal client: %.2f (goal at most 2)\n", ratio);
    }
    result((prefix + ".percent_of_core").c_str(), c.percentOfCore());
    result((prefix + ".api_percent").c_str(), 100.0 * c.api.ns / c.wallNs);
    result((prefix + ".scanner_percent").c_str(), 100.0 * c.scanner.ns / c.wallNs);
    result((prefix + ".listener_percent").c_str(), 100.0 * c.listener.ns / c.wallNs);
    result((prefix + ".base_percent_of_core").c_str(), base.percentOfCore());
    result((prefix + ".base_datasets").c_str(), static_cast<double>(base.datasets));
    result((prefix + ".ratio").c_str(), ratio);
    resultSwitches(prefix, c);
    reportWakeups(prefix, c, requests, base);
}

// --- the library side -----------------------------------------------------

struct StdConfig {
    KVT2_StdConfig hdr{};
    KVT2_Fundamental funds[3]{};
    KVT2_State states[4]{};
};

// The largest standard configuration: one 13.56 MHz fundamental with its four
// harmonics in four pulse states, 20 measurements per dataset.
bool configure(int handle, int rate) {
    StdConfig c;
    int r = kvt2dll_initStdConfig(handle, &c.hdr, c.funds, c.states);
    if (r != kOk) {
        note("  initStdConfig: %s\n", statusText(r));
        fail("initStdConfig");
        return false;
    }
    c.hdr.NumFunds = 1;
    c.hdr.DataUpdateRate = static_cast<uint32_t>(rate);
    c.hdr.NumStates = 4;
    c.hdr.PulsePeriod = 1000;
    KVT2_Fundamental& f = c.funds[0];
    f.Freq = 13560000;
    for (int k = 0; k < 4; ++k) {
        f.HarmSel[k] = 1;
        f.StateFreq[k] = f.Freq;
    }
    f.IMSel = 0;
    f.IMF2 = 0;
    f.MeasMode = 2;
    for (int s = 0; s < 4; ++s) {
        c.states[s].TrkStateDelay = static_cast<uint32_t>(10 + 200 * s);
        c.states[s].TrkStateDur = 150;
        c.states[s].TrkStateNumFrames = 1;
    }
    r = kvt2dll_setStdConfig(handle, &c.hdr, c.funds, c.states);
    if (r != kOk) {
        note("  setStdConfig: %s\n", statusText(r));
        fail("setStdConfig");
        return false;
    }
    int n = 0;
    r = kvt2dll_getStdNumMeasurements(handle, &n);
    if (r != kOk || n != kMeasurements) {
        std::printf("  getStdNumMeasurements: %d measurements (%s)\n", n, statusText(r).c_str());
        fail("getStdNumMeasurements");
        return false;
    }
    return true;
}

bool connectLibrary(int handle, const char* address) {
    int r = kvt2dll_connectTCPIP(handle, address, kCommandTimeoutMs);
    if (r != kOk) {
        std::printf("  connect %s: %s\n", address, statusText(r).c_str());
        fail("connect");
        return false;
    }
    return true;
}

// The local time of sec and us as a clock reading.
VCT_datetime localDateTime(time_t sec, int64_t us) {
    tm lt{};
    localtime_r(&sec, &lt);
    VCT_datetime t{};
    t.year = static_cast<uint16_t>(lt.tm_year + 1900);
    t.month = static_cast<uint16_t>(lt.tm_mon + 1);
    t.day = static_cast<uint16_t>(lt.tm_mday);
    t.hour = static_cast<uint16_t>(lt.tm_hour);
    t.minute = static_cast<uint16_t>(lt.tm_min);
    t.second = static_cast<uint16_t>(lt.tm_sec);
    t.millisecond = static_cast<uint16_t>(us / 1000);
    t.microsecond = static_cast<uint16_t>(us % 1000);
    return t;
}

VCT_datetime localNowDateTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return localDateTime(ts.tv_sec, ts.tv_nsec / 1000);
}

// Microseconds of a zone-less calendar clock (the digits of local time).
int64_t localNowMicros() {
    return SimClock::toMicros(localNowDateTime());
}

int64_t stampMicros(const VCT_timestamp& ts) {
    VCT_datetime t{};
    timestampToDateTime(&ts, &t);
    return SimClock::toMicros(t);
}

// Sets the instrument clock to this computer's local time and measures what
// remains between the two: instrument minus local, in microseconds, from the
// midpoint of a clock read. The dataset stamps come from that clock.
bool alignInstrumentClock(int handle, int64_t& offsetUs) {
    VCT_datetime now = localNowDateTime();
    int r = kvt2dll_setSystemTime(handle, &now);
    if (r != kOk) {
        note("  setSystemTime: %s\n", statusText(r));
        return false;
    }
    int64_t best = INT64_MAX;
    for (int i = 0; i < 5; ++i) {
        int64_t before = localNowMicros();
        VCT_datetime inst{};
        r = kvt2dll_getSystemTime(handle, &inst);
        int64_t after = localNowMicros();
        if (r != kOk) {
            note("  getSystemTime: %s\n", statusText(r));
            return false;
        }
        // the closest read wins: its midpoint is the best estimate
        if (after - before < best) {
            best = after - before;
            offsetUs = SimClock::toMicros(inst) - (before + after) / 2;
        }
    }
    return true;
}

// The same offset read from the simulator directly (no exchange in between):
// the instrument time its dataset headers carry, as seconds since 1970.
int64_t simulatorClockOffsetUs(const SimInstrument& sim) {
    const int64_t before = localNowMicros();
    const TimeVal tv = sim.instrumentTime();
    const int64_t after = localNowMicros();
    const int64_t inst = SimClock::toMicros(localDateTime(tv.tv_sec, tv.tv_usec));
    return inst - (before + after) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    double idx = p / 100.0 * static_cast<double>(v.size() - 1);
    size_t lo = static_cast<size_t>(std::floor(idx));
    size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (idx - static_cast<double>(lo));
}

// Reads entries like an application that polls every `pollUs` microseconds for
// `seconds`, and records for every dataset the time from its creation in the
// instrument (its header stamp) to the first entry handed out. Returns the
// number of entries read.
int64_t drainEntries(int handle, double seconds, int pollUs, int64_t clockOffsetUs, std::vector<double>* latenciesMs) {
    std::set<int64_t> seen;
    int64_t entries = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        int r = kvt2dll_getStdSingleDataset(handle, &h, &m);
        if (r == kOk) {
            ++entries;
            if (latenciesMs) {
                int64_t stamp = stampMicros(h.timestamp);
                if (seen.insert(stamp).second) {
                    int64_t now = localNowMicros() + clockOffsetUs;
                    latenciesMs->push_back(static_cast<double>(now - stamp) / 1000.0);
                }
            }
            continue;
        }
        if (r != kNoData) {
            note("  getStdSingleDataset: %s\n", statusText(r));
            fail("getStdSingleDataset");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pollUs));
    }
    return entries;
}

// --- (a) CPU per dataset: the library and the minimal client ---------------

struct PerDataset {
    double cpuNs = 0;       // CPU of the measured threads
    uint64_t datasets = 0;  // datasets the instrument sent
    uint64_t polls = 0;     // poll requests the instrument received
    double nsPerDataset() const { return datasets ? cpuNs / static_cast<double>(datasets) : NAN; }
};

PerDataset libraryPerDataset(SimInstrument& sim, const char* address, LibraryCpu& cpuOut) {
    PerDataset out;
    const int h = 0;
    if (!connectLibrary(h, address)) return out;
    if (configure(h, 2) && kvt2dll_startScan(h) == kOk) {
        // let polling settle, then measure while the application reads entries
        drainEntries(h, 1.0, 500, 0, nullptr);
        SimCounters c0 = sim.counters();
        CpuWindow w;
        w.begin();
        drainEntries(h, g_seconds, 500, 0, nullptr);
        LibraryCpu cpu = w.end();
        SimCounters c1 = sim.counters();
        cpuOut = cpu;
        out.cpuNs = cpu.libraryNs();
        out.datasets = c1.datasetsSent - c0.datasetsSent;
        out.polls = c1.framesReceived - c0.framesReceived;
        kvt2dll_stopScan(h);
    }
    kvt2dll_disconnect(h);
    return out;
}

// A client with no library layers: a blocking socket, frames written by hand,
// the same poll request, the same batch size and the same wait between polls.
class MinimalClient {
public:
    ~MinimalClient() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool open(const char* address) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kPort);
        if (inet_pton(AF_INET, address, &a.sin_addr) != 1) return false;
        timeval tv{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }

    // The handshake and the start of acquisition, as the library does them:
    // connection instance, its parameters, the client identity, the
    // acquisition class made active and the supervisor started in mode 5.
    bool start() {
        uint8_t create[] = {2, 0, 8, 1, 0, 0};
        if (!exchange(create, nullptr, 0) || rx_[2] != 1) return false;
        ci_ = rx_[6];
        const uint8_t conn[12] = {0x65, 0x90, 0x03, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0};
        uint8_t setConn[] = {2, ci_, 5, 1, ci_, 0};
        const uint8_t identity[] = {0x00, 0x01, 0x00, 0x01, 0x56, 0x65, 0x6C, 0x6B, 0x4B, 0x56,
                                    0x54, 0x32, 0x41, 0x50, 0x49, 0x00, 0x00, 0x03, 0x00, 0x06,
                                    0x01, 0x34, 0x62, 0xF4, 0x00, 0x00, 0x00, 0x01, 0x02};
        uint8_t setIdentity[] = {2, ci_, 5, 2, 2, 0};
        const uint8_t two = 2, five = 5;
        uint8_t daqActive[] = {2, ci_, 2, 5, 0, 1};
        uint8_t supMode[] = {2, ci_, 2, 3, 0, 1};
        uint8_t supStart[] = {2, ci_, 3, 3, 0, 6};
        return exchange(setConn, conn, sizeof conn) && rx_[2] == 1 &&
               exchange(setIdentity, identity, sizeof identity) && rx_[2] == 1 && exchange(supMode, &five, 1) &&
               rx_[2] != 0 && exchange(supStart, nullptr, 0) && rx_[2] != 0 && exchange(daqActive, &two, 1) &&
               rx_[2] != 0;
    }

    // The poll loop; returns the datasets received. Runs on its own thread,
    // whose CPU time and context switches are the baseline.
    void poll(int maxDatasets, int waitMs, double seconds, BaselineRun& out) {
        const uint8_t count[2] = {static_cast<uint8_t>(maxDatasets >> 8), static_cast<uint8_t>(maxDatasets)};
        uint8_t cmd[] = {2, ci_, 3, 54, 1, 6};
        const pid_t tid = currentTid();
        const Switches s0 = threadSwitches(tid);
        const auto t0 = Clock::now();
        timespec c0{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        const auto end = t0 + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            ++out.polls;
            if (!exchange(cmd, count, sizeof count)) break;
            const int payload = rxLength_ - 8;
            if (rx_[2] != 0 && payload >= 1) {  // a NAK (no data) carries no datasets
                std::memcpy(app_, rx_ + 8, static_cast<size_t>(payload));
                out.datasets += app_[0];
            }
            // No yield before the wait (the library's scanner has none either).
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
        timespec c1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        out.cpuNs = static_cast<double>((c1.tv_sec - c0.tv_sec) * 1000000000LL + (c1.tv_nsec - c0.tv_nsec));
        out.wallNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        const Switches s1 = threadSwitches(tid);
        out.switches.voluntary = s1.voluntary - s0.voluntary;
        out.switches.forced = s1.forced - s0.forced;
    }

    void stop() {
        uint8_t supStop[] = {2, ci_, 3, 3, 0, 7};
        exchange(supStop, nullptr, 0);
    }

private:
    // One command out, one frame back into rx_ (length field excluded from
    // rxLength_ as on the wire). Integrity values are zero on this connection.
    bool exchange(const uint8_t header[6], const uint8_t* payload, int n) {
        const int length = 8 + n;
        tx_[0] = static_cast<uint8_t>(length >> 8);
        tx_[1] = static_cast<uint8_t>(length);
        std::memcpy(tx_ + 2, header, 6);
        if (n > 0) std::memcpy(tx_ + 8, payload, static_cast<size_t>(n));
        tx_[8 + n] = 0;
        tx_[9 + n] = 0;
        if (!sendAll(tx_, length + 2)) return false;
        uint8_t len[2];
        if (!recvAll(len, 2)) return false;
        rxLength_ = (len[0] << 8) | len[1];
        if (rxLength_ < 8 || rxLength_ > static_cast<int>(sizeof rx_) - 2) return false;
        if (!recvAll(rx_ + 2, rxLength_)) return false;
        return true;
    }

    bool sendAll(const uint8_t* p, int n) {
        while (n > 0) {
            ssize_t k = ::send(fd_, p, static_cast<size_t>(n), MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<int>(k);
        }
        return true;
    }

    bool recvAll(uint8_t* p, int n) {
        while (n > 0) {
            ssize_t k = ::recv(fd_, p, static_cast<size_t>(n), 0);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<int>(k);
        }
        return true;
    }

    int fd_ = -1;
    uint8_t ci_ = 0;
    uint8_t tx_[64] = {};
    uint8_t rx_[70000] = {};
    int rxLength_ = 0;
    uint8_t app_[70000] = {};
};

// The minimal client on its own thread: one second to settle, then the
// measured window, polling for maxDatasets with waitMs between polls.
BaselineRun baselineRun(const std::string& address, int maxDatasets, int waitMs, double seconds) {
    BaselineRun out;
    MinimalClient c;
    if (!c.open(address.c_str()) || !c.start()) {
        fail("minimal client: handshake or start refused");
        return out;
    }
    std::thread t([&] {
        pthread_setname_np(pthread_self(), "baseline");
        BaselineRun warm;
        c.poll(maxDatasets, waitMs, 1.0, warm);
        c.poll(maxDatasets, waitMs, seconds, out);
    });
    t.join();
    c.stop();
    return out;
}

// The poll scanner asks for (26000 - 60) / (20 x 25) datasets per poll.
constexpr int kPollDatasets = std::min((26000 - 60) / (kMeasurements * 25), 255);

void benchA() {
    std::printf("\n(a) CPU per dataset, every poll answered with a full batch of %d-record datasets\n", kMeasurements);
    SimOptions o;
    o.fullBatches = true;  // every poll is filled up with freshly measured datasets
    o.seed = 7;
    SimInstrument sim(o);
    const std::string address = ::address(1);
    sim.start(address.c_str(), kPort);

    LibraryCpu cpu;
    PerDataset lib = libraryPerDataset(sim, address.c_str(), cpu);
    printCpu("library threads", cpu);
    const int maxDatasets = kPollDatasets;
    const BaselineRun run = baselineRun(address, maxDatasets, 1, g_seconds);
    PerDataset base;
    base.cpuNs = run.cpuNs;
    base.datasets = run.datasets;
    base.polls = run.polls;
    sim.stop();
    reportWakeups("a", cpu, static_cast<double>(lib.polls), run);
    if (lib.datasets == 0 || base.datasets == 0) fail("(a) no datasets reached the library or the minimal client");

    const double libBatch = lib.polls ? static_cast<double>(lib.datasets) / static_cast<double>(lib.polls) : 0;
    const double baseBatch = base.polls ? static_cast<double>(base.datasets) / static_cast<double>(base.polls) : 0;
    // The scanner decodes a reply into its own pool, sized to hold a whole batch
    // of the datasets it asks for (at least 26000 bytes); a reply that carried
    // more than that pool holds would lose its oldest datasets before hand-over.
    const int slot = 68 + 32 * kMeasurements;
    const int scannerSlots = std::max(26000, slot * maxDatasets) / slot;
    const double keptPerRequest = std::min(libBatch, static_cast<double>(scannerSlots));
    const double libKept = keptPerRequest * static_cast<double>(lib.polls);
    const double libPerKept = libKept > 0 ? lib.cpuNs / libKept : NAN;
    std::printf("  %-16s %10s %10s %12s %12s %18s\n", "", "datasets", "requests", "sent/request", "kept/request",
                "CPU per dataset");
    std::printf("  %-16s %10llu %10llu %12.1f %12.1f %15.2f us\n", "library",
                static_cast<unsigned long long>(lib.datasets), static_cast<unsigned long long>(lib.polls), libBatch,
                keptPerRequest, libPerKept / 1000.0);
    std::printf("  %-16s %10llu %10llu %12.1f %12.1f %15.2f us\n", "minimal client",
                static_cast<unsigned long long>(base.datasets), static_cast<unsigned long long>(base.polls), baseBatch,
                baseBatch, base.nsPerDataset() / 1000.0);
    const double ratio = libPerKept / base.nsPerDataset();
    std::printf(
        "  ratio library / minimal client per dataset reaching the application side: %.2f"
        " (goal at most 2.5); per dataset sent: %.2f\n",
        ratio, lib.nsPerDataset() / base.nsPerDataset());
    result("a.full_batches", o.fullBatches ? 1 : 0);
    result("a.lib_datasets", static_cast<double>(lib.datasets));
    result("a.lib_requests", static_cast<double>(lib.polls));
    result("a.lib_kept_per_request", keptPerRequest);
    result("a.lib_sent_per_request", libBatch);
    result("a.lib_us_per_dataset", libPerKept / 1000.0);
    result("a.lib_us_per_sent_dataset", lib.nsPerDataset() / 1000.0);
    result("a.lib_api_us_per_dataset", libKept > 0 ? cpu.api.ns / 1000.0 / libKept : NAN);
    result("a.lib_scanner_us_per_dataset", libKept > 0 ? cpu.scanner.ns / 1000.0 / libKept : NAN);
    result("a.lib_listener_us_per_dataset", libKept > 0 ? cpu.listener.ns / 1000.0 / libKept : NAN);
    result("a.base_datasets", static_cast<double>(base.datasets));
    result("a.base_requests", static_cast<double>(base.polls));
    result("a.base_us_per_dataset", base.nsPerDataset() / 1000.0);
    result("a.ratio_per_sent_dataset", lib.nsPerDataset() / base.nsPerDataset());
    result("a.ratio", ratio);
    resultSwitches("a", cpu);
}

// --- (b) latency and (c) streaming CPU -----------------------------------

void benchLatency(int rate, const std::string& address, bool alsoCpu) {
    std::printf("\n(b) creation-to-application latency at data update rate %d%s\n", rate,
                alsoCpu ? ", (c) library CPU while streaming" : "");
    SimOptions o;
    o.seed = 11;
    SimInstrument sim(o);
    sim.start(address.c_str(), kPort);
    const int h = 1;
    if (!connectLibrary(h, address.c_str())) {
        sim.stop();
        return;
    }
    bool streamed = false;
    LibraryCpu cpu;
    double requests = 0;
    int64_t offsetUs = 0;
    if (configure(h, rate) && alignInstrumentClock(h, offsetUs) && kvt2dll_startScan(h) == kOk) {
        // The simulator's own reading is exact; the one through the exports is
        // kept as a cross-check of the clock conversions.
        const int64_t viaExports = offsetUs;
        offsetUs = simulatorClockOffsetUs(sim);
        drainEntries(h, 1.0, 100, offsetUs, nullptr);
        std::vector<double> lat;
        const SimCounters c0 = sim.counters();
        CpuWindow w;
        w.begin();
        const double seconds = rate >= 100 ? g_seconds * 2 : g_seconds;
        int64_t entries = drainEntries(h, seconds, 100, offsetUs, &lat);
        cpu = w.end();
        const SimCounters c1 = sim.counters();
        requests = static_cast<double>(c1.framesReceived - c0.framesReceived);
        streamed = true;
        kvt2dll_stopScan(h);
        const double med = percentile(lat, 50);
        const double p99 = percentile(lat, 99);
        std::printf("  instrument clock minus local clock: %.3f ms (corrected; %.3f ms read through the exports)\n",
                    offsetUs / 1000.0, viaExports / 1000.0);
        std::printf("  %zu datasets, %lld entries: latency median %.3f ms, p99 %.3f ms, max %.3f ms\n", lat.size(),
                    static_cast<long long>(entries), med, p99, percentile(lat, 100));
        if (lat.empty()) fail("(b) no dataset reached the application");
        char key[64];
        std::snprintf(key, sizeof key, "b.rate%d.median_ms", rate);
        result(key, med);
        std::snprintf(key, sizeof key, "b.rate%d.p99_ms", rate);
        result(key, p99);
        std::snprintf(key, sizeof key, "b.rate%d.datasets", rate);
        result(key, static_cast<double>(lat.size()));
        std::snprintf(key, sizeof key, "b.rate%d.clock_offset_ms", rate);
        result(key, offsetUs / 1000.0);
    }
    kvt2dll_disconnect(h);
    if (alsoCpu && streamed) {
        // The minimal client on the same instrument, still measuring at this
        // rate, polling at the scanner's pace: half the update interval.
        const BaselineRun base = baselineRun(address, kPollDatasets, std::max(rate / 2, 1), g_seconds);
        if (base.datasets == 0) fail("(c) no datasets reached the minimal client");
        printCpu("library threads", cpu);
        reportCpuRatio("c", cpu, requests, base);
    }
    sim.stop();
}

// --- (d) idle scanning ----------------------------------------------------

void benchIdle() {
    std::printf("\n(d) library CPU while scanning at update rate 100 with no data arriving\n");
    SimOptions o;
    o.rateOverrideMs = 1000000000;  // the instrument measures nothing during the run
    SimInstrument sim(o);
    const std::string address = ::address(4);
    sim.start(address.c_str(), kPort);
    const int h = 2;
    if (connectLibrary(h, address.c_str())) {
        if (configure(h, 100) && kvt2dll_startScan(h) == kOk) {
            drainEntries(h, 1.0, 1000, 0, nullptr);
            SimCounters c0 = sim.counters();
            CpuWindow w;
            w.begin();
            // an application that looks for data every 10 ms
            const double seconds = g_seconds * 2;
            drainEntries(h, seconds, 10000, 0, nullptr);
            LibraryCpu cpu = w.end();
            SimCounters c1 = sim.counters();
            kvt2dll_stopScan(h);
            printCpu("library threads", cpu);
            const double requests = static_cast<double>(c1.framesReceived - c0.framesReceived);
            std::printf("  %.0f requests to the instrument (%.1f per second), %llu NAKs\n", requests,
                        requests / (cpu.wallNs / 1e9), static_cast<unsigned long long>(c1.naksSent - c0.naksSent));
            result("d.requests_per_s", requests / (cpu.wallNs / 1e9));
            kvt2dll_disconnect(h);
            // The minimal client making the same empty polls at the same pace.
            const BaselineRun base = baselineRun(address, kPollDatasets, 50, seconds);
            if (requests <= 0 || base.polls == 0) fail("(d) no polls reached the instrument");
            reportCpuRatio("d", cpu, requests, base);
        } else {
            kvt2dll_disconnect(h);
        }
    }
    sim.stop();
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            g_seconds = std::max(0.5, std::atof(argv[++i]));
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--quiet")
            g_quiet = true;
        else if (a == "--net" && i + 1 < argc)
            g_net = argv[++i];
        else if (a == "--addrs" && i + 1 < argc) {
            std::istringstream list(argv[++i]);
            g_addrs.clear();
            for (std::string one; std::getline(list, one, ',');) g_addrs.push_back(one);
            if (g_addrs.size() != 4) {
                std::fprintf(stderr, "--addrs wants four addresses separated by commas\n");
                return 2;
            }
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--only a|b|c|d] [--net 127.0.N | --addrs A,B,C,D] [--quiet]\n",
                         argv[0]);
            return 2;
        }
    }
    pthread_setname_np(pthread_self(), "bench-main");
    KVT2_Revision rev{};
    kvt2dll_getDLLRevision(&rev);
    std::printf("%s %u.%u build %u; %u CPUs online; %.1f s per measurement\n", rev.name, rev.major, rev.minor,
                rev.build, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)), g_seconds);

    try {
        if (only.empty() || only == "a") benchA();
        if (only.empty() || only == "b" || only == "c") benchLatency(2, address(2), true);
        if (only.empty() || only == "b") benchLatency(100, address(3), false);
        if (only.empty() || only == "d") benchIdle();
    } catch (const std::exception& e) {
        std::printf("benchmark failed: %s\n", e.what());
        kvt2dll_finalize();
        return 1;
    } catch (...) {
        // The simulator's socket errors (an address already in use).
        std::printf("benchmark failed: the simulator could not start or failed\n");
        kvt2dll_finalize();
        return 1;
    }
    kvt2dll_finalize();
    return g_failed ? 1 : 0;
}
