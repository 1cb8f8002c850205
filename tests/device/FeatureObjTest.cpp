// Features: wire form, the 13-byte minimum for reading, cut names and payloads
// that end inside a field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "device/FeatureObj.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

// The record is zeroed first and strncpy stops one byte short of the field, so the name ends in a
// NUL even when it is cut. The record is a local, so callers rely on the returned object holding
// the values itself.
FeatureObj feature(const char* name, uint32_t available, float value) {
    FeatureData r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.Available = available;
    r.Value = value;
    return FeatureObj(&r);
}

TEST(FeatureObjTest, WireForms) {
    struct Case {
        const char* name;
        int size;
        int written;
    };
    const Case cases[] = {{"Fpga Id", 20, 16}, {"Minimum Frequency", 30, 26}, {"", 13, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeatureObj f = feature(c.name, 1, 3.0f);
        EXPECT_EQ(c.size, f.serializedSize());
        std::vector<uint8_t> b(64, 0xAA);
        EXPECT_EQ(0, f.serialize(b.data(), c.size - 1));
        EXPECT_EQ(c.written, f.serialize(b.data(), c.size));
    }
    FeatureObj f = feature("Fpga Id", 1, 3.0f);
    uint8_t b[16];
    ASSERT_EQ(16, f.serialize(b, 20 > 16 ? 20 : 16));
    EXPECT_EQ("46 70 67 61 20 49 64 00 00 00 00 01 40 40 00 00", hexOf(b, 16));
}

TEST(FeatureObjTest, Reading) {
    const std::vector<uint8_t> fpga = bytesOf("46 70 67 61 20 49 64 00 00 00 00 01 40 40 00 00");
    FeatureObj f;
    ASSERT_EQ(16, f.deserialize(fpga.data(), 16));
    EXPECT_STREQ("Fpga Id", f.data_.Name);
    EXPECT_EQ(1u, f.data_.Available);
    EXPECT_EQ(3.0f, f.data_.Value);
    EXPECT_TRUE(f.isValid());
    EXPECT_TRUE(f.equals(feature("Fpga Id", 1, 3.0f)));
    EXPECT_FALSE(f.equals(feature("Fpga Id", 0, 3.0f)));
    EXPECT_FALSE(f.equals(feature("Fpga", 1, 3.0f)));

    // The empty name is 9 bytes on the wire but 13 are needed to read it.
    std::vector<uint8_t> empty = bytesOf("00 00 00 00 01 40 40 00 00");
    EXPECT_EQ(0, f.deserialize(empty.data(), 9));
    EXPECT_FALSE(f.isValid());  // cleared by the failed read
    empty.resize(13, 0);
    EXPECT_EQ(9, f.deserialize(empty.data(), 13));
    EXPECT_EQ(1u, f.data_.Available);

    struct Case {
        const char* what;
        std::string hex;
    };
    const Case refused[] = {
        {"numbers cut short", "41 42 43 44 45 46 00 00 00 00 01 40 40"},
        {"name without a terminator", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> b = bytesOf(c.hex);
        FeatureObj g = feature("x", 1, 1.0f);
        EXPECT_EQ(0, g.deserialize(b.data(), static_cast<int>(b.size())));
        EXPECT_FALSE(g.isValid());
    }
    EXPECT_EQ(0, f.deserialize(nullptr, 16));
}

TEST(FeatureObjTest, LongNameIsCutAtTheField) {
    std::vector<uint8_t> b(60, 'n');
    b.push_back(0);
    const std::vector<uint8_t> tail = bytesOf("00 00 00 01 41 20 00 00");
    b.insert(b.end(), tail.begin(), tail.end());
    FeatureObj f;
    EXPECT_EQ(69, f.deserialize(b.data(), static_cast<int>(b.size())));
    EXPECT_EQ(std::string(47, 'n'), f.data_.Name);
    EXPECT_EQ(10.0f, f.data_.Value);

    // A record without a terminator serialises its name cut to the field.
    FeatureData r;
    std::memset(&r, 'm', sizeof r.Name);
    r.Available = 0;
    r.Value = 0;
    FeatureObj g(&r);
    std::vector<uint8_t> out(100);
    EXPECT_EQ(47 + 9, g.serialize(out.data(), 100));
    FeatureObj copy;
    copy.assign(g);
    EXPECT_TRUE(copy.equals(g));
}

}  // namespace
