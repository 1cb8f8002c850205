// Instance listing and get-all decoding of the feature class proxy.
#include "device/KVTCFeatureClass.h"

#include <algorithm>
#include <cstring>

#include "velkcomm/VCWire.h"

KVTCFeatureClass::KVTCFeatureClass() : VCCClass(kClassId, nullptr) {
    setObject(&feature_);
}

KVTCFeatureClass::KVTCFeatureClass(uint8_t instance) : VCCClass(kClassId, nullptr, instance) {
    setObject(&feature_);
}

int KVTCFeatureClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    if (!instanceLevel || attrId < kAttrName || attrId > kAttrValue) return e_vcerrUnknownAttribute;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, true);
}

// Features are read-only.
int KVTCFeatureClass::buildSetAttribute(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int KVTCFeatureClass::buildInvokeMethod(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int KVTCFeatureClass::buildReset(VCPacket&, bool) {
    return e_vcerrNotImplemented;
}

int KVTCFeatureClass::buildSetAll(VCPacket&) {
    return e_vcerrNotImplemented;
}

int KVTCFeatureClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    int status = acceptReply(reply);
    if (status != e_vcerrSuccess) return status;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    if (reply.instance() != instance()) return e_vcerrUnknownInstance;

    switch (attrId) {
        case kAttrName: {
            char name[FeatureData::kNameSize] = {};
            if (getString(reply.payload(), reply.payloadLength(), name, sizeof name) == 0) return e_vcerrNoRoom;
            std::memcpy(feature_.data_.Name, name, sizeof name);
            if (out != nullptr && outLen > 0) {
                char* p_out = static_cast<char*>(out);
                const size_t len = std::min(std::strlen(name), static_cast<size_t>(outLen - 1));
                std::memcpy(p_out, name, len);
                p_out[len] = '\0';
            }
            return e_vcerrSuccess;
        }
        case kAttrAvailable:
            return getU32(reply, &feature_.data_.Available, out, outLen);
        case kAttrValue: {
            // The value travels as the bit pattern of a float.
            uint32_t bits = 0;
            status = getU32(reply, &bits, out, outLen);
            if (status == e_vcerrSuccess) std::memcpy(&feature_.data_.Value, &bits, sizeof bits);
            return status;
        }
        default:
            return e_vcerrUnknownAttribute;
    }
}

int KVTCFeatureClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int KVTCFeatureClass::decodeInvokeMethod(const VCPacket&, uint8_t, void*, int) {
    return e_vcerrNotImplemented;
}
