/*
 * Checks a 16-bit checksum, its do-nothing counterpart and which of the two a connection ends up
 * with. The checksum adds bytes modulo 65536 and reports the complement of the sum. One call to
 * compute starts afresh, whereas update adds to a running sum and byte count until reset. The
 * library-wide instances keep that state between calls, so their users share it.
 */
#include "velkcomm/Checksum16.h"

#include <gtest/gtest.h>

#include <vector>

#include "velkcomm/IOStreamCommRsc.h"
#include "velkcomm/NullDataIntegrity.h"

namespace {

struct ChecksumCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t expected;
};

// For 300 bytes of 0xFF the sum is 76500, which leaves 10964 or 0x2AD4 after the wrap. The carry
// is dropped, not added back in.
TEST(Checksum16Test, ComputesComplementedWrapAroundSum) {
    const std::vector<ChecksumCase> cases = {
        {"abc: sum 0x0126", {0x61, 0x62, 0x63}, 0xFED9},
        {"header of an empty command: sum 15", {2, 1, 4, 7, 1, 0}, 0xFFF0},
        {"empty span", {}, 0xFFFF},
        {"300 x 0xFF wraps to 0x2AD4", std::vector<uint8_t>(300, 0xFF), 0xD52B},
        {"257 x 0xFF: sum 0xFFFF gives 0", std::vector<uint8_t>(257, 0xFF), 0x0000},
    };
    for (const auto& c : cases) {
        Checksum16 ck;
        // A non-null address is passed also for the empty span.
        const uint8_t dummy = 0;
        // An empty vector's data() may be null, and a null block yields 0 instead of the 0xFFFF
        // expected for an empty span.
        const uint8_t* data = c.bytes.empty() ? &dummy : c.bytes.data();
        EXPECT_EQ(c.expected, ck.compute(data, static_cast<int>(c.bytes.size()))) << c.what;
        EXPECT_EQ(c.expected, ck.value()) << c.what << " (value after compute)";
    }
}

TEST(Checksum16Test, NullBlockYieldsZeroAndLeavesStateAlone) {
    Checksum16 ck;
    EXPECT_EQ(0, ck.compute(nullptr, 5));
    const uint8_t b[] = {1, 2, 3};
    // update returns the number of bytes fed so far, not the sum.
    EXPECT_EQ(3, ck.update(b, 3));
    EXPECT_EQ(3, ck.update(nullptr, 10));  // count unchanged
    EXPECT_EQ(0xFFFF - 6, ck.value());     // sum unchanged
}

TEST(Checksum16Test, IncrementalFeedEqualsCompute) {
    const uint8_t data[] = {0x00, 0x14, 0x02, 0x04, 0x05, 0x01, 0x04, 0x00, 0xFF, 0x80};
    Checksum16 whole;
    const uint16_t expected = whole.compute(data, sizeof data);

    Checksum16 ck;
    // A stray byte before reset shows that both sum and count are cleared: the next four bytes
    // must return 4, not 5.
    ck.update(uint8_t{0x77});
    ck.reset();
    EXPECT_EQ(0xFFFF, ck.value());
    EXPECT_EQ(4, ck.update(data, 4));
    for (size_t i = 4; i < sizeof data; ++i) EXPECT_EQ(static_cast<int>(i) + 1, ck.update(data[i]));
    EXPECT_EQ(expected, ck.value());
}

TEST(Checksum16Test, NullIntegrityIsAlwaysZero) {
    NullDataIntegrity n;
    const uint8_t data[] = {0xFF, 0xFE, 0x01};
    n.reset();
    // Even the byte count stays 0 here, unlike with the real checksum.
    EXPECT_EQ(0, n.update(data, 3));
    EXPECT_EQ(0, n.update(uint8_t{9}));
    EXPECT_EQ(0, n.value());
    EXPECT_EQ(0, n.compute(data, 3));
    EXPECT_EQ(0, n.compute(nullptr, 3));
}

TEST(Checksum16Test, LibraryWideInstancesAreSingleObjects) {
    const uint8_t abc[] = {0x61, 0x62, 0x63};
    EXPECT_EQ(0xFED9, Checksum16::shared().compute(abc, 3));
    EXPECT_EQ(0, NullDataIntegrity::shared().compute(abc, 3));
    // A later call reaches the object an earlier one left its value in.
    const uint8_t one[] = {0x01};
    Checksum16::shared().compute(one, 1);
    EXPECT_EQ(0xFFFE, Checksum16::shared().value());
    Checksum16 own;
    EXPECT_NE(&own, &Checksum16::shared());
    // A connection opened without integrity uses the library-wide null
    // object; one given the shared checksum uses exactly that object.
    IOStreamCommRsc plain(nullptr, 64, "Ck", nullptr);
    EXPECT_EQ(&plain.dataIntegrity(), static_cast<VCDataIntegrity*>(&NullDataIntegrity::shared()));
    IOStreamCommRsc checked(nullptr, 64, "Ck", &Checksum16::shared());
    EXPECT_EQ(&checked.dataIntegrity(), static_cast<VCDataIntegrity*>(&Checksum16::shared()));
}

}  // namespace
