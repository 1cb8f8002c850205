// One handle used from several application threads at once: one reads
// measurements, one sets and reads attenuation, averaging and the clock, one
// reads the configuration, and the main thread disconnects (or finalizes)
// while they are still calling. Every reply is checked against what may come
// back at that moment, nothing crashes or hangs, and the handle works again
// after a reconnect.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "WaitUntil.h"
#include "E2EHelpers.h"

using namespace e2e;

namespace {

constexpr int kHandle = 2;
constexpr uint32_t kF = 13560000;
constexpr uint32_t kRateMs = 20;
constexpr int kBusyMs = 1500;        // everyone calls at once this long before the stop
constexpr int kAfterStopMs = 300;    // and this long after it
constexpr int kJoinLimitMs = 15000;  // a thread still calling after this has hung

int configure(int handle) {
    StdConfig c;
    if (c.init(handle) != kOk) return -1;
    c.hdr.NumFunds = 1;
    c.hdr.DataUpdateRate = kRateMs;
    c.funds[0].Freq = kF;
    return c.set(handle);
}

// When a call ran relative to the disconnect or finalize: wholly before it,
// wholly after it returned, or overlapping it.
class Phase {
public:
    enum When { kBefore, kOverlapping, kAfter };
    void stopBegins() { begun_.store(true); }
    void stopEnded() { ended_.store(true); }
    // Call before the export; pass the result to `when` after it.
    bool endedAlready() const { return ended_.load(); }
    When when(bool endedBefore) const {
        if (endedBefore) return kAfter;
        return begun_.load() ? kOverlapping : kBefore;
    }

private:
    std::atomic<bool> begun_{false};
    std::atomic<bool> ended_{false};
};

// Replies that broke the rule of their phase, collected from every thread.
class Faults {
public:
    void add(const std::string& what) {
        std::lock_guard<std::mutex> g(lock_);
        if (list_.size() < 20) list_.push_back(what);
        ++count_;
    }
    int count() const {
        std::lock_guard<std::mutex> g(lock_);
        return count_;
    }
    std::string text() const {
        std::lock_guard<std::mutex> g(lock_);
        std::string s;
        for (const auto& f : list_) s += f + "\n";
        return s;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> list_;
    int count_ = 0;
};

std::string describe(const char* call, int rc, Phase::When when) {
    static const char* const names[] = {"before", "overlapping", "after"};
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s returned 0x%X %s the stop", call, static_cast<unsigned>(rc), names[when]);
    return buf;
}

// A handle that is gone answers "not connected" (2) or, once finalize has
// forgotten its key, "bad handle" (15).
bool isGone(int rc) {
    return rc == ret(2) || rc == ret(15);
}

// A call overlapping the stop may still succeed, find the handle gone, or
// fail its exchange on the closing connection (0).
bool mayOverlap(int rc, bool okAlso) {
    return (okAlso && rc == kOk) || isGone(rc) || rc == ret(0);
}

struct Calls {
    Phase& phase;
    Faults& faults;
    std::atomic<bool>& running;
    std::atomic<int> okCalls{0};

    Calls(Phase& p, Faults& f, std::atomic<bool>& r) : phase(p), faults(f), running(r) {}

    // Checks one reply: `valid` tells whether a successful reply carries
    // what it must; `okStatus` are the statuses of normal operation.
    template <class Call, class Valid>
    void check(const char* name, Call call, Valid valid, std::initializer_list<int> okStatus = {kOk}) {
        const bool endedBefore = phase.endedAlready();
        const int rc = call();
        const Phase::When when = phase.when(endedBefore);
        const bool normal = std::find(okStatus.begin(), okStatus.end(), rc) != okStatus.end();
        bool fine = false;
        switch (when) {
            case Phase::kBefore:
                fine = normal;
                break;
            case Phase::kOverlapping:
                fine = normal || mayOverlap(rc, false);
                break;
            case Phase::kAfter:
                fine = isGone(rc);
                break;
        }
        if (!fine) {
            faults.add(describe(name, rc, when));
        } else if (rc == kOk) {
            okCalls++;
            if (!valid()) faults.add(std::string(name) + ": the reply's record is wrong");
        }
    }
};

void keepReadingMeasurements(Calls& c) {
    while (c.running.load()) {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        std::memset(&m, 0xAB, sizeof m);
        c.check(
            "getStdSingleDataset", [&] { return kvt2dll_getStdSingleDataset(kHandle, &h, &m); },
            [&] {
                return h.numEntries == 1 && m.fund == 1 && m.harmonic == 1 && m.state == 1 &&
                       std::isfinite(m.impedance) && std::fabs(m.impedance - 50.0) < 5.0;
            },
            {kOk, ret(23)});
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void keepSettingAndReading(Calls& c) {
    const uint32_t windows[] = {4, 8, 15};
    for (unsigned i = 0; c.running.load(); ++i) {
        // Only this thread writes: what it reads back is what it set last.
        const uint8_t resetDelays[] = {1, 2, 4, 10, 20, 40, 100};
        const KVT_attn attn = {static_cast<uint8_t>(i % 2), static_cast<uint8_t>(6 * (i % 6)),
                               static_cast<uint8_t>(6 * ((i + 2) % 6)), resetDelays[i % 7]};
        c.check(
            "setAttenuation", [&] { return kvt2dll_setAttenuation(kHandle, &attn); }, [] { return true; });
        KVT_attn got;
        std::memset(&got, 0xEE, sizeof got);
        c.check(
            "getAttenuation", [&] { return kvt2dll_getAttenuation(kHandle, &got); },
            [&] { return std::memcmp(&got, &attn, sizeof got) == 0; });

        KVT2_AvgConfig avg{1, {0, 0, 0}, windows[i % 3]};
        c.check(
            "setAvgConfig", [&] { return kvt2dll_setAvgConfig(kHandle, &avg); }, [] { return true; });
        KVT2_AvgConfig gotAvg;
        std::memset(&gotAvg, 0xEE, sizeof gotAvg);
        // Averaging reaches the instrument with a later configuration: the
        // window read back is one this thread set, or the initial one.
        c.check(
            "getAvgConfig", [&] { return kvt2dll_getAvgConfig(kHandle, &gotAvg); },
            [&] {
                return (gotAvg.IsEnabled == 1 &&
                        (gotAvg.WinSize == 4 || gotAvg.WinSize == 8 || gotAvg.WinSize == 15)) ||
                       gotAvg.IsEnabled == 0;
            });

        VCT_datetime set{2024, 6, 3, 12, static_cast<uint16_t>(i % 60), 0, 0, 0};
        c.check(
            "setSystemTime", [&] { return kvt2dll_setSystemTime(kHandle, &set); }, [] { return true; });
        VCT_datetime got2;
        std::memset(&got2, 0xEE, sizeof got2);
        c.check(
            "getSystemTime", [&] { return kvt2dll_getSystemTime(kHandle, &got2); },
            [&] { return got2.year == 2024 && got2.month == 6 && got2.day == 3 && got2.hour == 12; });
    }
}

void keepReadingConfiguration(Calls& c) {
    while (c.running.load()) {
        StdConfig cfg;
        // garbage in every field, so a reply that writes nothing shows
        std::memset(&cfg.hdr, 0xEE, sizeof cfg.hdr);
        std::memset(cfg.funds, 0xEE, sizeof cfg.funds);
        std::memset(cfg.states, 0xEE, sizeof cfg.states);
        c.check(
            "getStdConfig", [&] { return cfg.get(kHandle); },
            [&] { return cfg.hdr.NumFunds == 1 && cfg.hdr.DataUpdateRate == kRateMs && cfg.funds[0].Freq == kF; });
        KVT2_Revision rev;
        std::memset(&rev, 0, sizeof rev);
        c.check(
            "getKVT2Revision", [&] { return kvt2dll_getKVT2Revision(kHandle, &rev); },
            [&] { return rev.name[0] != '\0' && std::memchr(rev.name, 0, sizeof rev.name) != nullptr; });
        KVT2_SystemInfo info;
        std::memset(&info, 0, sizeof info);
        info.component = 0;
        c.check(
            "getSystemInfo", [&] { return kvt2dll_getSystemInfo(kHandle, &info); },
            [&] { return std::memchr(info.firstText, 0, sizeof info.firstText) != nullptr; });
    }
}

// Runs the three callers on a scanning handle, stops it with `stop` while
// they run, and checks every reply they got.
void callersAgainst(const char* address, const std::function<int()>& stop) {
    ASSERT_EQ(kvt2dll_connectTCPIP(kHandle, address, 0), kOk);
    ASSERT_EQ(configure(kHandle), kOk);
    ASSERT_EQ(kvt2dll_startScan(kHandle), kOk);

    Phase phase;
    Faults faults;
    std::atomic<bool> running{true};
    std::atomic<int> finished{0};
    Calls reader(phase, faults, running), settings(phase, faults, running), config(phase, faults, running);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        keepReadingMeasurements(reader);
        finished++;
    });
    threads.emplace_back([&] {
        keepSettingAndReading(settings);
        finished++;
    });
    threads.emplace_back([&] {
        keepReadingConfiguration(config);
        finished++;
    });

    // Everyone has had successful replies before the stop comes.
    EXPECT_TRUE(
        kvt2test::waitUntil([&] { return reader.okCalls >= 5 && settings.okCalls >= 5 && config.okCalls >= 5; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyMs));
    phase.stopBegins();
    EXPECT_EQ(stop(), kOk);
    phase.stopEnded();
    std::this_thread::sleep_for(std::chrono::milliseconds(kAfterStopMs));
    running = false;
    if (!kvt2test::waitUntil([&] { return finished.load() == 3; }, kJoinLimitMs)) {
        std::fprintf(stderr, "a caller still hangs %d ms after it was told to stop\n", kJoinLimitMs);
        std::abort();
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults.count(), 0) << faults.text();
    EXPECT_GE(reader.okCalls.load(), 1);

    // The handle works again after a reconnect.
    ASSERT_EQ(kvt2dll_connectTCPIP(kHandle, address, 0), kOk);
    ASSERT_EQ(configure(kHandle), kOk);
    ASSERT_EQ(kvt2dll_startScan(kHandle), kOk);
    std::vector<KVT2_Measurement> got;
    EXPECT_EQ(readMeasurements(kHandle, 3, got, nullptr, 5000), kOk);
    EXPECT_EQ(got.size(), 3u);
    KVT_attn a;
    EXPECT_EQ(kvt2dll_getAttenuation(kHandle, &a), kOk);
    EXPECT_EQ(kvt2dll_disconnect(kHandle), kOk);
}

}  // namespace

TEST(E2EConcurrency, DisconnectWhileOtherThreadsCall) {
    Instrument inst;
    callersAgainst(inst.address(), [] { return kvt2dll_disconnect(kHandle); });
}

TEST(E2EConcurrency, FinalizeWhileOtherThreadsCall) {
    Instrument inst;
    callersAgainst(inst.address(), [] { return kvt2dll_finalize(); });
}
