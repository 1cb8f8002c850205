// Proxy of the identity class (class 2): instance 1 is the instrument's own
// identity, instance 2 the identity the client presents in the handshake.
// Carries a VCIdentityObj.
#pragma once

#include "velkcomm/VCCClass.h"
#include "velkcomm/VCIdentityObj.h"

class VCCIdentityClass : public VCCClass {
public:
    static constexpr uint8_t kClassId = 2;
    static constexpr uint8_t kInstanceInstrument = 1;
    static constexpr uint8_t kInstanceClient = 2;
    // Attributes.
    static constexpr uint8_t kAttrWord1 = 1;
    static constexpr uint8_t kAttrWord2 = 2;
    static constexpr uint8_t kAttrName = 3;
    static constexpr uint8_t kAttrRevision = 4;
    static constexpr uint8_t kAttrRevisionCode = 5;
    static constexpr uint8_t kAttrPair = 6;
    static constexpr uint8_t kAttrKind = 7;

    VCCIdentityClass();
    explicit VCCIdentityClass(uint8_t instance);
    ~VCCIdentityClass() override = default;

    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    // A reply for another instance than the proxy's gives 8.
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

    VCIdentityObj& identityObj() { return id_; }

private:
    VCIdentityObj id_;
};
