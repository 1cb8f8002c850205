/*
 * Pins the byte layout of the string, date, timestamp and number coders by comparing their output
 * with literal hex, so a layout change shows even if writer and reader still agree with each
 * other. The string, date and timestamp functions return the bytes written or consumed, and 0 is
 * their refusal for null pointers or too little room. Most tests write into a small buffer,
 * compare it as hex and then read it back.
 */
#include "velkcomm/VCWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velkcomm/VCTestUtil.h"

namespace {

// All eight fields differ, so two fields swapped in the coder would change the hex text or the
// record read back.
const VCT_datetime kInstant = {2021, 4, 20, 13, 5, 9, 123, 456};

TEST(VCWireTest, StringSize) {
    // A null text counts as an empty one: both need one byte, the NUL.
    EXPECT_EQ(1, stringSize(nullptr));
    EXPECT_EQ(1, stringSize(""));
    EXPECT_EQ(4, stringSize("abc"));
}

TEST(VCWireTest, PutStringWritesTextAndNulOrNothing) {
    uint8_t buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(1, putString(buf, 8, nullptr));
    EXPECT_EQ("00 EE", hexOf(buf, 2));

    // The fill is renewed because the call above wrote a 00; the refusals below are judged by
    // untouched EE bytes.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(0, putString(buf, 0, nullptr));
    EXPECT_EQ(0, putString(buf, 3, "abc")) << "no room for the NUL";
    EXPECT_EQ(0, putString(nullptr, 8, "abc"));
    EXPECT_EQ("EE EE EE EE", hexOf(buf, 4)) << "refusals write nothing";

    EXPECT_EQ(4, putString(buf, 4, "abc"));
    EXPECT_EQ("61 62 63 00", hexOf(buf, 4));
}

TEST(VCWireTest, GetStringIsBoundedByPayloadAndField) {
    struct Case {
        const char* what;
        std::string wire;  // hex
        int length;        // bytes handed to getString
        int fieldCapacity;
        int expected;
        const char* text;  // field afterwards (when expected > 0)
    };
    // In the cut case a field of 4 keeps "abc" and its NUL, yet 6 comes back (five letters and the
    // NUL), so a caller can still step to the next field, here the 01.
    const Case cases[] = {
        {"plain text", "61 62 63 00", 4, 128, 4, "abc"},
        {"empty text", "00", 1, 128, 1, ""},
        {"text followed by more fields", "61 00 07 E5", 4, 128, 2, "a"},
        {"payload ends inside the text", "61 62 63 00", 3, 128, 0, nullptr},
        {"no NUL at all", "61 62 63 64", 4, 128, 0, nullptr},
        {"longer than the field: cut, wire size reported", "61 62 63 64 65 00 01", 7, 4, 6, "abc"},
        {"field of one byte", "61 62 00", 3, 1, 3, ""},
        {"zero length", "61 00", 0, 128, 0, nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> wire = bytesOf(c.wire);
        // One extra byte behind the field holds 'Z' as a guard; getString is told only the smaller
        // capacity.
        std::vector<char> field(static_cast<size_t>(c.fieldCapacity) + 1, 'Z');
        EXPECT_EQ(c.expected, getString(wire.data(), c.length, field.data(), c.fieldCapacity)) << c.what;
        if (c.expected > 0) {
            EXPECT_STREQ(c.text, field.data()) << c.what;
        }
        EXPECT_EQ('Z', field[static_cast<size_t>(c.fieldCapacity)]) << c.what << ": wrote past field";
    }
}

TEST(VCWireTest, GetStringRefusesNullsAndEmptyField) {
    const uint8_t wire[] = {0x61, 0};
    char field[4];
    EXPECT_EQ(0, getString(nullptr, 2, field, 4));
    EXPECT_EQ(0, getString(wire, 2, nullptr, 4));
    EXPECT_EQ(0, getString(wire, 2, field, 0));
}

TEST(VCWireTest, DateTimeIsEightBigEndianWords) {
    uint8_t buf[16];
    ASSERT_EQ(16, putDateTime(buf, 16, &kInstant));
    EXPECT_EQ("07 E5 00 04 00 14 00 0D 00 05 00 09 00 7B 01 C8", hexOf(buf, 16));

    VCT_datetime back = {};
    ASSERT_EQ(16, getDateTime(buf, 16, &back));
    // This compares raw memory, padding included, so it suits only a record whose bytes are all
    // fields.
    EXPECT_EQ(0, std::memcmp(&kInstant, &back, sizeof back));

    EXPECT_EQ(0, putDateTime(buf, 15, &kInstant));
    EXPECT_EQ(0, putDateTime(nullptr, 16, &kInstant));
    EXPECT_EQ(0, putDateTime(buf, 16, nullptr));
    EXPECT_EQ(0, getDateTime(buf, 15, &back));
    EXPECT_EQ(0, getDateTime(nullptr, 16, &back));
    EXPECT_EQ(0, getDateTime(buf, 16, nullptr));
}

TEST(VCWireTest, TimestampIsThreeBigEndianWords) {
    // The date and time are decimal digits read as one number: 13:05:09 is 130509, or 0x0001FDCD
    // on the wire.
    const VCT_timestamp ts = {20210420, 130509, 123456};
    uint8_t buf[12];
    ASSERT_EQ(12, putTimestamp(buf, 12, &ts));
    EXPECT_EQ("01 34 62 F4 00 01 FD CD 00 01 E2 40", hexOf(buf, 12));

    VCT_timestamp back = {};
    ASSERT_EQ(12, getTimestamp(buf, 12, &back));
    EXPECT_EQ(20210420u, back.date);
    EXPECT_EQ(130509u, back.time);
    EXPECT_EQ(123456u, back.microseconds);

    EXPECT_EQ(0, putTimestamp(buf, 11, &ts));
    EXPECT_EQ(0, getTimestamp(buf, 11, &back));
    EXPECT_EQ(0, putTimestamp(buf, 12, nullptr));
    EXPECT_EQ(0, getTimestamp(nullptr, 12, &back));
}

TEST(VCWireTest, NumbersAndFloatsAreBigEndian) {
    uint8_t buf[4];
    putBE16(buf, 0x0102);
    EXPECT_EQ("01 02", hexOf(buf, 2));
    EXPECT_EQ(0x0102, getBE16(buf));
    putBE32(buf, 20210420);
    EXPECT_EQ("01 34 62 F4", hexOf(buf, 4));
    EXPECT_EQ(20210420u, getBE32(buf));
    putBEFloat(buf, 1.0f);
    EXPECT_EQ("3F 80 00 00", hexOf(buf, 4));
    // -50.5 is -1.578125 times 2 to the 5th: sign 1, exponent 127 + 5 = 132, which gives C2 4A.
    putBEFloat(buf, -50.5f);
    EXPECT_EQ("C2 4A 00 00", hexOf(buf, 4));
    EXPECT_EQ(-50.5f, getBEFloat(buf));
}

}  // namespace
