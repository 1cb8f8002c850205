// Entries handed out one at a time are grouped into datasets by their time
// stamp; a dataset handed out again right after itself is not written twice.
#include "DatasetCounter.h"

#include <gtest/gtest.h>

namespace {

// Date and time are fixed, so two headers differ in their stamp only through the microseconds. The
// entries argument is the number a dataset needs to be complete.
KVT2_DatasetHeader header(uint32_t microseconds, uint16_t entries) {
    KVT2_DatasetHeader h{};
    h.numEntries = entries;
    h.timestamp.date = 20261214;
    h.timestamp.time = 221000;
    h.timestamp.microseconds = microseconds;
    return h;
}

// Sets only the four fields the tests use to tell entries apart; the rest stay zero. The order is
// signed because one test passes -1.
KVT2_Measurement entry(int fund, int harmonic, int imd = 0, int state = 1) {
    KVT2_Measurement m{};
    m.fund = static_cast<uint8_t>(fund);
    m.harmonic = static_cast<uint8_t>(harmonic);
    m.imdOrder = static_cast<int8_t>(imd);
    m.state = static_cast<uint8_t>(state);
    return m;
}

}  // namespace

TEST(DatasetCounterTest, CountsCompleteDatasetsAndDropsARepeat) {
    DatasetCounter c;
    const KVT2_DatasetHeader a = header(1, 2), b = header(2, 2);
    EXPECT_TRUE(c.accept(a, entry(1, 1)));
    EXPECT_EQ(0, c.complete());
    EXPECT_TRUE(c.accept(a, entry(1, 2)));
    EXPECT_EQ(1, c.complete());
    // the same dataset once more: nothing new
    EXPECT_FALSE(c.accept(a, entry(1, 1)));
    // Both entries of the repeat are refused, and neither count moves.
    EXPECT_FALSE(c.accept(a, entry(1, 2)));
    EXPECT_EQ(1, c.complete());
    EXPECT_EQ(1, c.started());
    // The same fund and harmonic as before, but under a new stamp, so it is new data.
    EXPECT_TRUE(c.accept(b, entry(1, 1)));
    EXPECT_TRUE(c.accept(b, entry(1, 2)));
    EXPECT_EQ(2, c.complete());
    EXPECT_EQ(2, c.started());
}

TEST(DatasetCounterTest, EntriesDifferingInAnyKeyBelongToOneDataset) {
    DatasetCounter c;
    // Five entries are announced. The four below differ from the first or each other in fund,
    // order or state and leave the dataset open; the fifth, with another harmonic, completes it.
    const KVT2_DatasetHeader h = header(7, 5);
    EXPECT_TRUE(c.accept(h, entry(1, 1)));
    EXPECT_TRUE(c.accept(h, entry(2, 1)));
    EXPECT_TRUE(c.accept(h, entry(1, 1, -1)));
    EXPECT_TRUE(c.accept(h, entry(1, 1, 0, 2)));
    EXPECT_EQ(0, c.complete());
    EXPECT_TRUE(c.accept(h, entry(1, 3)));
    EXPECT_EQ(1, c.complete());
}

TEST(DatasetCounterTest, ANewStampStartsANewDatasetEvenWhenTheLastWasCutShort) {
    DatasetCounter c;
    EXPECT_TRUE(c.accept(header(1, 3), entry(1, 1)));
    EXPECT_TRUE(c.accept(header(2, 3), entry(1, 1)));
    // Each stamp brought one entry of three. The second must not be added to the first, so two
    // datasets are started and none is complete.
    EXPECT_EQ(0, c.complete());
    EXPECT_EQ(2, c.started());
}
