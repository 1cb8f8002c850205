#include "SimHostCfgClass.h"

#include "SimInstrumentState.h"

namespace {

using Getter = char* (HostCfgObj::*)(char*, int);
using Setter = void (HostCfgObj::*)(const char*);

// A text attribute: read with its NUL; a set takes the text up to its NUL.
SimReply text(const SimRequest& r, Getter get, Setter set) {
    HostCfgObj& o = r.state.host;
    char buf[HostCfgData::kTextSize + 1] = {};
    if (r.isGet()) {
        (o.*get)(buf, sizeof buf);
        return SimAnswer::text(r, buf);
    }
    if (getString(r.p, r.n, buf, HostCfgData::kTextSize) == 0) return SimAnswer::nak(e_vcerrInvalidLength);
    (o.*set)(buf);
    return SimAnswer::response(r);
}

}  // namespace

SimReply SimHostCfgClass::debugLevel(const SimRequest& r) {
    HostCfgObj& o = r.state.host;
    return SimAnswer::number<uint8_t>(
        r, [&] { return o.getDebugLevel(); }, [&](uint8_t v) { o.setDebugLevel(v); });
}

SimReply SimHostCfgClass::debugOutput(const SimRequest& r) {
    return text(r, &HostCfgObj::getDebugOutput, &HostCfgObj::setDebugOutput);
}

SimReply SimHostCfgClass::ipAddress(const SimRequest& r) {
    return text(r, &HostCfgObj::getIPAddress, &HostCfgObj::setIPAddress);
}

SimReply SimHostCfgClass::port(const SimRequest& r) {
    HostCfgObj& o = r.state.host;
    return SimAnswer::number<uint16_t>(
        r, [&] { return o.getPort(); }, [&](uint16_t v) { o.setPort(v); });
}

SimReply SimHostCfgClass::textA(const SimRequest& r) {
    return text(r, &HostCfgObj::getTextA, &HostCfgObj::setTextA);
}

SimReply SimHostCfgClass::textB(const SimRequest& r) {
    return text(r, &HostCfgObj::getTextB, &HostCfgObj::setTextB);
}

// The clock reads as it runs; a set must be a valid date and time.
SimReply SimHostCfgClass::clock(const SimRequest& r) {
    if (r.isGet()) {
        const VCT_datetime now = r.state.clock.now();
        SimAnswer::Bytes b(kDateTimeWireSize);
        putDateTime(b.data(), kDateTimeWireSize, &now);
        return SimAnswer::response(r, std::move(b));
    }
    VCT_datetime t;
    if (r.n != kDateTimeWireSize || getDateTime(r.p, r.n, &t) != kDateTimeWireSize)
        return SimAnswer::nak(e_vcerrInvalidLength);
    if (!SimClock::isValid(t)) return SimAnswer::nak(e_vcerrParamRange);
    r.state.clock.set(t);
    r.state.host.setClock(&t);
    return SimAnswer::response(r);
}

SimReply SimHostCfgClass::getAll(const SimRequest& r) {
    const VCT_datetime now = r.state.clock.now();
    r.state.host.setClock(&now);
    return SimAnswer::object(r, r.state.host);
}

SimReply SimHostCfgClass::setAll(const SimRequest& r) {
    HostCfgObj received;
    if (received.deserialize(r.p, r.n) == 0) return SimAnswer::nak(e_vcerrInvalidLength);
    r.state.host.copyFrom(received);
    VCT_datetime t;
    received.getClock(&t);
    if (SimClock::isValid(t)) r.state.clock.set(t);  // an object that never held a clock reading leaves it alone
    return SimAnswer::response(r);
}
