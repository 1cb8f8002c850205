// Attribute decoding of the feature class proxy.
#include "device/KVTCFeatureClass.h"

#include <cstring>

#include "velkcomm/VCWire.h"

// Turns the instrument's answers about one feature into fields of feature_, while the base class
// builds the requests and checks each reply before decodeOwnAttribute runs.
KVTCFeatureClass::KVTCFeatureClass() : KVTCFeatureClass(0) {}

KVTCFeatureClass::KVTCFeatureClass(uint8_t instance) : KVTCReadOnlyClass(kClassId, instance, kAttrName, kAttrValue) {
    setObject(&feature_);
}

int KVTCFeatureClass::decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    switch (attrId) {
        case kAttrName: {
            char name[FeatureData::kNameSize] = {};
            // A string that can't be read returns here, so the name held in feature_ stays as it
            // was.
            if (getString(reply.payload(), reply.payloadLength(), name, sizeof name) == 0) return e_vcerrNoRoom;
            std::memcpy(feature_.data_.Name, name, sizeof name);
            copyTextOut(name, out, outLen);
            return e_vcerrSuccess;
        }
        case kAttrAvailable:
            return getU32(reply, &feature_.data_.Available, out, outLen);
        case kAttrValue: {
            // The value travels as the bit pattern of a float.
            uint32_t bits = 0;
            // The caller's buffer goes through the integer path; only feature_ gets the float,
            // where for instance 0x3F800000 becomes 1.0.
            const int status = getU32(reply, &bits, out, outLen);
            if (status == e_vcerrSuccess) std::memcpy(&feature_.data_.Value, &bits, sizeof bits);
            return status;
        }
        default:
            return e_vcerrUnknownAttribute;
    }
}
