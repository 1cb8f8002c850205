// Proxy of the instrument's input attenuation class (class 34, instance 1):
// automatic mode, voltage and current channel attenuation and the reset delay,
// singly as attributes 32-35 or whole as the attenuation object.
#pragma once

#include <cstdint>

#include "device/AttnCfgObj.h"
#include "device/KVTCConfigClass.h"

class KVTCAttnCfgClass : public KVTCConfigClass {
public:
    static constexpr uint8_t kClassId = 34;
    static constexpr uint8_t kAttrIsAuto = 32;
    static constexpr uint8_t kAttrVoltage = 33;
    static constexpr uint8_t kAttrCurrent = 34;
    static constexpr uint8_t kAttrResetDelay = 35;

    KVTCAttnCfgClass();
    explicit KVTCAttnCfgClass(uint8_t instance);

    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;

    AttnCfgObj& attnObj() { return attn_; }

protected:
    bool isOwnAttribute(uint8_t attrId) const override { return attrId >= kAttrIsAuto && attrId <= kAttrResetDelay; }
    int decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;

private:
    void storeField(uint8_t attrId, uint8_t value);

    AttnCfgObj attn_;
};
