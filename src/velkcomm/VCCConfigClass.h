// Base of every configuration class proxy of the instrument (attenuation,
// host configuration, standard configuration ...): class attributes 1 and 2,
// instance methods 1-4, and the carried configuration object for get-all and
// set-all. Class attributes are kept in one process-wide cache shared by all.
#pragma once

#include "velkcomm/VCCClass.h"
#include "velkcomm/VCConfigObj.h"

// Cache of the configuration classes' class attributes (host order).
struct VCT_configClassAttr {
    uint8_t attr1;  // attribute 1
    uint8_t pad;
    uint16_t attr2;  // attribute 2
};
static_assert(sizeof(VCT_configClassAttr) == 4, "configuration cache is 4 bytes");

class VCCConfigClass : public VCCClass {
public:
    static constexpr int kClassAttrSize = 4;
    static constexpr uint8_t kMethodWithParam = 4;
    static constexpr uint8_t kMethodLast = 4;

    VCCConfigClass();
    VCCConfigClass(uint8_t classId, VCConfigObj* object);
    VCCConfigClass(uint8_t classId, VCConfigObj* object, uint8_t instance);
    ~VCCConfigClass() override = default;

    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    // Requires service 3 (else 6) and message type 3 (else 9).
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

    // The process-wide cache, copied in and out whole under its lock (4 bytes).
    // No pointer into it is handed out: other connections decode into it.
    virtual void setClassAttributes(const void* record);
    virtual void getClassAttributes(void* record);
};
