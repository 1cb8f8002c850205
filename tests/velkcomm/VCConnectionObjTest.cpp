/*
 * Pins the fixed 12-byte, big-endian wire form of a connection record and the way the object
 * treats buffers it cannot use. Records enter through the constructor, deserialize or the mutable
 * record(), and are checked as hex text or field by field. serialize and deserialize return the
 * number of bytes handled, so 0 means refusal.
 */
#include "velkcomm/VCConnectionObj.h"

#include <gtest/gtest.h>

#include "velkcomm/VCTestUtil.h"

namespace {

TEST(VCConnectionObjTest, DefaultsSerialiseToTwelveBytes) {
    VCConnectionObj obj;
    uint8_t buf[12];
    ASSERT_EQ(12, obj.serialize(buf, sizeof buf));
    // The non-zero defaults sit at the end: 27 10 is a heartbeat period of 10000 and 03 is the
    // miss limit.
    EXPECT_EQ("00 00 00 00 00 00 00 00 00 27 10 03", hexOf(buf, 12));
    EXPECT_EQ(12, obj.serializedSize());
    EXPECT_TRUE(obj.isValid());
}

TEST(VCConnectionObjTest, LibraryRecordSerialises) {
    VCT_conn conn = {};
    conn.connParam1 = 26000;
    conn.connParam2 = 1000;
    VCConnectionObj obj(conn);
    uint8_t buf[12];
    ASSERT_EQ(12, obj.serialize(buf, sizeof buf));
    // 26000 is 0x6590 and 1000 is 0x03E8. Period and miss limit stay 0, so a record passed in is
    // not topped up with defaults.
    EXPECT_EQ("65 90 03 E8 00 00 00 00 00 00 00 00", hexOf(buf, 12));
}

TEST(VCConnectionObjTest, EveryFieldHasItsOwnPosition) {
    const std::vector<uint8_t> wire = bytesOf("01 02 03 04 05 06 07 08 09 0A 0B 0C");
    VCConnectionObj obj;
    ASSERT_EQ(12, obj.deserialize(wire.data(), 12));
    const VCT_conn& c = obj.record();
    EXPECT_EQ(0x0102, c.connParam1);
    EXPECT_EQ(0x0304, c.connParam2);
    EXPECT_EQ(0x05, c.heartbeatEnable);
    EXPECT_EQ(0x06, c.connParam4);
    EXPECT_EQ(0x0708, c.connParam5);
    EXPECT_EQ(0x09, c.heartbeatSend);
    EXPECT_EQ(0x0A0B, c.heartbeatPeriodMs);
    EXPECT_EQ(0x0C, c.heartbeatMissLimit);

    uint8_t out[12];
    ASSERT_EQ(12, obj.serialize(out, sizeof out));
    EXPECT_EQ(hexOf(wire), hexOf(out, 12));
}

TEST(VCConnectionObjTest, ShortOrMissingBuffers) {
    VCConnectionObj obj;
    // A non-default value tells the two refusals apart: null input must keep the 7, while short
    // input must reset it.
    obj.record().connParam1 = 7;
    uint8_t buf[12] = {};
    EXPECT_EQ(0, obj.serialize(buf, 11));
    EXPECT_EQ(0, obj.serialize(nullptr, 12));

    EXPECT_EQ(0, obj.deserialize(nullptr, 12));
    EXPECT_EQ(7, obj.record().connParam1) << "a null buffer changes nothing";

    const std::vector<uint8_t> shortWire = bytesOf("FF FF FF FF FF FF FF FF FF FF FF");
    EXPECT_EQ(0, obj.deserialize(shortWire.data(), 11));
    VCConnectionObj defaults;
    EXPECT_TRUE(obj.equals(defaults)) << "a short buffer leaves the defaults";
}

TEST(VCConnectionObjTest, AssignAndEquals) {
    VCT_conn conn = {};
    conn.connParam5 = 9;
    conn.heartbeatMissLimit = 4;
    VCConnectionObj a(conn);
    VCConnectionObj b;
    EXPECT_FALSE(a.equals(b));
    b.assign(a);
    EXPECT_TRUE(a.equals(b));
    EXPECT_TRUE(a.equals(a));
    a.assign(a);
    EXPECT_EQ(9, a.record().connParam5);
    b.record().heartbeatSend = 1;
    EXPECT_FALSE(a.equals(b));
}

}  // namespace
