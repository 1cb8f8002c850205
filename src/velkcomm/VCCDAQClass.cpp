// Class attributes and instance methods of data-acquisition classes.
#include "velkcomm/VCCDAQClass.h"

#include <cstring>

#include "platform/CriticalSection.h"
#include "velkcomm/VCClassAttrCache.h"
#include "velkcomm/VCWire.h"

namespace {

// Builds attribute, method and reset requests for acquisition classes and decodes their replies.
// Class-level values pass through g_cache, which all these proxies share, while instance-level
// values go to the caller without a local copy. The attribute and method builders check ID and
// level, fill the payload if there is one, and then call buildCommand with its length. Read and
// method replies must pass acceptReply and a service check before the ID picks a decoder. Method
// replies end in virtual decoders that a derived class can replace.
constexpr uint8_t kAttrLast = 8;
constexpr uint8_t kAttrInstanceLast = 2;  // instance level: only 1 and 2 may be read
constexpr uint8_t kAttrClassLast = 5;     // class level: 1 to 5
constexpr uint8_t kMethod3 = 3;
constexpr uint8_t kMethod4 = 4;
constexpr uint8_t kMethod5 = 5;
constexpr uint8_t kMethod6 = 6;
constexpr uint8_t kMethod7 = 7;
constexpr uint8_t kMethod8 = 8;
constexpr int kMethod3ParamSize = 3;  // a 16-bit number, then one byte
constexpr int kMethod6or7ParamSize = 2;

// Class attributes shared by every acquisition proxy of the process.
VCClassAttrCache<VCT_daqClassAttr>& cache() {
    return VCClassAttrCache<VCT_daqClassAttr>::instance();
}

}  // namespace

VCCDAQClass::VCCDAQClass() : VCCClass(kDefaultClassId, nullptr) {}

VCCDAQClass::VCCDAQClass(uint8_t classId, VCObject* object) : VCCClass(classId, object) {}

VCCDAQClass::VCCDAQClass(uint8_t classId, VCObject* object, uint8_t instance) : VCCClass(classId, object, instance) {}

int VCCDAQClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    // The error depends on the level: 9 is unknown at both, 3 is not allowed at the instance
    // level, and 6 is unknown at the class level.
    if (attrId < 1 || attrId > kAttrLast) return e_vcerrUnknownAttribute;
    if (instanceLevel) {
        if (attrId > kAttrInstanceLast) return e_vcerrNotAllowed;
        return buildCommand(cmd, kSvcGetAttribute, attrId, 0, true);
    }
    if (attrId > kAttrClassLast) return e_vcerrUnknownAttribute;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, false);
}

int VCCDAQClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) {
    if (attrId < 1 || attrId > kAttrLast) return e_vcerrUnknownAttribute;
    if (instanceLevel) return e_vcerrNotAllowed;
    if (attrId > kAttrClassLast) return e_vcerrUnknownAttribute;
    int status;
    int width;
    {
        CSLock lock(cache().lock());
        switch (attrId) {
            case 1:
                status = putU8(cmd, &cache().record().activeInstance, value, valueLen);
                width = 1;
                break;
            case 3:
                status = putU8(cmd, &cache().record().acqMethod, value, valueLen);
                width = 1;
                break;
            case 4:
                status = putU32(cmd, &cache().record().attr4, value, valueLen);
                width = 4;
                break;
            default:  // 2 and 5 are read-only
                return e_vcerrNotAllowed;
        }
    }
    if (status != e_vcerrSuccess) return status;
    return buildCommand(cmd, kSvcSetAttribute, attrId, width, false);
}

int VCCDAQClass::buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                                   bool instanceLevel) {
    // Range is checked before level: at the class level, method 9 gives e_vcerrUnknownAttribute
    // but method 3 gives e_vcerrNotImplemented.
    if (methodId < 1 || methodId > kMethodLast) return e_vcerrUnknownAttribute;
    if (!instanceLevel) return e_vcerrNotImplemented;
    switch (methodId) {
        case kMethod3: {
            // The caller's data and the packet must both hold three bytes. Longer input is
            // accepted and its tail ignored.
            if (param == nullptr || paramLen < kMethod3ParamSize || cmd.payloadCapacity() < kMethod3ParamSize)
                return e_vcerrParamRange;
            uint16_t n;
            // Copying bytes avoids reading through a pointer that may not be aligned for 16 bits.
            // A host number 300 (0x012C) followed by the byte 5 becomes the payload 01 2C 05.
            std::memcpy(&n, param, sizeof n);
            putBE16(cmd.payload(), n);
            cmd.payload()[2] = static_cast<const uint8_t*>(param)[2];
            return buildCommand(cmd, kSvcInvokeMethod, methodId, kMethod3ParamSize, true);
        }
        case kMethod6:
        case kMethod7: {
            if (param == nullptr || paramLen < kMethod6or7ParamSize || cmd.payloadCapacity() < kMethod6or7ParamSize)
                return e_vcerrParamRange;
            uint16_t n;
            std::memcpy(&n, param, sizeof n);
            putBE16(cmd.payload(), n);
            return buildCommand(cmd, kSvcInvokeMethod, methodId, kMethod6or7ParamSize, true);
        }
        // These send no payload; param and paramLen are ignored, not refused.
        case kMethod4:
        case kMethod5:
        case kMethod8:
            return buildCommand(cmd, kSvcInvokeMethod, methodId, 0, true);
        default:  // 1 and 2
            return e_vcerrNotAllowed;
    }
}

int VCCDAQClass::buildReset(VCPacket& cmd, bool instanceLevel) {
    // The object is optional in this class, hence the null test. Its defaults are restored before
    // the reply is known, and g_cache is not reset at either level.
    if (instanceLevel && p_object_ != nullptr) p_object_->setDefaults();
    return buildCommand(cmd, kSvcReset, 0, 0, instanceLevel);
}

int VCCDAQClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    if (attrId < 1 || attrId > kAttrLast) return e_vcerrUnknownAttribute;
    if (reply.instance() != 0) {
        // Instance attributes 1 and 2 go to the caller only.
        if (attrId > kAttrInstanceLast) return e_vcerrNotAllowed;
        return getU16(reply, nullptr, out, outLen);
    }
    CSLock lock(cache().lock());
    switch (attrId) {
        case 1:
            return getU8(reply, &cache().record().activeInstance, out, outLen);
        case 2:
            return getU16(reply, &cache().record().attr2, out, outLen);
        case 3:
            return getU8(reply, &cache().record().acqMethod, out, outLen);
        case 4:
            return getU32(reply, &cache().record().attr4, out, outLen);
        case 5:
            return getU32(reply, &cache().record().attr5, out, outLen);
        default:
            return e_vcerrUnknownAttribute;
    }
}

int VCCDAQClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    // Success depends on the message type alone; the attribute ID is ignored and the cache is left
    // as it is.
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int VCCDAQClass::decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) {
    const int accepted = acceptReply(reply);
    if (accepted != e_vcerrSuccess) return accepted;
    if (reply.service() != kSvcInvokeMethod) return e_vcerrUnknownService;
    // The caller's method picks the decoder: the reply's attribute byte is not trusted.
    switch (methodId) {
        case kMethod3:
            return decodeMethod3(reply, out, outLen);
        case kMethod4:
            return decodeMethod4(reply, out, outLen);
        case kMethod5:
            return decodeMethod5(reply, out, outLen);
        case kMethod6:
        case kMethod7:
            // methodId is not passed on, so one override has to serve the replies of both methods.
            return decodeMethod6or7(reply, out, outLen);
        case kMethod8:
            return decodeMethod8(reply);
        case 1:
        case 2:
            return e_vcerrNotAllowed;
        default:
            return e_vcerrUnknownAttribute;
    }
}

void VCCDAQClass::setClassAttributes(const void* record) {
    cache().copyIn(record);
}

void VCCDAQClass::getClassAttributes(void* record) {
    cache().copyOut(record);
}

// This and the four decoders below leave the output untouched. Requests for methods 3 to 8 can be
// built with this class alone, but their replies need a derived class's override to be decoded.
int VCCDAQClass::decodeMethod3(const VCPacket&, void*, int) {
    return e_vcerrNotImplemented;
}
int VCCDAQClass::decodeMethod4(const VCPacket&, void*, int) {
    return e_vcerrNotImplemented;
}
int VCCDAQClass::decodeMethod5(const VCPacket&, void*, int) {
    return e_vcerrNotImplemented;
}
int VCCDAQClass::decodeMethod6or7(const VCPacket&, void*, int) {
    return e_vcerrNotImplemented;
}
int VCCDAQClass::decodeMethod8(const VCPacket&) {
    return e_vcerrNotImplemented;
}
