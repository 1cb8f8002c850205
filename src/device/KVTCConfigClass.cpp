// The configuration classes' shared class-attribute cache and its decoding.
#include "device/KVTCConfigClass.h"

namespace {

// One lock for the class-attribute cache of every configuration class of the
// process; it lives from load to unload.
CriticalSection g_configLock;

}  // namespace

// A caller can hold this lock around several of the methods below to make them one step, since
// they may take it again on the same thread.
CriticalSection& KVTCConfigClass::configLock() {
    return g_configLock;
}

KVTCConfigClass::KVTCConfigClass(uint8_t classId, VCConfigObj* object) : VCCConfigClass(classId, object) {}

KVTCConfigClass::KVTCConfigClass(uint8_t classId, VCConfigObj* object, uint8_t instance)
    : VCCConfigClass(classId, object, instance) {}

int KVTCConfigClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    if (instanceLevel && isOwnAttribute(attrId)) return buildCommand(cmd, kSvcGetAttribute, attrId, 0, true);
    return VCCConfigClass::buildGetAttribute(cmd, attrId, instanceLevel);
}

int KVTCConfigClass::buildSetAttribute(VCPacket& cmd, uint8_t attrId, const void* value, int valueLen,
                                       bool instanceLevel) {
    CSLock guard(configLock());
    return VCCConfigClass::buildSetAttribute(cmd, attrId, value, valueLen, instanceLevel);
}

// The attribute number alone picks the path. The base's attributes are decoded under the shared
// lock; a subclass's own ones go to decodeOwnAttribute() without it.
int KVTCConfigClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    if (!isOwnAttribute(attrId)) {
        CSLock guard(configLock());
        return VCCConfigClass::decodeGetAttribute(reply, attrId, out, outLen);
    }
    // Comes before the service check, so a refused reply reports its own status rather than
    // e_vcerrUnknownService.
    const int status = acceptReply(reply);
    if (status != e_vcerrSuccess) return status;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    return decodeOwnAttribute(reply, attrId, out, outLen);
}

// Override together with decodeOwnAttribute(): a number claimed here but not decoded there ends in
// e_vcerrUnknownAttribute.
bool KVTCConfigClass::isOwnAttribute(uint8_t) const {
    return false;
}

int KVTCConfigClass::decodeOwnAttribute(const VCPacket&, uint8_t, void*, int) {
    return e_vcerrUnknownAttribute;
}

// The lock spans the whole call, so a concurrent getClassAttributes() cannot read a half-written
// record.
void KVTCConfigClass::setClassAttributes(const void* record) {
    CSLock guard(configLock());
    VCCConfigClass::setClassAttributes(record);
}

void KVTCConfigClass::getClassAttributes(void* record) {
    CSLock guard(configLock());
    VCCConfigClass::getClassAttributes(record);
}
