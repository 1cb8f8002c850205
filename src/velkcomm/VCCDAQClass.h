// Base of every data-acquisition class proxy of the instrument (the standard
// acquisition class that hands out datasets): class attributes 1-5, instance
// methods 3-8 with per-method reply decoders that the device classes supply.
// Class attributes are kept in one process-wide cache shared by all.
#pragma once

#include "velkcomm/VCCClass.h"
#include "velkcomm/VCDAQObj.h"

// Cache of the acquisition classes' class attributes (host order).
struct VCT_daqClassAttr {
    uint8_t activeInstance;  // attribute 1
    uint8_t pad1;
    uint16_t attr2;     // attribute 2
    uint8_t acqMethod;  // attribute 3
    uint8_t pad2[3];
    uint32_t attr4;  // attribute 4
    uint32_t attr5;  // attribute 5
};
static_assert(sizeof(VCT_daqClassAttr) == 16, "acquisition cache is 16 bytes");

class VCCDAQClass : public VCCClass {
public:
    static constexpr uint8_t kDefaultClassId = 5;
    static constexpr int kClassAttrSize = 16;
    static constexpr uint8_t kMethodLast = 8;

    VCCDAQClass();
    VCCDAQClass(uint8_t classId, VCObject* object);
    VCCDAQClass(uint8_t classId, VCObject* object, uint8_t instance);
    ~VCCDAQClass() override = default;

    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    // Requires service 3 (else 6), then the decoder of the caller's method ID.
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

    // The process-wide cache, copied in and out whole under its lock (16 bytes).
    // No pointer into it is handed out: other connections decode into it.
    virtual void setClassAttributes(const void* record);
    virtual void getClassAttributes(void* record);

    // Per-method reply decoders; 20 here, supplied by the device classes.
    virtual int decodeMethod3(const VCPacket& reply, void* out, int outLen);
    virtual int decodeMethod4(const VCPacket& reply, void* out, int outLen);
    virtual int decodeMethod5(const VCPacket& reply, void* out, int outLen);
    virtual int decodeMethod6or7(const VCPacket& reply, void* out, int outLen);
    virtual int decodeMethod8(const VCPacket& reply);
};
