// Class attributes, instance methods and object transfer of configuration classes.
#include "velkcomm/VCCConfigClass.h"

#include "platform/CriticalSection.h"
#include "velkcomm/VCClassAttrCache.h"

namespace {

// Both attributes belong to the class, not to an instance: 1 is a single byte that can be read and
// set, 2 is a 16-bit value that can only be read.
constexpr uint8_t kAttr1 = 1;
constexpr uint8_t kAttr2 = 2;

// Class attributes shared by every configuration proxy of the process.
VCClassAttrCache<VCT_configClassAttr>& cache() {
    return VCClassAttrCache<VCT_configClassAttr>::instance();
}

}  // namespace

VCCConfigClass::VCCConfigClass() : VCCClass() {}

VCCConfigClass::VCCConfigClass(uint8_t classId, VCConfigObj* object) : VCCClass(classId, object) {}

VCCConfigClass::VCCConfigClass(uint8_t classId, VCConfigObj* object, uint8_t instance)
    : VCCClass(classId, object, instance) {}

int VCCConfigClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    // The number is checked before the level, so an unknown attribute is reported as unknown even
    // when asked for at instance level.
    if (attrId != kAttr1 && attrId != kAttr2) return e_vcerrUnknownAttribute;
    if (instanceLevel) return e_vcerrNotAllowed;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, false);
}

int VCCConfigClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                      bool instanceLevel) {
    if (attrId != kAttr1 && attrId != kAttr2) return e_vcerrUnknownAttribute;
    if (attrId == kAttr2 || instanceLevel) return e_vcerrNotAllowed;
    int status;
    {
        CSLock lock(cache().lock());
        status = putU8(cmd, &cache().record().attr1, value, valueLen);
    }
    if (status != e_vcerrSuccess) return status;
    return buildCommand(cmd, kSvcSetAttribute, attrId, 1, false);
}

int VCCConfigClass::buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                                      bool instanceLevel) {
    if (methodId < 1 || methodId > kMethodLast) return e_vcerrUnknownAttribute;
    if (!instanceLevel) return e_vcerrNotImplemented;
    // This is the one method that carries a payload, a single byte; for the others param is
    // ignored and may be null.
    if (methodId == kMethodWithParam) {
        if (param == nullptr || paramLen < 1 || cmd.payloadCapacity() < 1) return e_vcerrParamRange;
        cmd.payload()[0] = *static_cast<const uint8_t*>(param);
        return buildCommand(cmd, kSvcInvokeMethod, methodId, 1, true);
    }
    return buildCommand(cmd, kSvcInvokeMethod, methodId, 0, true);
}

int VCCConfigClass::buildReset(VCPacket& cmd, bool instanceLevel) {
    // The local object returns to its defaults as the command is built, without waiting for the
    // reply. A class-level reset leaves the object alone.
    if (instanceLevel && p_object_ != nullptr) p_object_->setDefaults();
    return buildCommand(cmd, kSvcReset, 0, 0, instanceLevel);
}

int VCCConfigClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    if (reply.instance() != 0) return e_vcerrUnknownAttribute;
    CSLock lock(cache().lock());
    switch (attrId) {
        case kAttr1:
            return getU8(reply, &cache().record().attr1, out, outLen);
        case kAttr2:
            return getU16(reply, &cache().record().attr2, out, outLen);
        default:
            return e_vcerrUnknownAttribute;
    }
}

int VCCConfigClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCConfigClass::decodeInvokeMethod(const VCPacket& reply, uint8_t, void*, int) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.service() != kSvcInvokeMethod) return e_vcerrUnknownService;
    // acceptReply would let a plain response pass, so the method reply type is required here. Data
    // in the reply is not handed to the caller.
    if (reply.msgType() != VCPacket::kMsgMethodReply) return e_vcerrUnknownAttribute;
    return e_vcerrSuccess;
}

void VCCConfigClass::setClassAttributes(const void* record) {
    cache().copyIn(record);
}

void VCCConfigClass::getClassAttributes(void* record) {
    cache().copyOut(record);
}
