// Proxy of the instrument's host configuration class (class 33, instance 1):
// debug settings, network address and port, two texts and the instrument
// clock (attribute 38), which the instrument client reads and sets.
#pragma once

#include <cstdint>

#include "device/HostCfgObj.h"
#include "device/KVTCConfigClass.h"

class KVTCHostCfgClass : public KVTCConfigClass {
public:
    static constexpr uint8_t kClassId = 33;
    static constexpr uint8_t kAttrDebugLevel = 32;
    static constexpr uint8_t kAttrDebugOutput = 33;
    static constexpr uint8_t kAttrIPAddress = 34;
    static constexpr uint8_t kAttrPort = 35;
    static constexpr uint8_t kAttrTextA = 36;
    static constexpr uint8_t kAttrTextB = 37;
    static constexpr uint8_t kAttrClock = 38;
    static constexpr int kTextBufSize = 255;  // a text attribute: 254 characters and the NUL

    KVTCHostCfgClass();
    explicit KVTCHostCfgClass(uint8_t instance);

    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;

    HostCfgObj& hostObj() { return host_; }

protected:
    bool isOwnAttribute(uint8_t attrId) const override { return attrId >= kAttrDebugLevel && attrId <= kAttrClock; }
    int decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;

private:
    static bool isTextAttribute(uint8_t attrId);
    void storeText(uint8_t attrId, const char* text);

    HostCfgObj host_;
};
