// Identity of one end of a connection (identity class, attributes 1-7): two
// identity words, a name, a revision (major, minor), a revision code (the
// build number), a pair of words and a kind. Instance 1 of the identity class
// is the instrument, instance 2 the client.
#pragma once

#include <cstdint>

#include "velkcomm/VCObject.h"

typedef struct VCT_identity {
    uint16_t identityWord1;    // attribute 1
    uint16_t identityWord2;    // attribute 2
    char name[256];            // attribute 3: at most 255 characters and a NUL
    uint16_t revision[2];      // attribute 4: major, minor
    uint32_t revisionCode;     // attribute 5
    uint16_t identityPair[2];  // attribute 6
    uint8_t identityKind;      // attribute 7
    uint8_t reserved[255];     // never sent
} VCT_identity;

static_assert(sizeof(VCT_identity) == 528, "the identity record is 528 bytes");

class VCIdentityObj : public VCObject {
public:
    static constexpr int kNameCapacity = 256;
    // The fixed fields: two words, revision, code, pair, kind (17 bytes).
    static constexpr int kFixedWireSize = 17;
    // Default identity the library presents in the handshake: the revision
    // the exports report (KVT2_LIBRARY_MAJOR, _MINOR, _BUILD of the public
    // header; the exports check that the two agree).
    static constexpr const char* kLibraryName = "VelkKVT2API";
    static constexpr uint16_t kLibraryMajor = 3;
    static constexpr uint16_t kLibraryMinor = 6;
    static constexpr uint32_t kLibraryBuild = 20210420;
    static constexpr uint8_t kLibraryKind = 2;

    VCIdentityObj();
    explicit VCIdentityObj(const VCT_identity& record);
    ~VCIdentityObj() override = default;

    // name + NUL + 17 bytes.
    int serialize(uint8_t* buf, int capacity) override;
    // Refuses (0, defaults left) a buffer that ends before the name's NUL or
    // inside the 13 bytes after it.
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;
    // Zeroes all 528 bytes.
    void setDefaults() override;
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;
    bool equals(const VCObject& other) override;

    // Fills the record with the identity the library presents:
    // 1, 1, kLibraryName, kLibraryMajor.kLibraryMinor, kLibraryBuild, (0, 1),
    // kLibraryKind.
    static void libraryIdentity(VCT_identity& out);

    // Copies at most 255 characters of a text (null counts as empty).
    void setName(const char* name);
    const char* name() const { return id_.name; }

    void setRecord(const VCT_identity& record);
    void getRecord(VCT_identity& record) const { record = id_; }
    VCT_identity& record() { return id_; }
    const VCT_identity& record() const { return id_; }

private:
    VCT_identity id_;
};
