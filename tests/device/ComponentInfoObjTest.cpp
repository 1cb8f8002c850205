// Component information: the wire form with its entry table, payloads that
// end inside a field or a table, deep copies and equality.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "device/ComponentInfoObj.h"

namespace {

using kvt2test::bytesOf;
using kvt2test::hexOf;

// The texts take 2 + 3 + 4 bytes with their terminators, the three big-endian values 12 and the
// count 1, which puts the table at offset 22. Two entries of five 4-byte floats add 40, for 62 in
// all.
const char* kExampleHex =
    "41 00 42 42 00 43 43 43 00 00 00 00 01 00 00 00 02 00 00 00 03 02 "
    "3F 80 00 00 40 00 00 00 40 40 00 00 40 80 00 00 40 A0 00 00 "
    "40 C0 00 00 40 E0 00 00 41 00 00 00 41 10 00 00 41 20 00 00";

ComponentInfoEntry kEntries[2] = {{{1, 2, 3, 4, 5}}, {{6, 7, 8, 9, 10}}};

ComponentInfoData exampleRecord() {
    ComponentInfoData r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.Text1, "A");
    std::strcpy(r.Text2, "BB");
    std::strcpy(r.Text3, "CCC");
    r.Value1 = 1;
    r.Value2 = 2;
    r.Value3 = 3;
    r.NumEntries = 2;
    r.p_table = kEntries;  // copied by the object
    return r;
}

std::string wire(ComponentInfoObj& o) {
    std::vector<uint8_t> b(600, 0xAA);
    const int n = o.serialize(b.data(), static_cast<int>(b.size()));
    return hexOf(b.data(), n);
}

std::string text(ComponentInfoObj& o, int which) {
    // The buffer is larger than the longest stored text of 127 characters, so a cut seen in a test
    // comes from the object and not from this helper.
    char buf[200];
    o.getText(which, buf, sizeof buf);
    return buf;
}

TEST(ComponentInfoObjTest, DefaultIsSixteenBytes) {
    ComponentInfoObj o;
    // Three lone terminators, 12 bytes of values and a zero count make 16.
    EXPECT_EQ(16, o.serializedSize());
    EXPECT_EQ("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", wire(o));
    uint8_t b[15];
    EXPECT_EQ(0, o.serialize(b, 15));
    EXPECT_TRUE(o.isValid());
}

TEST(ComponentInfoObjTest, ExampleWireFormAndRoundTrip) {
    ComponentInfoData r = exampleRecord();
    ComponentInfoObj o(&r);
    EXPECT_EQ(62, o.serializedSize());
    EXPECT_EQ(kExampleHex, wire(o));

    const std::vector<uint8_t> b = bytesOf(kExampleHex);
    ComponentInfoObj p;
    ASSERT_EQ(62, p.deserialize(b.data(), 62));
    EXPECT_TRUE(p.equals(o));
    EXPECT_EQ("CCC", text(p, 3));
    EXPECT_EQ(2u, p.getValue(2));
    ComponentInfoEntry e;
    ASSERT_TRUE(p.getEntry(1, &e));
    EXPECT_EQ(10.0f, e.v[4]);
    EXPECT_FALSE(p.getEntry(2, &e));
}

TEST(ComponentInfoObjTest, TruncatedPayloads) {
    const std::vector<uint8_t> full = bytesOf(kExampleHex);
    for (int len = 0; len < 62; ++len) {
        SCOPED_TRACE(len);
        std::vector<uint8_t> b(full.begin(), full.begin() + len);
        ComponentInfoObj o;
        const int n = o.deserialize(len ? b.data() : nullptr, len);
        if (len < 22) {
            // Ends inside a text, the values or before the count.
            EXPECT_EQ(0, n);
            EXPECT_EQ(0, o.getNumEntries());
            EXPECT_EQ("", text(o, 1));
        } else {
            // The table does not fit: count kept, no table, table part 00 on the wire.
            EXPECT_EQ(22, n);
            EXPECT_EQ(2, o.getNumEntries());
            EXPECT_FALSE(o.hasTable());
            EXPECT_EQ(hexOf(full.data(), 21) + " 00", wire(o));
        }
    }
}

TEST(ComponentInfoObjTest, CountThreeWithFortyBytesKeepsCountWithoutTable) {
    std::vector<uint8_t> b = bytesOf("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03");
    b.resize(b.size() + 40, 0x3F);
    ComponentInfoObj o;
    EXPECT_EQ(16, o.deserialize(b.data(), static_cast<int>(b.size())));
    EXPECT_EQ(3, o.getNumEntries());
    EXPECT_FALSE(o.hasTable());
    EXPECT_EQ("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", wire(o));
    b.resize(b.size() + 20, 0x3F);  // now 61 bytes from the count on: the table is read
    EXPECT_EQ(76, o.deserialize(b.data(), static_cast<int>(b.size())));
    EXPECT_TRUE(o.hasTable());
}

TEST(ComponentInfoObjTest, OverLongTextIsCutAtTheField) {
    std::vector<uint8_t> b(200, 'x');
    b.push_back(0);
    b.push_back('y');
    b.push_back(0);
    b.push_back(0);
    // The 13 zeros are the three values and an entry count of 0; the single zero before them is
    // the empty third text.
    b.resize(b.size() + 13, 0);
    ComponentInfoObj o;
    // All 217 bytes count as consumed. The cut to 127 affects only what is stored, and reading
    // goes on after the real terminator; otherwise the rest of the x run would end up in text 2.
    EXPECT_EQ(static_cast<int>(b.size()), o.deserialize(b.data(), static_cast<int>(b.size())));
    EXPECT_EQ(std::string(127, 'x'), text(o, 1));
    EXPECT_EQ("y", text(o, 2));

    // A text whose terminator is missing from the payload.
    std::vector<uint8_t> n(40, 'z');
    EXPECT_EQ(0, o.deserialize(n.data(), 40));
}

TEST(ComponentInfoObjTest, DeepCopiesAndEquality) {
    ComponentInfoData r = exampleRecord();
    ComponentInfoObj a(&r);
    ComponentInfoObj b(a);
    ComponentInfoObj c;
    c.assign(a);
    EXPECT_TRUE(b.equals(a));
    EXPECT_TRUE(c.equals(a));

    ComponentInfoData out;
    a.getInfo(&out);
    ASSERT_NE(nullptr, out.p_table);
    EXPECT_NE(kEntries, out.p_table);
    out.p_table[0].v[0] = 99;  // the copy is the caller's own
    // d must be built before freeInfo releases the table it copies from. It is used again after
    // the release, which works only because it owns its entries.
    ComponentInfoObj d(&out);
    ComponentInfoObj::freeInfo(&out);
    EXPECT_EQ(nullptr, out.p_table);
    // Only one float differs, 99 against 1, so equality has to compare the table contents too.
    EXPECT_FALSE(d.equals(a));
    EXPECT_TRUE(b.equals(a));

    struct Case {
        const char* what;
        void (*change)(ComponentInfoData&);
    };
    const Case cases[] = {
        {"text 2", [](ComponentInfoData& x) { x.Text2[0] = 'Q'; }},
        {"value 3", [](ComponentInfoData& x) { x.Value3 = 9; }},
        {"entry count", [](ComponentInfoData& x) { x.NumEntries = 1; }},
    };
    // Each case starts from a fresh example record and changes one field, so a failure points to
    // the comparison of that field.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ComponentInfoData x = exampleRecord();
        k.change(x);
        ComponentInfoObj o(&x);
        EXPECT_FALSE(o.equals(a));
    }
    c.setText(2, "Q");
    c.setValue(3, 9);
    // Numbers outside 1 to 3 are ignored without touching a neighbour, which is why value 1 is
    // checked below.
    c.setText(4, "ignored");
    c.setValue(0, 5);
    EXPECT_EQ("Q", text(c, 2));
    EXPECT_EQ(9u, c.getValue(3));
    EXPECT_EQ(1u, c.getValue(1));
    const std::string longText(300, 'L');
    c.setText(1, longText.c_str());
    EXPECT_EQ(std::string(127, 'L'), text(c, 1));
    // Going back to 16 bytes requires dropping the long text and the table along with the values.
    c.setDefaults();
    EXPECT_EQ(16, c.serializedSize());
    EXPECT_FALSE(c.hasTable());
}

}  // namespace
