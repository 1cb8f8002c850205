// An application that reads more slowly than the instrument measures: each
// set of measurements comes with the header of the dataset its entries were
// taken in, however many newer datasets arrive while the set is being read.
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "E2EHelpers.h"
#include "TestAddress.h"
#include "WaitUntil.h"

using namespace e2e;

namespace {

constexpr uint32_t kF = 13560000;
constexpr int kUpdateRateMs = 10;
constexpr auto kReadEveryMs = std::chrono::milliseconds(6);
constexpr int kSets = 80;
// The load's resistance drifts, so that every dataset shows its own: it
// rises from 50 ohm for the first quarter period (10 s), by about 0.06 ohm
// per dataset.
constexpr double kNominalOhm = 50.0;
constexpr double kDriftOhm = 40.0;
constexpr int kDriftPeriodMs = 40000;

struct Set {
    KVT2_DatasetHeader header{};
    std::vector<KVT2_Measurement> entries;
    int entriesWithAnotherHeader = 0;
};

// The time of day of a time stamp in ms (date, HHMMSS, microseconds).
double timeOfDayMs(const VCT_timestamp& t) {
    const uint32_t h = t.time / 10000, m = t.time / 100 % 100, s = t.time % 100;
    return ((h * 60.0 + m) * 60.0 + s) * 1000.0 + t.microseconds / 1000.0;
}

// How fast the drifting resistance changes where it is `ohm`, in ohm per ms,
// while it rises.
double driftSlopeAt(double ohm) {
    const double phase = std::asin((ohm - kNominalOhm) / kDriftOhm);
    return kDriftOhm * 2 * std::acos(-1.0) / kDriftPeriodMs * std::cos(phase);
}

}  // namespace

TEST(E2ESlowReader, EveryEntryComesWithTheHeaderOfItsDataset) {
    SimOptions options;
    options.noise = 0.0;
    options.load.resistance = kNominalOhm;
    options.load.driftOhms = kDriftOhm;
    options.load.driftPeriodMs = kDriftPeriodMs;
    Instrument inst(options);
    const int handle = 1;
    ASSERT_EQ(kvt2dll_connectTCPIP(handle, inst.address(), 0), kOk);
    // The fundamental and its four harmonics: five entries per dataset.
    StdConfig c;
    ASSERT_EQ(c.init(handle), kOk);
    c.hdr.NumFunds = 1;
    c.hdr.DataUpdateRate = kUpdateRateMs;
    c.funds[0].Freq = kF;
    for (uint32_t& sel : c.funds[0].HarmSel) sel = 1;
    ASSERT_EQ(c.set(handle), kOk);
    int perSet = 0;
    ASSERT_EQ(kvt2dll_getStdNumMeasurements(handle, &perSet), kOk);
    ASSERT_EQ(perSet, 5);
    ASSERT_EQ(kvt2dll_startScan(handle), kOk);

    // A set's first entry is taken as soon as there is one, each further
    // entry 6 ms after the one before: 24 ms over a set, in which the
    // instrument sends two or three newer datasets.
    std::vector<Set> sets(kSets);
    for (Set& set : sets) {
        KVT2_DatasetHeader h;
        KVT2_Measurement m;
        ASSERT_TRUE(kvt2test::waitUntil([&] { return kvt2dll_getStdSingleDataset(handle, &h, &m) == kOk; }));
        set.header = h;
        set.entries.push_back(m);
        for (int k = 1; k < perSet; ++k) {
            std::this_thread::sleep_for(kReadEveryMs);
            ASSERT_EQ(kvt2dll_getStdSingleDataset(handle, &h, &m), kOk) << "entry " << k << " of a set";
            if (std::memcmp(&h, &set.header, sizeof h) != 0) ++set.entriesWithAnotherHeader;
            set.entries.push_back(m);
        }
    }
    EXPECT_EQ(kvt2dll_disconnect(handle), kOk);

    int withAnotherHeader = 0;
    for (const Set& set : sets) withAnotherHeader += set.entriesWithAnotherHeader;
    EXPECT_EQ(0, withAnotherHeader) << withAnotherHeader << " of " << kSets * perSet
                                    << " entries came with another dataset's header";

    for (size_t k = 0; k < sets.size(); ++k) {
        SCOPED_TRACE("set " + std::to_string(k));
        const Set& set = sets[k];
        // The entries are one dataset: the products in their order, one
        // resistance, as many as the header counts.
        EXPECT_EQ(set.header.numEntries, perSet);
        for (int e = 0; e < perSet; ++e) {
            EXPECT_EQ(set.entries[e].fund, 1);
            EXPECT_EQ(set.entries[e].harmonic, e + 1);
            EXPECT_NEAR(set.entries[e].resistance, set.entries[0].resistance, 1e-3);
        }
        if (k == 0) continue;
        // The header belongs to those entries: between two sets the time
        // stamps advance by as long as the resistance took to drift from
        // one set's value to the next.
        const Set& before = sets[k - 1];
        if (set.header.timestamp.date != before.header.timestamp.date) continue;  // midnight
        const double dtMs = timeOfDayMs(set.header.timestamp) - timeOfDayMs(before.header.timestamp);
        const double r0 = before.entries[0].resistance, r1 = set.entries[0].resistance;
        ASSERT_GT(dtMs, 0.0) << "time stamps must advance";
        ASSERT_GT(r1, r0) << "the resistance rises";
        const double expectedMs = (r1 - r0) / driftSlopeAt((r0 + r1) / 2);
        EXPECT_NEAR(dtMs, expectedMs, 0.5 + 0.05 * expectedMs) << "resistance " << r0 << " -> " << r1;
    }
}
