// Wire form of an identity object and the library's own identity.
#include "velkcomm/VCIdentityObj.h"

#include <cstring>

#include "velkcomm/VCWire.h"
#include "platform/TextCopy.h"

// Keeps one identity record and moves it to and from a wire form whose length depends on the name.
// Two words come first, then the NUL-terminated name, then 13 bytes of fixed fields, so the
// position of everything behind the name must be worked out on both sides. serializedSize gives
// the length that serialize checks before it writes, and deserialize must consume that same
// length. The record's reserved bytes take no part in the wire form or in comparison.
VCIdentityObj::VCIdentityObj() : id_() {
    setDefaults();
}

VCIdentityObj::VCIdentityObj(const VCT_identity& record) : id_() {
    setRecord(record);
}

void VCIdentityObj::setDefaults() {
    std::memset(&id_, 0, sizeof id_);
}

void VCIdentityObj::setRecord(const VCT_identity& record) {
    id_ = record;
    id_.name[kNameCapacity - 1] = '\0';  // a record from outside may lack the terminator
}

void VCIdentityObj::libraryIdentity(VCT_identity& out) {
    // Clearing first also zeroes the reserved bytes and the rest of the name field, which no later
    // line sets.
    std::memset(&out, 0, sizeof out);
    out.identityWord1 = 1;
    out.identityWord2 = 1;
    copyText(out.name, sizeof out.name, kLibraryName);
    out.revision[0] = kLibraryMajor;
    out.revision[1] = kLibraryMinor;
    out.revisionCode = kLibraryBuild;
    out.identityPair[0] = 0;
    out.identityPair[1] = 1;
    out.identityKind = kLibraryKind;
}

void VCIdentityObj::setName(const char* name) {
    // Clears the whole field so that nothing of a longer earlier name stays behind the new
    // terminator.
    std::memset(id_.name, 0, sizeof id_.name);
    copyText(id_.name, sizeof id_.name, name);
}

int VCIdentityObj::serializedSize() {
    // The scan stops at 255 characters even without a NUL. A name of "ABC" needs 3 + 1 + 17 = 21
    // bytes.
    return static_cast<int>(strnlen(id_.name, sizeof id_.name - 1)) + 1 + kFixedWireSize;
}

int VCIdentityObj::serialize(uint8_t* buf, int capacity) {
    const int size = serializedSize();
    // The full size is tested up front, so a buffer that is too small is left unwritten.
    if (buf == nullptr || capacity < size) return 0;
    uint8_t* p = buf;
    putBE16(p, id_.identityWord1);
    putBE16(p + 2, id_.identityWord2);
    p += 4;
    p += putString(p, capacity - 4, id_.name);
    putBE16(p, id_.revision[0]);
    putBE16(p + 2, id_.revision[1]);
    putBE32(p + 4, id_.revisionCode);
    putBE16(p + 8, id_.identityPair[0]);
    putBE16(p + 10, id_.identityPair[1]);
    p[12] = id_.identityKind;
    return size;
}

int VCIdentityObj::deserialize(const uint8_t* buf, int length) {
    if (buf == nullptr) return 0;
    setDefaults();
    // The smallest identity: an empty name.
    if (length < 1 + kFixedWireSize) return 0;
    // Fields are gathered in a local record and reach id_ only after both length checks, so a
    // failed read leaves plain defaults and never a half-filled identity.
    VCT_identity in;
    std::memset(&in, 0, sizeof in);
    in.identityWord1 = getBE16(buf);
    in.identityWord2 = getBE16(buf + 2);
    const int nameBytes = getString(buf + 4, length - 4, in.name, kNameCapacity);
    if (nameBytes == 0) return 0;  // the name does not end inside the payload
    const int rest = 4 + nameBytes;
    // The 13 bytes after the name must be there too.
    if (length - rest < kFixedWireSize - 4) return 0;
    const uint8_t* p = buf + rest;
    in.revision[0] = getBE16(p);
    in.revision[1] = getBE16(p + 2);
    in.revisionCode = getBE32(p + 4);
    in.identityPair[0] = getBE16(p + 8);
    in.identityPair[1] = getBE16(p + 10);
    in.identityKind = p[12];
    id_ = in;
    // For "ABC" the name takes 4 bytes, rest is 8, and 8 + 17 - 4 = 21, the same as
    // serializedSize.
    return rest + kFixedWireSize - 4;
}

bool VCIdentityObj::isValid() {
    // Revision, revision code and pair may be zero. A record fresh from setDefaults is not valid.
    return id_.identityKind != 0 && id_.identityWord1 != 0 && id_.identityWord2 != 0 && id_.name[0] != '\0';
}

VCObject& VCIdentityObj::assign(const VCObject& other) {
    if (&other != this) {
        const auto* o = dynamic_cast<const VCIdentityObj*>(&other);
        if (o != nullptr) id_ = o->id_;
    }
    return *this;
}

bool VCIdentityObj::equals(const VCObject& other) {
    if (&other == this) return true;
    const auto* o = dynamic_cast<const VCIdentityObj*>(&other);
    if (o == nullptr) return false;
    const VCT_identity& a = id_;
    const VCT_identity& b = o->id_;
    // strncmp stops at the NUL, so leftover bytes behind the name do not make two identities
    // differ.
    return a.identityWord1 == b.identityWord1 && a.identityWord2 == b.identityWord2 &&
           std::strncmp(a.name, b.name, sizeof a.name) == 0 && a.revision[0] == b.revision[0] &&
           a.revision[1] == b.revision[1] && a.revisionCode == b.revisionCode &&
           a.identityPair[0] == b.identityPair[0] && a.identityPair[1] == b.identityPair[1] &&
           a.identityKind == b.identityKind;
}
