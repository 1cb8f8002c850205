// Base of the proxies of the instrument's read-only classes (component
// information, features): one instance per entry, whose attributes are read
// at instance level; everything that would change the instrument is refused.
#pragma once

#include <cstdint>

#include "velkcomm/VCCClass.h"

class KVTCReadOnlyClass : public VCCClass {
public:
    // Attributes firstAttr..lastAttr of the instance.
    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    // Refused: the class is read-only.
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    int buildInvokeMethod(VCPacket& cmd, uint8_t methodId, const void* param, int paramLen,
                          bool instanceLevel) override;
    int buildReset(VCPacket& cmd, bool instanceLevel) override;
    int buildSetAll(VCPacket& cmd) override;
    // The reply must answer a get-attribute for this instance; decodeOwnAttribute
    // then decodes the value.
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    int decodeSetAttribute(const VCPacket& reply, uint8_t attrId) override;
    int decodeInvokeMethod(const VCPacket& reply, uint8_t methodId, void* out, int outLen) override;

protected:
    KVTCReadOnlyClass(uint8_t classId, uint8_t instance, uint8_t firstAttr, uint8_t lastAttr);

    virtual int decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) = 0;

private:
    uint8_t firstAttr_;
    uint8_t lastAttr_;
};
