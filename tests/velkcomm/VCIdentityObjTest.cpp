/*
 * Checks the variable-length wire form of an identity record, whose NUL-terminated name sits
 * between fixed fields. Most tests start from the library's own identity, either as a record or as
 * its 29 wire bytes, then cut, stretch or alter it. Refused input yields 0, and a truncated one
 * also puts the object back to its defaults. The remaining tests cover validity, termination of
 * the stored name and comparison.
 */
#include "velkcomm/VCIdentityObj.h"

#include <gtest/gtest.h>

#include <string>

#include "velkcomm/VCTestUtil.h"

namespace {

// Two 16-bit words, the name with its NUL (12 bytes), two 16-bit revision numbers, a 32-bit
// revision code, a 16-bit pair and one kind byte: 4 + 12 + 4 + 4 + 4 + 1 = 29. The code 01 34 62
// F4 is 20210420.
const char* kLibraryWire = "00 01 00 01 56 65 6C 6B 4B 56 54 32 41 50 49 00 00 03 00 06 01 34 62 F4 00 00 00 01 02";

VCIdentityObj libraryIdentity() {
    VCT_identity r;
    VCIdentityObj::libraryIdentity(r);
    return VCIdentityObj(r);
}

TEST(VCIdentityObjTest, LibraryIdentityIs29Bytes) {
    VCIdentityObj id = libraryIdentity();
    EXPECT_EQ(29, id.serializedSize());
    uint8_t buf[64];
    ASSERT_EQ(29, id.serialize(buf, sizeof buf));
    EXPECT_EQ(kLibraryWire, hexOf(buf, 29));
    // One byte less than the 29 needed is refused outright; no partial identity is reported.
    EXPECT_EQ(0, id.serialize(buf, 28));
    EXPECT_EQ(0, id.serialize(nullptr, 64));
    EXPECT_TRUE(id.isValid());
}

TEST(VCIdentityObjTest, DeserialiseRoundTrip) {
    const std::vector<uint8_t> wire = bytesOf(kLibraryWire);
    VCIdentityObj id;
    ASSERT_EQ(29, id.deserialize(wire.data(), static_cast<int>(wire.size())));
    EXPECT_TRUE(id.equals(libraryIdentity()));
    EXPECT_STREQ("VelkKVT2API", id.name());
    EXPECT_EQ(3, id.record().revision[0]);
    EXPECT_EQ(6, id.record().revision[1]);
    EXPECT_EQ(20210420u, id.record().revisionCode);
}

TEST(VCIdentityObjTest, TruncatedIdentitiesAreRefused) {
    const std::vector<uint8_t> wire = bytesOf(kLibraryWire);
    struct Case {
        const char* what;
        int length;
    };
    const Case cases[] = {
        {"below the smallest identity (17 bytes)", 17},
        {"ends inside the name", 10},
        {"ends right after the name's NUL", 16},
        {"one byte short of the kind", 28},
    };
    for (const auto& c : cases) {
        // Starting from a filled identity matters: with a fresh object, the comparison with the
        // defaults below would pass even if nothing were reset.
        VCIdentityObj id = libraryIdentity();
        // Copy into an exactly sized heap block so a read past it is caught.
        std::vector<uint8_t> exact(wire.begin(), wire.begin() + c.length);
        EXPECT_EQ(0, id.deserialize(exact.data(), c.length)) << c.what;
        EXPECT_TRUE(id.equals(VCIdentityObj())) << c.what << ": defaults expected";
    }
}

TEST(VCIdentityObjTest, NameWithoutTerminatorIsRefused) {
    std::vector<uint8_t> wire = bytesOf("00 01 00 01");
    // With 34 bytes in all the input is longer than a complete library identity, so the refusal
    // must come from the missing NUL and not from the length.
    wire.insert(wire.end(), 30, 'n');
    VCIdentityObj id;
    EXPECT_EQ(0, id.deserialize(wire.data(), static_cast<int>(wire.size())));
}

TEST(VCIdentityObjTest, OverlongNameIsCutAndFieldsAfterItStillRead) {
    std::vector<uint8_t> wire = bytesOf("00 02 00 03");
    wire.insert(wire.end(), 300, 'x');
    wire.push_back(0);
    const std::vector<uint8_t> tail = bytesOf("00 01 00 02 00 00 00 05 00 07 00 08 09");
    wire.insert(wire.end(), tail.begin(), tail.end());
    VCIdentityObj id;
    // The result counts wire bytes consumed, not characters kept: 4 + 300 + 1 + 13 = 318, although
    // only 255 characters of the name are stored. Skipping the cut characters up to the NUL is
    // what keeps the later fields aligned.
    ASSERT_EQ(static_cast<int>(wire.size()), id.deserialize(wire.data(), static_cast<int>(wire.size())));
    EXPECT_EQ(std::string(255, 'x'), id.name());
    EXPECT_EQ(5u, id.record().revisionCode);
    EXPECT_EQ(8, id.record().identityPair[1]);
    EXPECT_EQ(9, id.record().identityKind);
}

TEST(VCIdentityObjTest, Validity) {
    struct Case {
        const char* what;
        void (*change)(VCT_identity&);
        bool valid;
    };
    const Case cases[] = {
        {"library identity", [](VCT_identity&) {}, true},
        {"kind 0", [](VCT_identity& r) { r.identityKind = 0; }, false},
        {"word 1 zero", [](VCT_identity& r) { r.identityWord1 = 0; }, false},
        {"word 2 zero", [](VCT_identity& r) { r.identityWord2 = 0; }, false},
        {"empty name", [](VCT_identity& r) { r.name[0] = 0; }, false},
        {"revision zero is fine", [](VCT_identity& r) { r.revision[0] = 0; }, true},
    };
    for (const auto& c : cases) {
        VCT_identity r;
        VCIdentityObj::libraryIdentity(r);
        // Each case alters one thing in a fresh library record, so a wrong verdict points to a
        // single rule.
        c.change(r);
        VCIdentityObj id(r);
        EXPECT_EQ(c.valid, id.isValid()) << c.what;
    }
    EXPECT_FALSE(VCIdentityObj().isValid());
}

TEST(VCIdentityObjTest, RecordFromOutsideIsTerminatedAndNameComparedAsText) {
    VCT_identity r;
    VCIdentityObj::libraryIdentity(r);
    std::memset(r.name, 'q', sizeof r.name);  // no terminator
    VCIdentityObj id(r);
    EXPECT_EQ(255u, std::strlen(id.name()));
    // 255 characters, the NUL and 17 bytes of fixed fields (4 before the name, 13 after it) give
    // 273.
    EXPECT_EQ(255 + 1 + 17, id.serializedSize());

    VCIdentityObj a = libraryIdentity();
    VCIdentityObj b = libraryIdentity();
    b.record().name[20] = 'J';  // behind the NUL: not part of the text
    EXPECT_TRUE(a.equals(b));
    b.setName("Other");
    EXPECT_FALSE(a.equals(b));
}

}  // namespace
