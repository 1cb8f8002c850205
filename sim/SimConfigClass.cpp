#include "SimConfigClass.h"

#include "SimAcquisition.h"
#include "SimInstrumentState.h"

uint8_t SimConfigClass::instanceStatus(const SimRequest& r) {
    return r.h.instance == kInstance ? 0 : e_vcerrUnknownInstance;
}

SimReply SimConfigClass::classFlag(const SimRequest& r) {
    return SimAnswer::field(r, r.state.configAttr1);
}

SimReply SimConfigClass::classValue(const SimRequest& r) {
    return SimAnswer::u16(r, r.state.configAttr2);
}

SimReply SimConfigClass::apply(const SimRequest& r) {
    changed(r, r.h.classId);
    return SimAnswer::methodReply(r);
}

void SimConfigClass::changed(const SimRequest& r, uint8_t classId) {
    const uint8_t mode = r.state.supervisorMode;
    const bool standard = classId == SimInstrumentState::kStdCfgClass && mode == SimInstrumentState::kModeStandard;
    const bool calibration =
        classId == SimInstrumentState::kStdCalCfgClass && mode == SimInstrumentState::kModeCalibration;
    if (!standard && !calibration) return;
    StdCfgData record;
    r.state.stdConfigOf(classId)->getRecord(record);
    r.acquisition.reconfigure(record);
}
