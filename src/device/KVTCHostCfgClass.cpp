// Attribute codecs of the host configuration class proxy, the clock among them.
#include "device/KVTCHostCfgClass.h"

#include <algorithm>
#include <cstring>

#include "velkcomm/VCWire.h"

// Encodes and decodes the instance attributes 32 to 38 and keeps their values in host_. A set
// stores the new value in host_ while the command is being built, before any reply exists; a
// decoded get overwrites it with what the instrument sent. Texts share one path that ends in
// storeText, and the remaining attributes are handled case by case. Requests outside the range, or
// at class level, go to the base classes.
KVTCHostCfgClass::KVTCHostCfgClass() : KVTCConfigClass(kClassId, nullptr) {
    setObject(&host_);
}

KVTCHostCfgClass::KVTCHostCfgClass(uint8_t instance) : KVTCConfigClass(kClassId, nullptr, instance) {
    setObject(&host_);
}

// The texts are 33, 34, 36 and 37. The port, 35, lies between them, so a simple range test would
// not do.
bool KVTCHostCfgClass::isTextAttribute(uint8_t attrId) {
    return attrId == kAttrDebugOutput || attrId == kAttrIPAddress || attrId == kAttrTextA || attrId == kAttrTextB;
}

// Both directions, set and decode, end here. Callers test isTextAttribute first, so the default
// branch is not reached from them.
void KVTCHostCfgClass::storeText(uint8_t attrId, const char* text) {
    switch (attrId) {
        case kAttrDebugOutput:
            host_.setDebugOutput(text);
            break;
        case kAttrIPAddress:
            host_.setIPAddress(text);
            break;
        case kAttrTextA:
            host_.setTextA(text);
            break;
        case kAttrTextB:
            host_.setTextB(text);
            break;
        default:
            break;
    }
}

int KVTCHostCfgClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                        bool instanceLevel) {
    if (!(instanceLevel && isOwnAttribute(attrId)))
        return KVTCConfigClass::buildSetAttribute(cmd, attrId, value, valueLen, instanceLevel);
    if (value == nullptr) return e_vcerrInvalidLength;

    if (isTextAttribute(attrId)) {
        // At most 254 characters of the caller's text, never beyond valueLen.
        char text[kTextBufSize] = {};
        const int limit = std::clamp(valueLen, 0, kTextBufSize - 1);
        const char* p_src = static_cast<const char*>(value);
        const size_t len = strnlen(p_src, static_cast<size_t>(limit));
        std::memcpy(text, p_src, len);
        const int n = putString(cmd.payload(), cmd.payloadCapacity(), text);
        if (n == 0) return e_vcerrInvalidLength;
        storeText(attrId, text);
        return buildCommand(cmd, kSvcSetAttribute, attrId, n, true);
    }

    int status = e_vcerrSuccess;
    int payloadLen = 0;
    switch (attrId) {
        case kAttrDebugLevel: {
            status = putU8(cmd, nullptr, value, valueLen);
            if (status == e_vcerrSuccess) host_.setDebugLevel(*static_cast<const uint8_t*>(value));
            payloadLen = 1;
            break;
        }
        case kAttrPort: {
            uint16_t port = 0;
            status = putU16(cmd, &port, value, valueLen);
            if (status == e_vcerrSuccess) host_.setPort(port);
            payloadLen = 2;
            break;
        }
        case kAttrClock: {
            if (valueLen < kDateTimeWireSize) return e_vcerrInvalidLength;
            VCT_datetime t;
            std::memcpy(&t, value, sizeof t);
            if (putDateTime(cmd.payload(), cmd.payloadCapacity(), &t) != kDateTimeWireSize) return e_vcerrInvalidLength;
            host_.setClock(&t);
            payloadLen = kDateTimeWireSize;
            break;
        }
        default:
            return e_vcerrUnknownAttribute;
    }
    if (status != e_vcerrSuccess) return status;
    return buildCommand(cmd, kSvcSetAttribute, attrId, payloadLen, true);
}

int KVTCHostCfgClass::decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    int status = e_vcerrSuccess;
    if (isTextAttribute(attrId)) {
        char text[kTextBufSize] = {};
        if (getString(reply.payload(), reply.payloadLength(), text, kTextBufSize) == 0) return e_vcerrNoRoom;
        copyTextOut(text, out, outLen);
        storeText(attrId, text);
        return e_vcerrSuccess;
    }

    switch (attrId) {
        case kAttrDebugLevel: {
            uint8_t level = 0;
            status = getU8(reply, &level, out, outLen);
            if (status == e_vcerrSuccess) host_.setDebugLevel(level);
            return status;
        }
        case kAttrPort: {
            uint16_t port = 0;
            status = getU16(reply, &port, out, outLen);
            if (status == e_vcerrSuccess) host_.setPort(port);
            return status;
        }
        case kAttrClock: {
            VCT_datetime t;
            if (getDateTime(reply.payload(), reply.payloadLength(), &t) != kDateTimeWireSize) return e_vcerrNoRoom;
            if (out != nullptr && outLen < kDateTimeWireSize) return e_vcerrNoRoom;
            host_.setClock(&t);
            if (out != nullptr) std::memcpy(out, &t, sizeof t);
            return e_vcerrSuccess;
        }
        default:
            return e_vcerrUnknownAttribute;
    }
}
