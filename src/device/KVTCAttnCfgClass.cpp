// Attribute and object codecs of the attenuation class proxy.
#include "device/KVTCAttnCfgClass.h"

// Keeps an attenuation object in step with attributes 32 to 35: a set request stores the value
// while its command is built, and a get stores it when the reply is decoded, both through
// storeField(). Other attributes go to the base classes. The constructors pass a null object and
// attach attn_ in the body, because the member does not exist yet while the base is being
// constructed.
KVTCAttnCfgClass::KVTCAttnCfgClass() : KVTCConfigClass(kClassId, nullptr) {
    setObject(&attn_);
}

KVTCAttnCfgClass::KVTCAttnCfgClass(uint8_t instance) : KVTCConfigClass(kClassId, nullptr, instance) {
    setObject(&attn_);
}

void KVTCAttnCfgClass::storeField(uint8_t attrId, uint8_t value) {
    switch (attrId) {
        case kAttrIsAuto:
            attn_.setAuto(value != 0);
            break;
        case kAttrVoltage:
            attn_.setVoltageAtten(value);  // the object keeps at most 30
            break;
        case kAttrCurrent:
            attn_.setCurrentAtten(value);
            break;
        case kAttrResetDelay:
            attn_.setResetDelay(value);
            break;
        default:
            break;
    }
}

int KVTCAttnCfgClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                        bool instanceLevel) {
    if (!(instanceLevel && isOwnAttribute(attrId)))
        return KVTCConfigClass::buildSetAttribute(cmd, attrId, value, valueLen, instanceLevel);
    if (value == nullptr) return e_vcerrInvalidLength;
    // The payload carries the value as given; the object keeps its limits.
    const int status = putU8(cmd, nullptr, value, valueLen);
    // Tested before the value is read for the object, so a rejected value leaves the object
    // unchanged.
    if (status != e_vcerrSuccess) return status;
    // Stored before the instrument has answered. A voltage attenuation of 40 travels as 40 while
    // the object holds no more than 30.
    storeField(attrId, *static_cast<const uint8_t*>(value));
    return buildCommand(cmd, kSvcSetAttribute, attrId, 1, true);
}

int KVTCAttnCfgClass::decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    uint8_t value = 0;
    const int status = getU8(reply, &value, out, outLen);
    // A failed decode leaves the object as it was.
    if (status == e_vcerrSuccess) storeField(attrId, value);
    return status;
}
