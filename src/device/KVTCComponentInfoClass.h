// Proxy of the instrument's component information class (class 32; one
// instance per component of the measurement chain, 1 to 3). Read-only: the
// instrument client reads each component whole by get-all.
#pragma once

#include <cstdint>

#include "device/ComponentInfoObj.h"
#include "velkcomm/VCCClass.h"

class KVTCComponentInfoClass : public VCCClass {
public:
    static constexpr uint8_t kClassId = 32;
    static constexpr uint8_t kAttrText1 = 1;
    static constexpr uint8_t kAttrText2 = 2;
    static constexpr uint8_t kAttrText3 = 3;
    static constexpr uint8_t kAttrValue1 = 4;
    static constexpr uint8_t kAttrValue2 = 5;
    static constexpr uint8_t kAttrValue3 = 6;
    static constexpr uint8_t kAttrLast = 8;  // 7 and 8 are accepted without effect

    KVTCComponentInfoClass();
    explicit KVTCComponentInfoClass(uint8_t instance);

    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    int buildSetAll(VCPacket& cmd) override;
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

    ComponentInfoObj& componentObj() { return info_; }

private:
    ComponentInfoObj info_;
};
