#include "SimSupervisorClass.h"

#include "SimAcquisition.h"
#include "SimInstrumentState.h"

uint8_t SimSupervisorClass::instanceStatus(const SimRequest&) {
    return e_vcerrNotImplemented;  // the supervisor has no instances
}

SimReply SimSupervisorClass::mode(const SimRequest& r) {
    return SimAnswer::field(r, r.state.supervisorMode);
}

SimReply SimSupervisorClass::running(const SimRequest& r) {
    return SimAnswer::u8(r, r.acquisition.isRunning() ? 1 : 0);
}

// The counters travel as their low 32 bits.
SimReply SimSupervisorClass::produced(const SimRequest& r) {
    return SimAnswer::u32(r, static_cast<uint32_t>(r.acquisition.queue().produced()));
}

SimReply SimSupervisorClass::queued(const SimRequest& r) {
    return SimAnswer::u32(r, static_cast<uint32_t>(r.acquisition.queue().size()));
}

SimReply SimSupervisorClass::dropped(const SimRequest& r) {
    return SimAnswer::u32(r, static_cast<uint32_t>(r.acquisition.queue().dropped()));
}

SimReply SimSupervisorClass::start(const SimRequest& r) {
    StdCfgObj* cfg = nullptr;
    if (r.state.supervisorMode == SimInstrumentState::kModeStandard)
        cfg = &r.state.stdCfg;
    else if (r.state.supervisorMode == SimInstrumentState::kModeCalibration)
        cfg = &r.state.stdCalCfg;
    if (cfg == nullptr) return SimAnswer::nak(e_vcerrParamRange);  // sweep, arc and time-domain modes are not built in
    StdCfgData record;
    cfg->getRecord(record);
    r.acquisition.begin(record);
    return SimAnswer::methodReply(r);
}

SimReply SimSupervisorClass::stop(const SimRequest& r) {
    r.acquisition.end();
    return SimAnswer::methodReply(r);
}

SimReply SimSupervisorClass::reset(const SimRequest& r) {
    r.acquisition.end();
    r.state.supervisorMode = 0;
    return SimAnswer::response(r);
}
