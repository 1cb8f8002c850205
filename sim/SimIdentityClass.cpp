#include "SimIdentityClass.h"

#include "SimFaults.h"
#include "SimInstrumentState.h"
#include "velkcomm/VCIdentityObj.h"

namespace {

const VCT_identity& own(const SimRequest& r) {
    return r.state.identity.record();
}

SimReply twoWords(const SimRequest& r, const uint16_t* words) {
    SimAnswer::Bytes b(4);
    putBE16(b.data(), words[0]);
    putBE16(b.data() + 2, words[1]);
    return SimAnswer::response(r, std::move(b));
}

}  // namespace

uint8_t SimIdentityClass::instanceStatus(const SimRequest& r) {
    return r.h.instance == kInstrument || r.h.instance == kClient ? 0 : e_vcerrUnknownInstance;
}

SimReply SimIdentityClass::identify(const SimRequest& r) {
    VCIdentityObj received;
    if (received.deserialize(r.p, r.n) == 0) return SimAnswer::nak(e_vcerrInvalidLength);
    if (r.faults.identityRefused() || !received.isValid()) return SimAnswer::nak(e_vcerrConnRejected);
    r.session.identified = true;
    r.state.clientName = received.name();
    return SimAnswer::response(r);
}

SimReply SimIdentityClass::getAll(const SimRequest& r) {
    return SimAnswer::object(r, r.state.identity);
}

SimReply SimIdentityClass::word1(const SimRequest& r) {
    return SimAnswer::u16(r, own(r).identityWord1);
}

SimReply SimIdentityClass::word2(const SimRequest& r) {
    return SimAnswer::u16(r, own(r).identityWord2);
}

SimReply SimIdentityClass::name(const SimRequest& r) {
    return SimAnswer::text(r, own(r).name);
}

SimReply SimIdentityClass::revision(const SimRequest& r) {
    return twoWords(r, own(r).revision);
}

SimReply SimIdentityClass::revisionCode(const SimRequest& r) {
    return SimAnswer::u32(r, own(r).revisionCode);
}

SimReply SimIdentityClass::pair(const SimRequest& r) {
    return twoWords(r, own(r).identityPair);
}

SimReply SimIdentityClass::kind(const SimRequest& r) {
    return SimAnswer::u8(r, own(r).identityKind);
}
