// kvt2soak: a long run of the library the way an application streams from two
// instruments. Two simulated KVT2s on two loopback addresses produce datasets
// at the fastest update rate; one application thread reads both handles.
// Once a minute it prints the figures; at the end a summary. It fails (exit 1)
// when datasets go missing beyond what the hand-out rules allow, when a
// handle stalls, when an export answers with anything but data or "no data",
// or when the process's memory or thread count grows after the warm-up.
// A short run of it is part of the test suite (tests/CMakeLists.txt).
//
// Where datasets may go, in the order they travel:
// - the instrument queues what it measured until the library fetches it; it
//   discards its oldest when the queue is full (its "dropped" counter);
// - the library's scanner puts every fetched dataset into the connection's
//   pool, which overwrites its oldest when full (100 datasets);
// - the API worker takes one dataset per fetch (one entry per dataset here)
//   and publishes it; a set published while the application is part-way
//   through the previous one is dropped, and a set not yet read is replaced
//   by the next one.
// The exports carry no sequence number, so a missing dataset cannot be named;
// what is checked is the balance: instrument produced = sent + dropped + still
// queued; the instrument drops nothing (the library fetches in time); the
// application never receives more sets than were sent; and every dataset sent
// but not delivered is either in flight (the pool and one published set) or
// overwritten in a full pool. The worker takes one dataset per handle and
// cycle, so a handle whose pool overflowed delivered a set in every cycle:
// as many as the busiest handle. A handle that lost datasets beyond what is in
// flight while delivering fewer than that lost them unexplained.
// Overwriting in a full pool is reported on its own. Its share depends on how
// busy the machine is (0.5 to 0.8 % of what was sent in ten minutes at the
// fastest rate); far above that the worker has stopped keeping up, which
// fails too (--max-overwritten, 10 % by default).
//
//   kvt2soak [--minutes M] [--report-seconds N] [--tolerance PERCENT]
//            [--max-overwritten PERCENT] [--addrs A,B]
//
// --addrs names the two instruments' loopback addresses (127.0.9.1 and
// 127.0.9.2 by default); the test suite hands it two held test addresses.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimInstrument.h"
#include "StatusMessage.h"
#include "VelkKVT2API.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOk = KVT2_SUCCESS;
constexpr int kNoData = KVT2_NO_DATA;
constexpr int kHandles = 2;
const char* const kDefaultAddresses[kHandles] = {"127.0.9.1", "127.0.9.2"};
constexpr int kPort = KVT2_TCP_PORT;
constexpr uint32_t kFastestRateMs = 2;            // the smallest update rate over TCP
constexpr int kStallMs = 3000;                    // a scanning handle silent this long has stalled
constexpr int kSampleMs = 5000;                   // memory and threads are sampled this often
constexpr long kRssSlackKb = 4096;                // allocator noise tolerated after the warm-up
constexpr uint64_t kInFlightAllowance = 100 + 1;  // the pool plus one published set

struct HandleStats {
    std::atomic<uint64_t> sets{0};       // sets read by the application (one entry each)
    std::atomic<uint64_t> stamps{0};     // distinct header time stamps among them
    std::atomic<uint64_t> backwards{0};  // a header time stamp older than the one before
    std::atomic<uint64_t> errors{0};     // answers other than data or "no data"
    std::atomic<int> lastError{0};
    std::atomic<int64_t> lastSetMs{0};  // when the last set arrived, ms since start
    std::atomic<int64_t> longestGapMs{0};
};

long readRssKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

int countThreads() {
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    int n = 0;
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

bool check(const char* step, int handle, int rc) {
    if (rc == kOk) return true;
    std::printf("%s on handle %d failed: 0x%X %s\n", step, handle, static_cast<unsigned>(rc),
                statusMessage(rc).c_str());
    return false;
}

// One fundamental without harmonics or intermodulation: one entry per dataset,
// so every fetch of the API worker takes exactly one dataset.
bool configure(int handle) {
    KVT2_StdConfig hdr;
    KVT2_Fundamental funds[KVT2_NUM_FUNDAMENTALS];
    KVT2_State states[KVT2_NUM_STATES];
    if (!check("initStdConfig", handle, kvt2dll_initStdConfig(handle, &hdr, funds, states))) return false;
    hdr.NumFunds = 1;
    hdr.DataUpdateRate = kFastestRateMs;
    return check("setStdConfig", handle, kvt2dll_setStdConfig(handle, &hdr, funds, states));
}

bool later(const VCT_timestamp& a, const VCT_timestamp& b) {
    if (a.date != b.date) return a.date > b.date;
    if (a.time != b.time) return a.time > b.time;
    return a.microseconds > b.microseconds;
}

int usage() {
    std::fprintf(stderr,
                 "usage: kvt2soak [--minutes M] [--report-seconds N] [--tolerance PERCENT] "
                 "[--max-overwritten PERCENT] [--addrs A,B]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 10.0;
    int reportSeconds = 60;
    double tolerancePercent = 0.5;        // sets the application may miss reading
    double maxOverwrittenPercent = 10.0;  // of the sets sent, overwritten in a full pool
    std::vector<std::string> addresses(kDefaultAddresses, kDefaultAddresses + kHandles);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            minutes = std::atof(argv[++i]);
            if (!(minutes > 0.0 && minutes <= 24 * 60)) return usage();
        } else if (std::strcmp(argv[i], "--report-seconds") == 0 && i + 1 < argc) {
            reportSeconds = std::atoi(argv[++i]);
            if (reportSeconds < 1) return usage();
        } else if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc) {
            tolerancePercent = std::atof(argv[++i]);
            if (!(tolerancePercent >= 0.0 && tolerancePercent <= 100.0)) return usage();
        } else if (std::strcmp(argv[i], "--max-overwritten") == 0 && i + 1 < argc) {
            maxOverwrittenPercent = std::atof(argv[++i]);
            if (!(maxOverwrittenPercent >= 0.0 && maxOverwrittenPercent <= 100.0)) return usage();
        } else if (std::strcmp(argv[i], "--addrs") == 0 && i + 1 < argc) {
            const std::string list = argv[++i];
            const size_t comma = list.find(',');
            if (comma == std::string::npos || comma == 0 || comma + 1 == list.size()) return usage();
            addresses = {list.substr(0, comma), list.substr(comma + 1)};
        } else {
            return usage();
        }
    }
    const int64_t runMs = static_cast<int64_t>(minutes * 60000.0);
    // Warm-up: the first fifth of the run, at most a minute; the figures it
    // ends with are the baseline for memory and threads.
    const int64_t warmUpMs = std::min<int64_t>(60000, runMs / 5);

    SimOptions options;
    std::vector<std::unique_ptr<SimInstrument>> sims;
    for (int h = 0; h < kHandles; ++h) {
        sims.push_back(std::make_unique<SimInstrument>(options));
        try {
            sims.back()->start(addresses[h].c_str(), kPort);
        } catch (...) {
            std::printf("cannot listen on %s:%d\n", addresses[h].c_str(), kPort);
            return 1;
        }
    }
    for (int h = 0; h < kHandles; ++h) {
        if (!check("connectTCPIP", h, kvt2dll_connectTCPIP(h, addresses[h].c_str(), 0))) return 1;
        if (!configure(h)) return 1;
    }
    for (int h = 0; h < kHandles; ++h)
        if (!check("startScan", h, kvt2dll_startScan(h))) return 1;

    const auto t0 = Clock::now();
    auto nowMs = [&] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    };
    HandleStats stats[kHandles];
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        VCT_timestamp last[kHandles];
        std::memset(last, 0, sizeof last);
        while (reading.load()) {
            bool any = false;
            for (int h = 0; h < kHandles; ++h) {
                KVT2_DatasetHeader hdr;
                KVT2_Measurement m;
                int rc = kvt2dll_getStdSingleDataset(h, &hdr, &m);
                if (rc == kOk) {
                    any = true;
                    HandleStats& s = stats[h];
                    s.sets++;
                    if (later(hdr.timestamp, last[h])) {
                        s.stamps++;
                        last[h] = hdr.timestamp;
                    } else if (later(last[h], hdr.timestamp)) {
                        s.backwards++;
                    }
                    int64_t t = nowMs();
                    int64_t gap = t - s.lastSetMs.exchange(t);
                    if (s.sets > 1 && gap > s.longestGapMs.load()) s.longestGapMs = gap;
                } else if (rc != kNoData) {
                    stats[h].errors++;
                    stats[h].lastError = rc;
                }
            }
            if (!any) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    bool ok = true;
    long baseRss = -1;
    int baseThreads = -1;
    long peakRssAfterWarmUp = 0;
    int peakThreadsAfterWarmUp = 0;
    int64_t nextSample = kSampleMs;
    int64_t nextReport = reportSeconds * 1000LL;
    std::printf("soak: %.1f min, two handles at %u ms, warm-up %lld s\n", minutes, kFastestRateMs,
                static_cast<long long>(warmUpMs / 1000));
    std::printf("%8s %6s %10s %10s %8s %10s %7s %8s %9s %8s\n", "t[s]", "handle", "produced", "sent", "dropped",
                "delivered", "loss%", "gap[ms]", "rss[kB]", "threads");
    auto printFigures = [&](int64_t t, long rss, int threads) {
        for (int h = 0; h < kHandles; ++h) {
            SimCounters c = sims[h]->counters();
            uint64_t d = stats[h].sets.load();
            double loss = c.datasetsSent ? 100.0 * (double(c.datasetsSent) - double(d)) / double(c.datasetsSent) : 0.0;
            std::printf("%8lld %6d %10llu %10llu %8llu %10llu %7.2f %8lld %9ld %8d\n", static_cast<long long>(t / 1000),
                        h, static_cast<unsigned long long>(c.datasetsProduced),
                        static_cast<unsigned long long>(c.datasetsSent),
                        static_cast<unsigned long long>(c.datasetsDropped), static_cast<unsigned long long>(d), loss,
                        static_cast<long long>(stats[h].longestGapMs.load()), rss, threads);
        }
        std::fflush(stdout);
    };

    while (true) {
        int64_t t = nowMs();
        if (t >= runMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(200, runMs - t)));
        t = nowMs();
        // A handle that stops delivering while its instrument keeps producing has stalled.
        for (int h = 0; h < kHandles; ++h) {
            if (t > 5000 && t - stats[h].lastSetMs.load() > kStallMs) {
                std::printf("handle %d stalled: no data for %lld ms\n", h,
                            static_cast<long long>(t - stats[h].lastSetMs.load()));
                ok = false;
            }
        }
        if (!ok) break;
        if (t >= nextSample) {
            nextSample += kSampleMs;
            long rss = readRssKb();
            int threads = countThreads();
            if (t >= warmUpMs) {
                if (baseRss < 0) {
                    baseRss = rss;
                    baseThreads = threads;
                    std::printf("baseline after warm-up: rss %ld kB, %d threads\n", baseRss, baseThreads);
                }
                peakRssAfterWarmUp = std::max(peakRssAfterWarmUp, rss);
                peakThreadsAfterWarmUp = std::max(peakThreadsAfterWarmUp, threads);
            }
            if (t >= nextReport) {
                nextReport += reportSeconds * 1000LL;
                printFigures(t, rss, threads);
            }
        }
    }

    // The figures are taken while the instruments still produce: what is
    // queued in them, in the pool and in the published set is in flight.
    SimCounters endCounters[kHandles];
    uint64_t delivered[kHandles];
    for (int h = 0; h < kHandles; ++h) {
        delivered[h] = stats[h].sets.load();
        endCounters[h] = sims[h]->counters();
    }
    long endRss = readRssKb();
    int endThreads = countThreads();
    printFigures(nowMs(), endRss, endThreads);

    reading = false;
    reader.join();
    for (int h = 0; h < kHandles; ++h) {
        check("stopScan", h, kvt2dll_stopScan(h));
        check("disconnect", h, kvt2dll_disconnect(h));
    }
    kvt2dll_finalize();
    for (auto& s : sims) s->stop();

    uint64_t busiest = 0;
    for (int h = 0; h < kHandles; ++h) busiest = std::max(busiest, delivered[h]);
    const double runSeconds = double(runMs) / 1000.0;
    std::printf("summary (%.0f s):\n", runSeconds);
    for (int h = 0; h < kHandles; ++h) {
        const SimCounters& c = endCounters[h];
        const HandleStats& s = stats[h];
        uint64_t d = delivered[h];
        uint64_t accounted = c.datasetsSent + c.datasetsDropped + c.datasetsQueued;
        uint64_t missing = c.datasetsSent > d ? c.datasetsSent - d : 0;
        uint64_t overwritten = missing > kInFlightAllowance ? missing - kInFlightAllowance : 0;
        double overwrittenPercent = c.datasetsSent ? 100.0 * double(overwritten) / double(c.datasetsSent) : 0.0;
        bool poolOverflowed = double(d) >= double(busiest) * (1.0 - tolerancePercent / 100.0);
        std::printf(
            "  handle %d: produced %llu, sent %llu, dropped by the instrument %llu, queued %llu; "
            "delivered %llu (%.0f/s, %llu distinct time stamps), not delivered %llu (%.2f%% beyond what is in flight), "
            "longest gap %lld ms, errors %llu\n",
            h, static_cast<unsigned long long>(c.datasetsProduced), static_cast<unsigned long long>(c.datasetsSent),
            static_cast<unsigned long long>(c.datasetsDropped), static_cast<unsigned long long>(c.datasetsQueued),
            static_cast<unsigned long long>(d), double(d) / runSeconds,
            static_cast<unsigned long long>(s.stamps.load()), static_cast<unsigned long long>(missing),
            overwrittenPercent, static_cast<long long>(s.longestGapMs.load()),
            static_cast<unsigned long long>(s.errors.load()));
        // The instrument's own balance may differ by a dataset being produced
        // while the counters are read.
        if (accounted + 1 < c.datasetsProduced || accounted > c.datasetsProduced + 1) {
            std::printf("  FAIL handle %d: the instrument's counters do not balance\n", h);
            ok = false;
        }
        if (c.datasetsDropped != 0) {
            std::printf("  FAIL handle %d: the instrument discarded %llu datasets the library did not fetch in time\n",
                        h, static_cast<unsigned long long>(c.datasetsDropped));
            ok = false;
        }
        if (d > c.datasetsSent) {
            std::printf("  FAIL handle %d: more sets delivered than the instrument sent\n", h);
            ok = false;
        }
        if (overwritten > 0) {
            if (poolOverflowed) {
                std::printf(
                    "  handle %d: %llu datasets overwritten in the full pool (the worker delivered in every "
                    "cycle: %llu of %llu sets)\n",
                    h, static_cast<unsigned long long>(overwritten), static_cast<unsigned long long>(d),
                    static_cast<unsigned long long>(busiest));
                if (overwrittenPercent > maxOverwrittenPercent) {
                    std::printf(
                        "  FAIL handle %d: %.2f%% of the sets sent were overwritten, more than %.1f%%: "
                        "the worker no longer keeps up\n",
                        h, overwrittenPercent, maxOverwrittenPercent);
                    ok = false;
                }
            } else {
                std::printf(
                    "  FAIL handle %d: %llu datasets lost while the worker had cycles to spare (%llu of %llu "
                    "sets delivered)\n",
                    h, static_cast<unsigned long long>(overwritten), static_cast<unsigned long long>(d),
                    static_cast<unsigned long long>(busiest));
                ok = false;
            }
        }
        if (s.backwards.load() != 0) {
            std::printf("  FAIL handle %d: %llu headers older than the one before\n", h,
                        static_cast<unsigned long long>(s.backwards.load()));
            ok = false;
        }
        if (s.errors.load() != 0) {
            std::printf("  FAIL handle %d: %llu reads failed, last 0x%X %s\n", h,
                        static_cast<unsigned long long>(s.errors.load()), static_cast<unsigned>(s.lastError.load()),
                        statusMessage(s.lastError.load()).c_str());
            ok = false;
        }
    }
    std::printf("  memory: rss %ld kB after warm-up, %ld kB peak afterwards, %ld kB at the end\n", baseRss,
                peakRssAfterWarmUp, endRss);
    std::printf("  threads: %d after warm-up, %d peak afterwards, %d at the end\n", baseThreads, peakThreadsAfterWarmUp,
                endThreads);
    if (baseRss < 0) {
        std::printf("  FAIL: the run ended before the warm-up did (no baseline)\n");
        ok = false;
    } else {
        long slack = std::max(kRssSlackKb, baseRss / 20);
        if (peakRssAfterWarmUp > baseRss + slack) {
            std::printf("  FAIL: memory grew by %ld kB after the warm-up (tolerance %ld kB)\n",
                        peakRssAfterWarmUp - baseRss, slack);
            ok = false;
        }
        if (peakThreadsAfterWarmUp != baseThreads || endThreads != baseThreads) {
            std::printf("  FAIL: the thread count changed after the warm-up\n");
            ok = false;
        }
    }
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
