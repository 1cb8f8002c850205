#include "SimComponentInfoClass.h"

#include "SimInstrumentState.h"
#include "device/KVTCComponentInfoClass.h"

uint8_t SimComponentInfoClass::instanceStatus(const SimRequest& r) {
    ComponentInfoObj o;
    return r.state.componentInfo(r.h.instance, o) ? 0 : e_vcerrUnknownInstance;
}

SimReply SimComponentInfoClass::getAll(const SimRequest& r) {
    ComponentInfoObj o;
    r.state.componentInfo(r.h.instance, o);
    return SimAnswer::object(r, o);
}

SimReply SimComponentInfoClass::text(const SimRequest& r) {
    ComponentInfoObj o;
    r.state.componentInfo(r.h.instance, o);
    char buf[ComponentInfoData::kTextSize + 1] = {};
    o.getText(r.h.attrId, buf, sizeof buf);
    return SimAnswer::text(r, buf);
}

SimReply SimComponentInfoClass::value(const SimRequest& r) {
    ComponentInfoObj o;
    r.state.componentInfo(r.h.instance, o);
    return SimAnswer::u32(r, o.getValue(r.h.attrId - KVTCComponentInfoClass::kAttrText3));
}

SimReply SimComponentInfoClass::entryCount(const SimRequest& r) {
    ComponentInfoObj o;
    r.state.componentInfo(r.h.instance, o);
    return SimAnswer::u8(r, o.getNumEntries());
}
