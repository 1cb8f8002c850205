// Creating a connection instance and setting its connection object.
#include "velkcomm/VCCConnectionClass.h"

namespace {

// Builds the requests that read, write and reset one connection's settings and decodes the
// replies, with conn_ as the local copy. Two predicates sort attribute IDs by width, and two
// lookups turn an ID into the field of conn_ that the put and get helpers work on. A write fills
// the payload first and then calls buildCommand with the payload length. Attributes can be read
// and written at the instance level only, and methods are refused in both directions.
bool isWordAttr(uint8_t a) {
    return a == VCCConnectionClass::kAttrConnParam1 || a == VCCConnectionClass::kAttrConnParam2 ||
           a == VCCConnectionClass::kAttrConnParam5 || a == VCCConnectionClass::kAttrHeartbeatPeriodMs;
}

// IDs 3, 4, 6 and 8 are one byte wide; 1, 2, 5 and 7 are two. The sets must stay disjoint and
// match the cases of byteField and wordField, or a null field pointer would reach the helpers.
bool isByteAttr(uint8_t a) {
    return a == VCCConnectionClass::kAttrHeartbeatEnable || a == VCCConnectionClass::kAttrConnParam4 ||
           a == VCCConnectionClass::kAttrHeartbeatSend || a == VCCConnectionClass::kAttrHeartbeatMissLimit;
}

}  // namespace

VCCConnectionClass::VCCConnectionClass() : VCCClass(kClassId, nullptr) {
    // The base is constructed before conn_, so it is given null and the pointer is set here, once
    // the member exists.
    p_object_ = &conn_;
}

VCCConnectionClass::VCCConnectionClass(uint8_t instance) : VCCClass(kClassId, nullptr, instance) {
    p_object_ = &conn_;
}

// The object field each attribute lives in; null for an unknown attribute.
static uint16_t* wordField(VCT_conn& c, uint8_t a) {
    switch (a) {
        case VCCConnectionClass::kAttrConnParam1:
            return &c.connParam1;
        case VCCConnectionClass::kAttrConnParam2:
            return &c.connParam2;
        case VCCConnectionClass::kAttrConnParam5:
            return &c.connParam5;
        case VCCConnectionClass::kAttrHeartbeatPeriodMs:
            return &c.heartbeatPeriodMs;
        default:
            return nullptr;
    }
}

static uint8_t* byteField(VCT_conn& c, uint8_t a) {
    switch (a) {
        case VCCConnectionClass::kAttrHeartbeatEnable:
            return &c.heartbeatEnable;
        case VCCConnectionClass::kAttrConnParam4:
            return &c.connParam4;
        case VCCConnectionClass::kAttrHeartbeatSend:
            return &c.heartbeatSend;
        case VCCConnectionClass::kAttrHeartbeatMissLimit:
            return &c.heartbeatMissLimit;
        default:
            return nullptr;
    }
}

int VCCConnectionClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    if (!(isWordAttr(attrId) || isByteAttr(attrId)) || !instanceLevel) return e_vcerrUnknownAttribute;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, true);
}

int VCCConnectionClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                          bool instanceLevel) {
    if (!instanceLevel) return e_vcerrUnknownAttribute;
    int status;
    int width;
    if (isWordAttr(attrId)) {
        status = putU16(cmd, wordField(conn_.record(), attrId), value, valueLen);
        width = 2;
    } else if (isByteAttr(attrId)) {
        status = putU8(cmd, byteField(conn_.record(), attrId), value, valueLen);
        width = 1;
    } else {
        return e_vcerrUnknownAttribute;
    }
    if (status != e_vcerrSuccess) return status;
    // The width must match the helper used above: attribute 7 passes 2, attribute 3 passes 1.
    return buildCommand(cmd, kSvcSetAttribute, attrId, width, true);
}

int VCCConnectionClass::buildInvokeMethod(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int VCCConnectionClass::buildReset(VCPacket& cmd, bool instanceLevel) {
    // The defaults are restored while the request is built, before a reply is known. A class-level
    // reset leaves conn_ alone.
    if (instanceLevel) conn_.setDefaults();
    return buildCommand(cmd, kSvcReset, 0, 0, instanceLevel);
}

int VCCConnectionClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    // The caller's attrId picks both width and field, so it must be the ID that was requested.
    if (isWordAttr(attrId)) return getU16(reply, wordField(conn_.record(), attrId), out, outLen);
    if (isByteAttr(attrId)) return getU8(reply, byteField(conn_.record(), attrId), out, outLen);
    return e_vcerrUnknownAttribute;
}

int VCCConnectionClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    // Only the message type counts here; attrId is ignored and conn_ is not touched.
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCConnectionClass::decodeInvokeMethod(const VCPacket&, uint8_t, void*, int) {
    return e_vcerrUnknownMsgId;
}
