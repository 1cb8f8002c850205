// Get-all decoding of the component information class proxy.
#include "device/KVTCComponentInfoClass.h"

#include <algorithm>
#include <cstring>

#include "velkcomm/VCWire.h"
#include "platform/TextCopy.h"

KVTCComponentInfoClass::KVTCComponentInfoClass() : VCCClass(kClassId, nullptr) {
    setObject(&info_);
}

KVTCComponentInfoClass::KVTCComponentInfoClass(uint8_t instance) : VCCClass(kClassId, nullptr, instance) {
    setObject(&info_);
}

int KVTCComponentInfoClass::buildGetAttribute(VCPacket& cmd, uint8_t attrId, bool instanceLevel) {
    if (!instanceLevel || attrId < kAttrText1 || attrId > kAttrValue3) return e_vcerrUnknownAttribute;
    return buildCommand(cmd, kSvcGetAttribute, attrId, 0, true);
}

// The component information is read-only.
int KVTCComponentInfoClass::buildSetAttribute(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int KVTCComponentInfoClass::buildInvokeMethod(VCPacket&, uint8_t, const void*, int, bool) {
    return e_vcerrNotImplemented;
}

int KVTCComponentInfoClass::buildReset(VCPacket&, bool) {
    return e_vcerrNotImplemented;
}

int KVTCComponentInfoClass::buildSetAll(VCPacket&) {
    return e_vcerrNotImplemented;
}

int KVTCComponentInfoClass::decodeGetAttribute(const VCPacket& reply, uint8_t attrId, void* out, int outLen) {
    int status = acceptReply(reply);
    if (status != e_vcerrSuccess) return status;
    if (reply.service() != kSvcGetAttribute) return e_vcerrUnknownService;
    if (reply.instance() != instance()) return e_vcerrUnknownInstance;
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
        if (outLen > 0) copyText(static_cast<char*>(out), static_cast<size_t>(outLen), text);
        return e_vcerrSuccess;
    }

    uint32_t value = 0;
    status = getU32(reply, &value, out, outLen);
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

int KVTCComponentInfoClass::decodeSetAttribute(const VCPacket& reply, uint8_t) {
    return reply.msgType() == VCPacket::kMsgResponse ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int KVTCComponentInfoClass::decodeInvokeMethod(const VCPacket&, uint8_t, void*, int) {
    return e_vcerrNotImplemented;
}
