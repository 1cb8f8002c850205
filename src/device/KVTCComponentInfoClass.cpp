// Get-all decoding of the component information class proxy.
#include "device/KVTCComponentInfoClass.h"

#include <cstring>

#include "velkcomm/VCWire.h"

KVTCComponentInfoClass::KVTCComponentInfoClass() : KVTCComponentInfoClass(0) {}

KVTCComponentInfoClass::KVTCComponentInfoClass(uint8_t instance)
    : KVTCReadOnlyClass(kClassId, instance, kAttrText1, kAttrValue3) {
    setObject(&info_);
}

int KVTCComponentInfoClass::decodeOwnAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    if (attrId < kAttrText1 || attrId > kAttrLast) return e_vcerrUnknownAttribute;
    if (attrId > kAttrValue3) return e_vcerrSuccess;  // known to the instrument, nothing the object keeps

    ComponentInfoData record{};
    if (attrId <= kAttrText3) {
        char text[ComponentInfoData::kTextSize] = {};
        if (getString(reply.payload(), reply.payloadLength(), text, sizeof text) == 0) return e_vcerrNoRoom;
        info_.getInfo(&record);
        char* p_field = attrId == kAttrText1 ? record.Text1 : attrId == kAttrText2 ? record.Text2 : record.Text3;
        std::memcpy(p_field, text, sizeof text);
        info_.setInfo(&record);
        ComponentInfoObj::freeInfo(&record);
        copyTextOut(text, out, outLen);
        return e_vcerrSuccess;
    }

    uint32_t value = 0;
    const int status = getU32(reply, &value, out, outLen);
    if (status != e_vcerrSuccess) return status;
    info_.getInfo(&record);
    if (attrId == kAttrValue1)
        record.Value1 = value;
    else if (attrId == kAttrValue2)
        record.Value2 = value;
    else
        record.Value3 = value;
    info_.setInfo(&record);
    ComponentInfoObj::freeInfo(&record);
    return e_vcerrSuccess;
}
