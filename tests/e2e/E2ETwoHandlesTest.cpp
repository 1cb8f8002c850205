// Two handles scanning at once, each on its own instrument and with its own
// number of entries per dataset: every entry either handle hands out is a
// measurement of its configuration, in the configuration's order, from the
// first set on, also when the second handle starts while the first is
// already scanning and the worker polls it.
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "E2EHelpers.h"

using namespace e2e;

namespace {

constexpr uint32_t kF1 = 13560000;
constexpr uint32_t kF2 = 27120000;
constexpr uint32_t kRateMs = 10;
constexpr int kSetsPerHandle = 15;
constexpr int kReadLimitMs = 8000;

// (fundamental, harmonic) of each entry of a set, in hand-out order.
struct Entry {
    int fund;
    int harmonic;
};

struct Layout {
    const char* name;
    std::vector<Entry> entries;
};

// One fundamental with its first two harmonics: three entries per set.
const Layout kOneFundTwoHarmonics{"one fundamental, two harmonics", {{1, 1}, {1, 2}, {1, 3}}};
// Two fundamentals without harmonics: two entries per set.
const Layout kTwoFunds{"two fundamentals", {{1, 1}, {2, 1}}};

int configure(int handle, const Layout& layout) {
    StdConfig c;
    if (c.init(handle) != kOk) return -1;
    c.hdr.DataUpdateRate = kRateMs;
    c.funds[0].Freq = kF1;
    if (&layout == &kOneFundTwoHarmonics) {
        c.hdr.NumFunds = 1;
        c.funds[0].HarmSel[0] = 1;
        c.funds[0].HarmSel[1] = 1;
    } else {
        c.hdr.NumFunds = 2;
        c.funds[1].Freq = kF2;
    }
    return c.set(handle);
}

// Reads sets from both handles in turn until each has handed out `sets`
// whole sets; returns the faults found, one per line.
std::string readSets(const int handles[2], const Layout* const layouts[2], int sets) {
    std::string faults;
    int done[2] = {0, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
    while ((done[0] < sets || done[1] < sets) && std::chrono::steady_clock::now() < end) {
        bool gotAny = false;
        for (int k = 0; k < 2; ++k) {
            if (done[k] >= sets) continue;
            const int handle = handles[k];
            const std::vector<Entry>& want = layouts[k]->entries;
            KVT2_DatasetHeader h;
            KVT2_Measurement m;
            int r = kvt2dll_getStdSingleDataset(handle, &h, &m);
            if (r == ret(23)) continue;
            if (r != kOk) return faults + "handle " + std::to_string(handle) + ": status " + std::to_string(r) + "\n";
            gotAny = true;
            // The first entry of a set came; the rest of the set follows.
            for (size_t e = 0; e < want.size(); ++e) {
                if (e > 0) r = kvt2dll_getStdSingleDataset(handle, &h, &m);
                char line[200];
                if (r != kOk) {
                    std::snprintf(line, sizeof line, "handle %d set %d entry %zu: status 0x%X\n", handle, done[k], e,
                                  static_cast<unsigned>(r));
                    faults += line;
                    break;
                }
                const bool real = m.fund == want[e].fund && m.harmonic == want[e].harmonic && m.imdOrder == 0 &&
                                  m.state == 1 && m.voltage > 0.0f && m.current > 0.0f && std::isfinite(m.impedance) &&
                                  m.impedance > 0.0;
                if (!real || h.numEntries != want.size()) {
                    std::snprintf(line, sizeof line,
                                  "handle %d (%s) set %d entry %zu: fund %d harmonic %d order %d state %d V %g I %g, "
                                  "header %d entries\n",
                                  handle, layouts[k]->name, done[k], e, m.fund, m.harmonic, m.imdOrder, m.state,
                                  m.voltage, m.current, h.numEntries);
                    faults += line;
                }
            }
            ++done[k];
        }
        if (!gotAny) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int k = 0; k < 2; ++k) {
        if (done[k] < sets) {
            faults += "handle " + std::to_string(handles[k]) + ": only " + std::to_string(done[k]) + " sets\n";
        }
    }
    return faults;
}

struct Case {
    const char* name;
    // handles[0] starts first; handles[1] starts while it is scanning.
    int handles[2];
    const Layout* layouts[2];
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class E2ETwoHandles : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { EXPECT_EQ(kvt2dll_finalize(), kOk); }
};

TEST_P(E2ETwoHandles, EveryEntryIsAMeasurementOfItsHandlesConfiguration) {
    const Case& c = GetParam();
    Instrument first;
    Instrument second;
    ASSERT_EQ(kvt2dll_connectTCPIP(c.handles[0], first.address(), 0), kOk);
    ASSERT_EQ(kvt2dll_connectTCPIP(c.handles[1], second.address(), 0), kOk);
    ASSERT_EQ(configure(c.handles[0], *c.layouts[0]), kOk);
    ASSERT_EQ(configure(c.handles[1], *c.layouts[1]), kOk);
    for (int k = 0; k < 2; ++k) {
        int n = 0;
        ASSERT_EQ(kvt2dll_getStdNumMeasurements(c.handles[k], &n), kOk);
        ASSERT_EQ(n, static_cast<int>(c.layouts[k]->entries.size())) << c.layouts[k]->name;
    }

    ASSERT_EQ(kvt2dll_startScan(c.handles[0]), kOk);
    // The worker is polling the first handle when the second starts.
    KVT2_DatasetHeader h;
    KVT2_Measurement m;
    ASSERT_TRUE(kvt2test::waitUntil([&] { return kvt2dll_getStdSingleDataset(c.handles[0], &h, &m) == kOk; }));
    for (size_t e = 1; e < c.layouts[0]->entries.size(); ++e) {
        ASSERT_EQ(kvt2dll_getStdSingleDataset(c.handles[0], &h, &m), kOk);
    }
    ASSERT_EQ(kvt2dll_startScan(c.handles[1]), kOk);

    const std::string faults = readSets(c.handles, c.layouts, kSetsPerHandle);
    EXPECT_TRUE(faults.empty()) << faults;

    // A stop and a new start of both: the sets are whole again.
    ASSERT_EQ(kvt2dll_stopScan(c.handles[0]), kOk);
    ASSERT_EQ(kvt2dll_stopScan(c.handles[1]), kOk);
    ASSERT_EQ(kvt2dll_startScan(c.handles[0]), kOk);
    ASSERT_EQ(kvt2dll_startScan(c.handles[1]), kOk);
    const std::string again = readSets(c.handles, c.layouts, kSetsPerHandle);
    EXPECT_TRUE(again.empty()) << again;
}

// Within one process the handles keep the entry counts of the case before,
// so the table also changes a handle's count from one scan to the next.
INSTANTIATE_TEST_SUITE_P(Layouts, E2ETwoHandles,
                         ::testing::Values(Case{"ThreeThenTwo", {0, 1}, {&kOneFundTwoHarmonics, &kTwoFunds}},
                                           Case{"TwoThenThree", {0, 1}, {&kTwoFunds, &kOneFundTwoHarmonics}},
                                           Case{"OtherHandles", {3, 2}, {&kOneFundTwoHarmonics, &kTwoFunds}},
                                           Case{"SameLayoutOnBoth", {2, 3}, {&kTwoFunds, &kTwoFunds}}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
