// Reading the instrument's identity and presenting the client's.
#include "velkcomm/VCCIdentityClass.h"

#include <cstring>

#include "velkcomm/VCWire.h"
#include "platform/TextCopy.h"

namespace {

// Builds and decodes the requests that read and write an identity record, held locally in id_. The
// attribute ID selects a field and its encoding: a number of one, two or four bytes, a pair of
// 16-bit numbers, or a string. Writes put the value into the payload before buildCommand is called
// with its width. Decoded values are kept in id_ and also given to the caller. Attributes exist at
// the instance level only, and methods are refused.
constexpr int kPairSize = 4;  // two 16-bit numbers
// One place is kept back for the terminating NUL.
constexpr int kMaxNameChars = VCIdentityObj::kNameCapacity - 1;

// A plain range test, which works because the attribute IDs run from 1 to 7 without gaps.
bool isKnown(uint8_t a) {
    return a >= VCCIdentityClass::kAttrWord1 && a <= VCCIdentityClass::kAttrKind;
}

// Two host-order 16-bit numbers from the caller, written as two big-endian numbers.
void putPair(uint8_t* p, uint16_t* field, const void* value) {
    // The pair is stored in the record first and encoded from there. Values 0x0102 and 0x0304 give
    // the bytes 01 02 03 04. Callers must have checked that value and p both hold four bytes.
    std::memcpy(field, value, kPairSize);
    putBE16(p, field[0]);
    putBE16(p + 2, field[1]);
}

}  // namespace

VCCIdentityClass::VCCIdentityClass() : VCCClass(kClassId, nullptr) {
    // Set in the body because id_ does not exist yet while the base is constructed.
    p_object_ = &id_;
}

VCCIdentityClass::VCCIdentityClass(uint8_t instance) : VCCClass(kClassId, nullptr, instance) {
    p_object_ = &id_;
}

int VCCIdentityClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    if (!isKnown(attrId) || !instanceLevel) return e_vcerrUnknownAttribute;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, true);
}

int VCCIdentityClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                        bool instanceLevel) {
    if (!isKnown(attrId) || !instanceLevel) return e_vcerrUnknownAttribute;
    VCT_identity& r = id_.record();
    int status = e_vcerrSuccess;
    int width = 0;
    switch (attrId) {
        case kAttrWord1:
            status = putU16(cmd, &r.identityWord1, value, valueLen);
            width = 2;
            break;
        case kAttrWord2:
            status = putU16(cmd, &r.identityWord2, value, valueLen);
            width = 2;
            break;
        case kAttrName: {
            // A negative length has to be refused here, since it is cast to size_t below and would
            // become a huge count.
            if (value == nullptr || valueLen < 0) return e_vcerrInvalidLength;
            // Longer text is cut to fit the record, not refused.
            const int maxChars = valueLen < kMaxNameChars ? valueLen : kMaxNameChars;
            const char* text = static_cast<const char*>(value);
            // Clearing the whole field first keeps the tail of a longer earlier name from staying
            // behind a shorter one.
            std::memset(r.name, 0, sizeof r.name);
            copyText(r.name, sizeof r.name, text, static_cast<size_t>(maxChars));
            width = putString(cmd.payload(), cmd.payloadCapacity(), r.name);
            // The string's width is known only after encoding, and 0 is the sign that it failed.
            if (width == 0) return e_vcerrInvalidLength;
            break;
        }
        case kAttrRevision:
            // Short input gives e_vcerrNoRoom here, while the same test for kAttrPair gives
            // e_vcerrInvalidLength.
            if (value == nullptr || valueLen < kPairSize || cmd.payloadCapacity() < kPairSize) return e_vcerrNoRoom;
            putPair(cmd.payload(), r.revision, value);
            width = kPairSize;
            break;
        case kAttrRevisionCode:
            status = putU32(cmd, &r.revisionCode, value, valueLen);
            width = 4;
            break;
        case kAttrPair:
            if (value == nullptr || valueLen < kPairSize || cmd.payloadCapacity() < kPairSize)
                return e_vcerrInvalidLength;
            putPair(cmd.payload(), r.identityPair, value);
            width = kPairSize;
            break;
        case kAttrKind:
            status = putU8(cmd, &r.identityKind, value, valueLen);
            width = 1;
            break;
        default:
            return e_vcerrUnknownAttribute;
    }
    if (status != e_vcerrSuccess) return status;
    return buildCommand(cmd, kSvcSetAttribute, attrId, width, true);
}

int VCCIdentityClass::buildInvokeMethod(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int VCCIdentityClass::buildReset(VCPacket& cmd, bool instanceLevel) {
    // Done at build time, whatever the reply turns out to be; a class-level reset keeps the
    // record.
    if (instanceLevel) id_.setDefaults();
    return buildCommand(cmd, kSvcReset, 0, 0, instanceLevel);
}

int VCCIdentityClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    // Instrument and client identities are separate instances of this class, so a reply for one
    // must not overwrite the record held for the other.
    if (reply.instance() != instance_) return e_vcerrUnknownInstance;
    VCT_identity& r = id_.record();
    switch (attrId) {
        case kAttrWord1:
            return getU16(reply, &r.identityWord1, out, outLen);
        case kAttrWord2:
            return getU16(reply, &r.identityWord2, out, outLen);
        case kAttrName: {
            // Decoding into a local buffer first leaves the stored name intact when the string
            // cannot be read.
            char name[VCIdentityObj::kNameCapacity];
            if (getString(reply.payload(), reply.payloadLength(), name, sizeof name) == 0) return e_vcerrNoRoom;
            std::memset(r.name, 0, sizeof r.name);
            std::memcpy(r.name, name, sizeof name);
            if (out != nullptr && outLen > 0) {
                // The caller's buffer always ends in a NUL.
                copyText(static_cast<char*>(out), static_cast<size_t>(outLen), r.name);
            }
            return e_vcerrSuccess;
        }
        case kAttrRevision:
        case kAttrPair: {
            // outLen is tested even when out is null, so a caller who only wants the record
            // updated must still pass at least 4.
            if (outLen < kPairSize || reply.payloadLength() < kPairSize) return e_vcerrNoRoom;
            uint16_t* field = attrId == kAttrRevision ? r.revision : r.identityPair;
            field[0] = getBE16(reply.payload());
            field[1] = getBE16(reply.payload() + 2);
            // The caller receives the pair in host order, as converted above, not the bytes of the
            // reply.
            if (out != nullptr) std::memcpy(out, field, kPairSize);
            return e_vcerrSuccess;
        }
        case kAttrRevisionCode:
            return getU32(reply, &r.revisionCode, out, outLen);
        case kAttrKind:
            return getU8(reply, &r.identityKind, out, outLen);
        default:
            // Unknown IDs are caught here, as isKnown is not called on this path.
            return e_vcerrUnknownAttribute;
    }
}

int VCCIdentityClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    // The record is not touched: a write already put the new value there if it went through
    // putPair or the name copy.
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCIdentityClass::decodeInvokeMethod(const VCPacket&, uint8_t, void*, int) {
    return e_vcerrUnknownMsgId;
}
