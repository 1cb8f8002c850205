// Proxy of the connection class (class 1). The client creates one instance
// per connection; its number becomes the connection instance ID of every later
// frame. Carries the VCConnectionObj that a set-all sends.
#pragma once

#include "velkcomm/VCCClass.h"
#include "velkcomm/VCConnectionObj.h"

class VCCConnectionClass : public VCCClass {
public:
    static constexpr uint8_t kClassId = 1;
    // Attributes.
    static constexpr uint8_t kAttrConnParam1 = 1;
    static constexpr uint8_t kAttrConnParam2 = 2;
    static constexpr uint8_t kAttrHeartbeatEnable = 3;
    static constexpr uint8_t kAttrConnParam4 = 4;
    static constexpr uint8_t kAttrConnParam5 = 5;
    static constexpr uint8_t kAttrHeartbeatSend = 6;
    static constexpr uint8_t kAttrHeartbeatPeriodMs = 7;
    static constexpr uint8_t kAttrHeartbeatMissLimit = 8;

    VCCConnectionClass();
    explicit VCCConnectionClass(uint8_t instance);
    ~VCCConnectionClass() override = default;

    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    // Every method request: 20.
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    // At the instance level the object returns to its defaults first.
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    // Every method reply: 4.
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

    VCConnectionObj& connectionObj() { return conn_; }

private:
    VCConnectionObj conn_;
};
