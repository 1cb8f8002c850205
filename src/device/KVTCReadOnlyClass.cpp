// Commands and reply checks shared by the read-only class proxies.
#include "device/KVTCReadOnlyClass.h"

// Builds get-attribute commands for one inclusive range of attributes, fixed at construction, and
// refuses the builders that would change the instrument without touching their packet. Replies to
// a get pass the checks here before the derived class's decodeOwnAttribute sees them.
KVTCReadOnlyClass::KVTCReadOnlyClass(uint8_t classId, uint8_t instance, uint8_t firstAttr, uint8_t lastAttr)
    : VCCClass(classId, nullptr, instance), firstAttr_(firstAttr), lastAttr_(lastAttr) {}

int KVTCReadOnlyClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    // With a range of 1 to 3, attributes 0 and 4 are refused, and so is any class-level request.
    if (!instanceLevel || attrId < firstAttr_ || attrId > lastAttr_) return e_vcerrUnknownAttribute;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, true);
}

int KVTCReadOnlyClass::buildSetAttribute(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int KVTCReadOnlyClass::buildInvokeMethod(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int KVTCReadOnlyClass::buildReset(VCPacket&, bool) {
    return e_vcerrNotImplemented;
}

int KVTCReadOnlyClass::buildSetAll(VCPacket&) {
    return e_vcerrNotImplemented;
}

int KVTCReadOnlyClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    const int status = acceptReply(reply);
    if (status != e_vcerrSuccess) return status;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    // Without this test, the answer for another instance could overwrite the values held for this
    // one.
    if (reply.instance() != instance()) return e_vcerrUnknownInstance;
    return decodeOwnAttribute(reply, attrId, out, outLen);
}

int KVTCReadOnlyClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    // Looks at the message type alone; the payload is not read.
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int KVTCReadOnlyClass::decodeInvokeMethod(const VCPacket&, uint8_t, void*, int) {
    return e_vcerrNotImplemented;
}
