#include "SimAttnCfgClass.h"

#include "SimInstrumentState.h"

SimReply SimAttnCfgClass::automatic(const SimRequest& r) {
    AttnCfgObj& o = r.state.attn;
    return SimAnswer::number<uint8_t>(
        r, [&] { return o.isAuto() ? 1 : 0; }, [&](uint8_t v) { o.setAuto(v != 0); });
}

SimReply SimAttnCfgClass::voltage(const SimRequest& r) {
    AttnCfgObj& o = r.state.attn;
    return SimAnswer::number<uint8_t>(
        r, [&] { return o.getVoltageAtten(); }, [&](uint8_t v) { o.setVoltageAtten(v); });
}

SimReply SimAttnCfgClass::current(const SimRequest& r) {
    AttnCfgObj& o = r.state.attn;
    return SimAnswer::number<uint8_t>(
        r, [&] { return o.getCurrentAtten(); }, [&](uint8_t v) { o.setCurrentAtten(v); });
}

SimReply SimAttnCfgClass::resetDelay(const SimRequest& r) {
    AttnCfgObj& o = r.state.attn;
    return SimAnswer::number<uint8_t>(
        r, [&] { return o.getResetDelay(); }, [&](uint8_t v) { o.setResetDelay(v); });
}
