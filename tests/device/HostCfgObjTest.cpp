// Host configuration object: the variable-length wire form with its texts,
// payloads that end inside a field, text limits, equality and properties.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "device/HostCfgObj.h"
#include "platform/Properties.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

// In order: level, debug output, IP address, port 2742 = 10050, texts A and B, then the clock as
// eight 16-bit numbers, high byte first. The sizes add up to 1 + 7 + 9 + 2 + 2 + 3 + 16 = 40.
const char* kExampleHex =
    "02 73 74 64 6F 75 74 00 31 30 2E 30 2E 30 2E 35 00 27 42 78 00 79 7A 00 "
    "07 E5 00 01 00 02 00 03 00 04 00 05 00 06 00 07";

HostCfgObj example() {
    HostCfgObj o;
    o.setDebugLevel(2);
    o.setDebugOutput("stdout");
    o.setIPAddress("10.0.0.5");
    o.setPort(10050);
    o.setTextA("x");
    o.setTextB("yz");
    VCT_datetime t{2021, 1, 2, 3, 4, 5, 6, 7};
    o.setClock(&t);
    return o;
}

// The buffer is larger than the 254 characters a text can hold, so a cut seen through this helper
// comes from the object. The result becomes a std::string before the local buffer goes away.
std::string text(char* (HostCfgObj::*get)(char*, int), HostCfgObj& o) {
    char buf[300];
    return (o.*get)(buf, sizeof buf);
}

TEST(HostCfgObjTest, ExampleWireFormAndRoundTrip) {
    HostCfgObj o = example();
    EXPECT_EQ(40, o.serializedSize());
    std::vector<uint8_t> b(64, 0xAA);
    EXPECT_EQ(0, o.serialize(b.data(), 39));
    ASSERT_EQ(40, o.serialize(b.data(), 64));
    EXPECT_EQ(kExampleHex, hexOf(b.data(), 40));

    HostCfgObj p;
    ASSERT_EQ(40, p.deserialize(b.data(), 64));
    EXPECT_EQ(2, p.getDebugLevel());
    EXPECT_EQ("10.0.0.5", text(&HostCfgObj::getIPAddress, p));
    EXPECT_EQ("x", text(&HostCfgObj::getTextA, p));
    EXPECT_EQ("yz", text(&HostCfgObj::getTextB, p));
    EXPECT_EQ(10050, p.getPort());
    VCT_datetime t{};
    p.getClock(&t);
    EXPECT_EQ(2021, t.year);
    EXPECT_EQ(7, t.microsecond);
}

TEST(HostCfgObjTest, DefaultsAndSize) {
    HostCfgObj o;
    // 1 level + 7 for "stdout" and its NUL + 1 for the empty address + 2 port + 2 for the empty
    // texts + 16 clock = 29.
    EXPECT_EQ(29, o.serializedSize());
    EXPECT_EQ(1, o.getDebugLevel());
    EXPECT_EQ("stdout", text(&HostCfgObj::getDebugOutput, o));
    EXPECT_EQ(10050, o.getPort());
    EXPECT_TRUE(o.isValid());

    // setDefaults leaves texts A and B and the clock alone.
    HostCfgObj e = example();
    e.setDebugOutput("file.log");
    e.setDefaults();
    EXPECT_EQ("stdout", text(&HostCfgObj::getDebugOutput, e));
    EXPECT_EQ("", text(&HostCfgObj::getIPAddress, e));
    EXPECT_EQ("yz", text(&HostCfgObj::getTextB, e));
    VCT_datetime t{};
    e.getClock(&t);
    EXPECT_EQ(2021, t.year);
}

TEST(HostCfgObjTest, PayloadEndingInsideAFieldIsRefused) {
    const std::vector<uint8_t> full = bytesOf(kExampleHex);
    for (int len = 0; len < 40; ++len) {
        SCOPED_TRACE(len);
        HostCfgObj o = example();
        o.setPort(1);
        // Copy into a buffer of exactly len bytes so a read past it is caught.
        std::vector<uint8_t> b(full.begin(), full.begin() + len);
        EXPECT_EQ(0, o.deserialize(len ? b.data() : nullptr, len));
        EXPECT_EQ("", text(&HostCfgObj::getDebugOutput, o));
        EXPECT_EQ("", text(&HostCfgObj::getIPAddress, o));
        EXPECT_EQ("", text(&HostCfgObj::getTextA, o));
        EXPECT_EQ("", text(&HostCfgObj::getTextB, o));
        EXPECT_EQ(1, o.getPort());  // nothing else taken from a refused payload
    }
    // A text without its terminator anywhere in the payload.
    std::vector<uint8_t> b(40, 'A');
    b[0] = 1;
    HostCfgObj o;
    EXPECT_EQ(0, o.deserialize(b.data(), 40));
}

TEST(HostCfgObjTest, OverLongTextsAreCutAtTheField) {
    // A 300-character debug output on the wire: stored as 254 characters,
    // and the fields after it are still read in step.
    std::vector<uint8_t> b;
    b.push_back(3);
    b.insert(b.end(), 300, 'd');
    b.push_back(0);
    for (const char* s : {"1.2.3.4"}) b.insert(b.end(), s, s + 8);
    b.push_back(0x12);
    b.push_back(0x34);
    b.push_back(0);
    b.push_back('b');
    b.push_back(0);
    const std::vector<uint8_t> clock = bytesOf("07 E6 00 0C 00 1F 00 17 00 3B 00 3B 03 E7 03 E7");
    b.insert(b.end(), clock.begin(), clock.end());
    HostCfgObj o;
    ASSERT_EQ(static_cast<int>(b.size()), o.deserialize(b.data(), static_cast<int>(b.size())));
    EXPECT_EQ(std::string(254, 'd'), text(&HostCfgObj::getDebugOutput, o));
    EXPECT_EQ("1.2.3.4", text(&HostCfgObj::getIPAddress, o));
    EXPECT_EQ(0x1234, o.getPort());
    EXPECT_EQ("b", text(&HostCfgObj::getTextB, o));
    VCT_datetime t{};
    o.getClock(&t);
    EXPECT_EQ(999, t.microsecond);
    EXPECT_EQ(254 + 7 + 0 + 1 + 4 + 19, o.serializedSize());  // texts, their NULs, level, port, clock
}

TEST(HostCfgObjTest, TextSettersAndGetters) {
    HostCfgObj o;
    const std::string longText(400, 'q');
    o.setTextA(longText.c_str());
    EXPECT_EQ(std::string(254, 'q'), text(&HostCfgObj::getTextA, o));
    o.setTextA(nullptr);  // ignored
    EXPECT_EQ(254u, text(&HostCfgObj::getTextA, o).size());

    char small[4] = {'z', 'z', 'z', 'z'};
    // The getter returns the caller's buffer and keeps its last byte for the NUL, so four bytes
    // hold three characters. A one-byte buffer gets the NUL alone.
    EXPECT_EQ(small, o.getDebugOutput(small, 4));
    EXPECT_STREQ("std", small);
    EXPECT_EQ(nullptr, o.getDebugOutput(nullptr, 4));
    char one[1] = {'z'};
    o.getIPAddress(one, 1);
    EXPECT_EQ('\0', one[0]);

    HostCfgData r{};
    std::memset(r.DbgFile, 'w', sizeof r.DbgFile);  // no terminator in the record
    HostCfgObj p(&r);
    // The text has to stop at 254 characters instead of running on into the next member of the
    // record.
    EXPECT_EQ(std::string(254, 'w'), text(&HostCfgObj::getDebugOutput, p));
}

TEST(HostCfgObjTest, EqualityLooksAtLevelAndDebugOutputOnly) {
    HostCfgObj a = example();
    HostCfgObj b = example();
    b.setIPAddress("192.168.1.1");
    b.setPort(1);
    b.setTextA("other");
    EXPECT_TRUE(a.equals(b));
    b.setDebugOutput("stderr");
    EXPECT_FALSE(a.equals(b));
    b.copyFrom(a);
    // The address is checked separately because equals ignores it and could not show whether
    // copyFrom took it over.
    EXPECT_EQ("10.0.0.5", text(&HostCfgObj::getIPAddress, b));
    b.setDebugLevel(9);
    EXPECT_FALSE(a.equals(b));
}

TEST(HostCfgObjTest, Properties) {
    HostCfgObj a = example();
    Properties p;
    a.saveProperties(p);
    EXPECT_STREQ("2", p.getProperty("Dbg.Level", "").c_str());
    EXPECT_STREQ("stdout", p.getProperty("Dbg.File", "").c_str());
    EXPECT_STREQ("10.0.0.5", p.getProperty("TCPIP.IP", "").c_str());
    EXPECT_STREQ("10050", p.getProperty("TCPIP.Port", "").c_str());
    // Texts A and B and the clock are not saved.
    EXPECT_EQ(4, p.getCount());

    HostCfgObj b;
    p.setProperty("TCPIP.Port", "8080", false);
    b.loadProperties(p);
    // The changed port does not disturb equality, while the level must have been loaded: a fresh
    // object has 1 and the saved one 2.
    EXPECT_TRUE(b.equals(a));
    EXPECT_EQ("10.0.0.5", text(&HostCfgObj::getIPAddress, b));
    EXPECT_EQ(8080, b.getPort());

    Properties d;
    a.putDefaultProperties(d);
    EXPECT_EQ(2, d.getCount());
    EXPECT_EQ(nullptr, d.findEntry("Dbg.Level"));
    // The set has no level entry, yet the level goes from 2 back to 1: a missing key means the
    // default, not the value held before.
    b.loadProperties(d);
    EXPECT_EQ(1, b.getDebugLevel());
    EXPECT_EQ("stdout", text(&HostCfgObj::getDebugOutput, b));
    EXPECT_EQ("", text(&HostCfgObj::getIPAddress, b));
    EXPECT_EQ(10050, b.getPort());
}

}  // namespace
