// Attenuation object: its 4-byte wire form, the clamp to 30 on every way in,
// validity and the property keys.
#include <gtest/gtest.h>

#include <vector>

#include "HexBytes.h"
#include "device/AttnCfgObj.h"
#include "platform/Properties.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

std::string wire(AttnCfgObj& o) {
    uint8_t b[4];
    EXPECT_EQ(4, o.serialize(b, 4));
    return hexOf(b, 4);
}

TEST(AttnCfgObjTest, DefaultWireForm) {
    AttnCfgObj o;
    EXPECT_EQ("01 0C 0C 0A", wire(o));
    EXPECT_EQ(4, o.serializedSize());
    EXPECT_TRUE(o.isValid());
    uint8_t b[3] = {0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, o.serialize(b, 3));
    EXPECT_EQ("AA AA AA", hexOf(b, 3));
    EXPECT_EQ(0, o.serialize(nullptr, 4));
}

TEST(AttnCfgObjTest, DeserializeMasksAndClamps) {
    struct Case {
        const char* in;
        const char* stored;
        bool valid;
    };
    const Case cases[] = {
        {"03 FF 1F 05", "01 1E 1E 05", false},  // auto bit 0 only, 255 and 31 -> 30
        {"00 1D 00 64", "00 1D 00 64", true},   // 29 is the largest valid setting
        {"02 1E 06 01", "00 1E 06 01", false},  // a stored 30 stays but is not valid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        AttnCfgObj o;
        const std::vector<uint8_t> in = bytesOf(c.in);
        EXPECT_EQ(4, o.deserialize(in.data(), 4));
        EXPECT_EQ(c.stored, wire(o));
        EXPECT_EQ(c.valid, o.isValid());
    }
    AttnCfgObj o;
    const std::vector<uint8_t> in = bytesOf("00 00 00 00");
    EXPECT_EQ(0, o.deserialize(in.data(), 3));
    EXPECT_EQ(0, o.deserialize(nullptr, 4));
    EXPECT_EQ("01 0C 0C 0A", wire(o));
}

TEST(AttnCfgObjTest, SettersClampAndRecordsCopy) {
    AttnCfgObj o;
    o.setVoltageAtten(45);
    o.setCurrentAtten(18);
    o.setAuto(false);
    o.setResetDelay(40);
    EXPECT_EQ(30, o.getVoltageAtten());
    EXPECT_EQ(18, o.getCurrentAtten());
    EXPECT_FALSE(o.isAuto());
    EXPECT_EQ("00 1E 12 28", wire(o));

    KVT_attn r{};
    o.getRecord(&r);
    EXPECT_EQ(30, r.Voltage);
    // Unlike the wire path, the flag 7 is not masked to bit 0: it reads as auto and goes out again
    // as 07.
    KVT_attn in{7, 6, 6, 10};  // a record is taken as it is
    AttnCfgObj p(&in);
    EXPECT_TRUE(p.isAuto());
    EXPECT_EQ("07 06 06 0A", wire(p));

    AttnCfgObj q;
    EXPECT_FALSE(q.equals(p));
    q.assign(p);
    EXPECT_TRUE(q.equals(p));
    AttnCfgObj copy(o);
    EXPECT_TRUE(copy.equals(o));
}

TEST(AttnCfgObjTest, Properties) {
    AttnCfgObj a;
    a.setAuto(false);
    a.setVoltageAtten(24);
    a.setCurrentAtten(6);
    a.setResetDelay(100);
    Properties p;
    a.saveProperties(p);
    EXPECT_STREQ("false", p.getProperty("Attn.IsAuto", "").c_str());
    EXPECT_STREQ("24", p.getProperty("Attn.Voltage", "").c_str());
    EXPECT_STREQ("6", p.getProperty("Attn.Current", "").c_str());
    EXPECT_STREQ("100", p.getProperty("Attn.ResetDelay", "").c_str());
    // All four defaults of b differ from the values in a, so equality proves that each key was
    // loaded.
    AttnCfgObj b;
    b.loadProperties(p);
    EXPECT_TRUE(b.equals(a));

    Properties q;
    q.putProperty("Attn.Voltage", "45");
    q.putProperty("Attn.Current", "-3");
    q.putProperty("Attn.IsAuto", "TRUE");
    AttnCfgObj c;
    c.loadProperties(q);
    EXPECT_EQ("00 1E 00 0A", wire(c));  // flag only for "true"; reset delay from its default

    Properties d;
    // The defaults do not depend on the object they are asked from: a holds false, 24, 6 and 100
    // here.
    a.putDefaultProperties(d);
    EXPECT_EQ(4, d.getCount());
    c.loadProperties(d);
    EXPECT_EQ("01 0C 0C 0A", wire(c));
}

}  // namespace
