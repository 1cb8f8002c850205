// Attribute decoding of the component information class proxy.
#include "device/KVTCComponentInfoClass.h"

#include <cstring>

#include "velkcomm/VCWire.h"

// Decodes replies for single attributes into both info_ and the caller's buffer: 1 to 3 as text, 4
// to 6 as 32-bit numbers. The default constructor delegates with instance 0.
KVTCComponentInfoClass::KVTCComponentInfoClass() : KVTCComponentInfoClass(0) {}

KVTCComponentInfoClass::KVTCComponentInfoClass(uint8_t instance)
    : KVTCReadOnlyClass(kClassId, instance, kAttrText1, kAttrValue3) {
    setObject(&info_);
}

int KVTCComponentInfoClass::decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    if (attrId < kAttrText1 || attrId > kAttrLast) return e_vcerrUnknownAttribute;
    if (attrId > kAttrValue3) return e_vcerrSuccess;  // known to the instrument, nothing the object keeps

    if (attrId <= kAttrText3) {
        char text[ComponentInfoData::kTextSize] = {};
        // Decoded into a local first, so a text that cannot be read leaves the object unchanged.
        if (getString(reply.payload(), reply.payloadLength(), text, sizeof text) == 0) return e_vcerrNoRoom;
        info_.setText(attrId - kAttrText1 + 1, text);
        copyTextOut(text, out, outLen);
        return e_vcerrSuccess;
    }

    uint32_t value = 0;
    const int status = getU32(reply, &value, out, outLen);
    // Positions count from 1 within each kind: attribute 5 gives 5 - 4 + 1 = 2, the second value.
    if (status == e_vcerrSuccess) info_.setValue(attrId - kAttrValue1 + 1, value);
    return status;
}
