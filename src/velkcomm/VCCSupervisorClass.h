// Proxy of the supervisor class (class 3): class-level attributes and the
// methods that start (6) and stop (7) the instrument's acquisition. No object.
// Class attributes are kept in one process-wide cache shared by every proxy.
#pragma once

#include "velkcomm/VCCClass.h"

// Cache of the supervisor's class attributes (host order).
struct VCT_supervisorAttr {
    uint8_t attr1;  // attribute 1
    uint8_t attr2;  // attribute 2
    uint8_t pad[2];
    uint32_t attr3;  // attribute 3
    uint32_t attr4;  // attribute 4
    uint32_t attr5;  // attribute 5
};
static_assert(sizeof(VCT_supervisorAttr) == 16, "supervisor cache is 16 bytes");

class VCCSupervisorClass : public VCCClass {
public:
    static constexpr uint8_t kClassId = 3;
    static constexpr uint8_t kMethodStart = 6;
    static constexpr uint8_t kMethodStop = 7;
    static constexpr uint8_t kMethodWithParam = 8;
    static constexpr uint8_t kMethodLast = 9;
    static constexpr int kClassAttrSize = 16;

    VCCSupervisorClass();
    explicit VCCSupervisorClass(uint8_t instance);
    ~VCCSupervisorClass() override = default;

    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    // Always class level.
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    // Accepted only with message type 3.
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

    // The process-wide cache, copied in and out whole under its lock (16 bytes).
    // No pointer into it is handed out: other connections decode into it.
    virtual void setClassAttributes(const void* record);
    virtual void getClassAttributes(void* record);
};
