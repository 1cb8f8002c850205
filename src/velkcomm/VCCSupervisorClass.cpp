// The supervisor's class attributes and its start and stop methods.
#include "velkcomm/VCCSupervisorClass.h"

#include "platform/CriticalSection.h"
#include "velkcomm/VCClassAttrCache.h"

namespace {

// Builds class-level requests to read attributes, write one of them, invoke methods and reset, and
// decodes the replies. Attribute values pass through g_cache, which is shared by these proxies and
// guarded by one lock. Requests are checked for ID range, then level, then whether the operation
// is permitted, and that order decides which error the caller sees. Read replies update the cache
// and the caller's buffer, whereas write and method replies are judged by message type alone.
constexpr uint8_t kAttrLast = 9;
constexpr uint8_t kMethodFirstRefused = 1;
constexpr uint8_t kMethodLastRefused = 5;

// Class attributes shared by every supervisor proxy of the process.
VCClassAttrCache<VCT_supervisorAttr>& cache() {
    return VCClassAttrCache<VCT_supervisorAttr>::instance();
}

}  // namespace

VCCSupervisorClass::VCCSupervisorClass() : VCCClass(kClassId, nullptr) {}

// The instance number goes to the base, but the builders below refuse or ignore the instance
// level.
VCCSupervisorClass::VCCSupervisorClass(uint8_t instance) : VCCClass(kClassId, nullptr, instance) {}

int VCCSupervisorClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    if (attrId < 1 || attrId > kAttrLast) return e_vcerrUnknownAttribute;
    if (instanceLevel) return e_vcerrNotImplemented;
    // IDs 6 to 9 are in range but cannot be read: 6 gives e_vcerrNotAllowed, 10 gives
    // e_vcerrUnknownAttribute.
    if (attrId > 5) return e_vcerrNotAllowed;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, false);
}

int VCCSupervisorClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                          bool instanceLevel) {
    if (attrId < 1 || attrId > kAttrLast) return e_vcerrUnknownAttribute;
    if (instanceLevel) return e_vcerrNotImplemented;
    if (attrId != 1) return e_vcerrNotAllowed;
    int status;
    {
        CSLock lock(cache().lock());
        status = putU8(cmd, &cache().record().attr1, value, valueLen);
    }
    if (status != e_vcerrSuccess) return status;
    return buildCommand(cmd, kSvcSetAttribute, attrId, 1, false);
}

int VCCSupervisorClass::buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                                          bool instanceLevel) {
    if (methodId < 1 || methodId > kMethodLast) return e_vcerrUnknownAttribute;
    if (instanceLevel) return e_vcerrNotImplemented;
    // Methods 1 to 5 stop here, which leaves 6 to 9. Of these only 8 carries a parameter.
    if (methodId >= kMethodFirstRefused && methodId <= kMethodLastRefused) return e_vcerrNotAllowed;
    if (methodId == kMethodWithParam) {
        // One byte is taken from param and any further bytes are ignored. A missing parameter is
        // an error, not a default.
        if (param == nullptr || paramLen < 1 || cmd.payloadCapacity() < 1) return e_vcerrParamRange;
        cmd.payload()[0] = *static_cast<const uint8_t*>(param);
        return buildCommand(cmd, kSvcInvokeMethod, methodId, 1, false);
    }
    // Start, stop and method 9 go out without a payload, and a param given for them is ignored.
    return buildCommand(cmd, kSvcInvokeMethod, methodId, 0, false);
}

int VCCSupervisorClass::buildReset(VCPacket& cmd, bool) {
    // The caller's level is dropped: asking for an instance reset still builds a class-level one.
    // The cache keeps its values.
    return buildCommand(cmd, kSvcReset, 0, 0, false);
}

int VCCSupervisorClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    if (reply.instance() != 0) return e_vcerrUnknownAttribute;
    CSLock lock(cache().lock());
    switch (attrId) {
        case 1:
            return getU8(reply, &cache().record().attr1, out, outLen);
        case 2:
            return getU8(reply, &cache().record().attr2, out, outLen);
        case 3:
            return getU32(reply, &cache().record().attr3, out, outLen);
        case 4:
            return getU32(reply, &cache().record().attr4, out, outLen);
        case 5:
            return getU32(reply, &cache().record().attr5, out, outLen);
        case 6:
        case 7:
        case 8:
        case 9:
            return e_vcerrNotAllowed;
        default:
            return e_vcerrUnknownAttribute;
    }
}

int VCCSupervisorClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCSupervisorClass::decodeInvokeMethod(const VCPacket& reply, uint8_t, void*, int) {
    // A method reply carries no result for the caller here: methodId is ignored and the output
    // buffer is left unwritten.
    return reply.msgType() == VCPacket::kMsgMethodReply ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

void VCCSupervisorClass::setClassAttributes(const void* record) {
    cache().copyIn(record);
}

void VCCSupervisorClass::getClassAttributes(void* record) {
    cache().copyOut(record);
}
