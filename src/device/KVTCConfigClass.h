// Base of the instrument's configuration class proxies (host, attenuation,
// averaging, standard configuration). The class-level attribute cache that all
// configuration classes share is read and written under one process-wide lock.
#pragma once

#include <cstdint>

#include "platform/CriticalSection.h"
#include "velkcomm/VCCConfigClass.h"

class KVTCConfigClass : public VCCConfigClass {
public:
    KVTCConfigClass(uint8_t classId, VCConfigObj* object);
    KVTCConfigClass(uint8_t classId, VCConfigObj* object, uint8_t instance);

    // One of the subclass's attributes on its instance is asked for directly;
    // anything else goes to the configuration base.
    int buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) override;
    // The configuration base's own attributes, each under the process-wide lock.
    int buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen, bool instanceLevel) override;
    // A class attribute is decoded by the configuration base; the answer for
    // one of the subclass's attributes must be a reply to a get-attribute and
    // is then decoded by decodeOwnAttribute.
    int decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) override;
    void setClassAttributes(const void* record) override;
    void getClassAttributes(void* record) override;

    // The lock shared by every configuration class of the process; re-entrant.
    static CriticalSection& configLock();

protected:
    // The attributes the subclass's instance keeps (none here).
    virtual bool isOwnAttribute(uint8_t attrId) const;
    virtual int decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen);
};
