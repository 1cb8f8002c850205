// Averaging object: the 20-byte wire form, equality without the reserved
// words, and the property keys.
#include <gtest/gtest.h>

#include <vector>

#include "HexBytes.h"
#include "device/AvgExObj.h"
#include "platform/Properties.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

std::string wire(AvgExObj& o) {
    uint8_t b[20];
    EXPECT_EQ(20, o.serialize(b, 20));
    return hexOf(b, 20);
}

TEST(AvgExObjTest, WireForms) {
    AvgExObj o;
    EXPECT_EQ("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", wire(o));
    o.setEnabled(true);
    o.setMode(1);
    o.setWinSize(-2);
    EXPECT_EQ("00 00 00 01 00 00 00 01 FF FF FF FE 00 00 00 00 00 00 00 00", wire(o));
    uint8_t small[19];
    EXPECT_EQ(0, o.serialize(small, 19));

    const std::vector<uint8_t> in = bytesOf("00 00 00 01 00 00 00 02 00 00 00 0F 00 00 00 07 00 00 00 08");
    AvgExObj p;
    EXPECT_EQ(0, p.deserialize(in.data(), 12));
    EXPECT_EQ(0, p.deserialize(nullptr, 20));
    EXPECT_FALSE(p.isEnabled());
    EXPECT_EQ(20, p.deserialize(in.data(), 20));
    EXPECT_TRUE(p.isEnabled());
    EXPECT_EQ(2, p.getMode());
    EXPECT_EQ(15, p.getWinSize());
    EXPECT_EQ(hexOf(in), wire(p));  // reserved words travel unchanged
}

TEST(AvgExObjTest, EqualityIgnoresReservedWords) {
    KVT_avg r1{1, 1, 8, 5, 6};
    KVT_avg r2{1, 1, 8, 0, 0};
    AvgExObj a(&r1), b(&r2);
    EXPECT_TRUE(a.equals(b));
    b.setWinSize(9);
    EXPECT_FALSE(a.equals(b));
    b.assign(a);
    EXPECT_TRUE(a.equals(b));
    KVT_avg out{};
    b.getRecord(&out);
    // Although equality skips the reserved words, assign copies them: b started with 0 and now
    // holds the 5 from a.
    EXPECT_EQ(5u, out.Reserved1);
    EXPECT_TRUE(a.isValid());
}

TEST(AvgExObjTest, Properties) {
    AvgExObj a;
    a.setEnabled(true);
    a.setMode(3);
    a.setWinSize(12);
    Properties p;
    a.saveProperties(p);
    EXPECT_STREQ("true", p.getProperty("AvgEx.IsEnabled", "").c_str());
    EXPECT_STREQ("3", p.getProperty("AvgEx.Mode", "").c_str());
    EXPECT_STREQ("12", p.getProperty("AvgEx.WinSize", "").c_str());
    AvgExObj b;
    b.loadProperties(p);
    EXPECT_TRUE(b.equals(a));

    // b is enabled at this point, so the false below shows that "1" does not count as true and
    // that loading overwrites the old flag.
    p.setProperty("AvgEx.IsEnabled", "1", false);
    b.loadProperties(p);
    EXPECT_FALSE(b.isEnabled());

    Properties d;
    a.putDefaultProperties(d);
    EXPECT_EQ(3, d.getCount());
    // b still holds mode 3 and window size 12, so it equals a new object only if the default keys
    // replace both.
    b.loadProperties(d);
    EXPECT_TRUE(b.equals(AvgExObj()));
}

}  // namespace
