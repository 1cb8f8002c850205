#include "SimConnectionClass.h"

#include "SimInstrumentState.h"

uint8_t SimConnectionClass::instanceStatus(const SimRequest& r) {
    return r.h.instance == r.session.connInst ? 0 : e_vcerrUnknownInstance;
}

SimReply SimConnectionClass::create(const SimRequest& r) {
    const uint8_t inst = r.state.allocateConnection();
    if (inst == 0) return SimAnswer::nak(e_vcerrNoMemory);
    r.state.releaseConnection(r.session.connInst);  // a second create replaces the first
    r.session.connInst = inst;
    r.session.identified = false;
    r.session.conn.setDefaults();
    SimReply reply = SimAnswer::response(r);
    reply.header.instance = inst;
    return reply;
}

SimReply SimConnectionClass::remove(const SimRequest& r) {
    r.state.releaseConnection(r.session.connInst);
    r.session.connInst = 0;
    r.session.identified = false;
    return SimAnswer::response(r);
}

SimReply SimConnectionClass::reset(const SimRequest& r) {
    r.session.conn.setDefaults();
    return SimAnswer::response(r);
}

SimReply SimConnectionClass::getAll(const SimRequest& r) {
    return SimAnswer::object(r, r.session.conn);
}

SimReply SimConnectionClass::setAll(const SimRequest& r) {
    VCConnectionObj received;
    if (received.deserialize(r.p, r.n) == 0) return SimAnswer::nak(e_vcerrInvalidLength);
    r.session.conn.assign(received);
    return SimAnswer::response(r);
}
