#include "SimStdCfgClass.h"

#include "SimConfigClass.h"
#include "SimInstrumentState.h"

namespace {

StdCfgObj& cfg(const SimRequest& r) {
    return *r.state.stdConfigOf(r.h.classId);
}

// A set that was taken changes the configuration.
SimReply followed(const SimRequest& r, SimReply reply) {
    if (!r.isGet() && reply.nakCode == 0) SimConfigClass::changed(r, r.h.classId);
    return reply;
}

template <typename T, typename Get, typename Set>
SimReply number(const SimRequest& r, Get get, Set set) {
    return followed(r, SimAnswer::number<T>(r, get, set));
}

// A block of fixed size: the fundamentals or the de-embedding segments.
using Writer = int (StdCfgObj::*)(uint8_t*, int);
using Reader = int (StdCfgObj::*)(const uint8_t*, int);
SimReply block(const SimRequest& r, int size, Writer write, Reader read) {
    StdCfgObj& o = cfg(r);
    if (r.isGet()) {
        SimAnswer::Bytes b(static_cast<size_t>(size));
        (o.*write)(b.data(), size);
        return SimAnswer::response(r, std::move(b));
    }
    if (r.n != size) return SimAnswer::nak(e_vcerrInvalidLength);
    (o.*read)(r.p, r.n);
    return followed(r, SimAnswer::response(r));
}

}  // namespace

SimReply SimStdCfgClass::numFundamentals(const SimRequest& r) {
    StdCfgObj& o = cfg(r);
    return number<uint8_t>(
        r, [&] { return o.getNumFundamentals(); }, [&](uint8_t v) { o.setNumFundamentals(v); });
}

SimReply SimStdCfgClass::fundamentals(const SimRequest& r) {
    return block(r, StdCfgObj::kFundamentalsWireSize, &StdCfgObj::serializeFundamentals,
                 &StdCfgObj::deserializeFundamentals);
}

SimReply SimStdCfgClass::dataUpdateRate(const SimRequest& r) {
    StdCfgObj& o = cfg(r);
    return number<uint32_t>(
        r, [&] { return static_cast<uint32_t>(o.getDataUpdateRate()); },
        [&](uint32_t v) { o.setDataUpdateRate(static_cast<int32_t>(v)); });
}

SimReply SimStdCfgClass::avgWindow(const SimRequest& r) {
    StdCfgObj& o = cfg(r);
    return number<uint8_t>(
        r, [&] { return o.getAvgWindow(); }, [&](uint8_t v) { o.setAvgWindow(v); });
}

SimReply SimStdCfgClass::avgChangePerc(const SimRequest& r) {
    StdCfgObj& o = cfg(r);
    return number<uint16_t>(
        r, [&] { return o.getAvgChangePerc(); }, [&](uint16_t v) { o.setAvgChangePerc(v); });
}

SimReply SimStdCfgClass::deembedOpts(const SimRequest& r) {
    StdCfgObj& o = cfg(r);
    return number<uint8_t>(
        r, [&] { return o.getDeembedOpts(); }, [&](uint8_t v) { o.setDeembedOpts(v); });
}

SimReply SimStdCfgClass::numSegments(const SimRequest& r) {
    StdCfgObj& o = cfg(r);
    return number<uint8_t>(
        r, [&] { return o.getNumSegments(); }, [&](uint8_t v) { o.setNumSegments(v); });
}

SimReply SimStdCfgClass::segments(const SimRequest& r) {
    return block(r, StdCfgObj::kSegmentsWireSize, &StdCfgObj::serializeSegments, &StdCfgObj::deserializeSegments);
}

SimReply SimStdCfgClass::switch40(const SimRequest& r) {
    const bool standard = r.h.classId == SimInstrumentState::kStdCfgClass;
    return followed(r, SimAnswer::field(r, standard ? r.state.stdSwitch40 : r.state.stdCalSwitch40));
}

SimReply SimStdCfgClass::numStates(const SimRequest& r) {
    StdCfgObj& o = cfg(r);
    return number<uint8_t>(
        r, [&] { return o.getNumStates(); }, [&](uint8_t v) { o.setNumStates(v); });
}

SimReply SimStdCfgClass::getAll(const SimRequest& r) {
    return SimAnswer::object(r, cfg(r));
}

SimReply SimStdCfgClass::setAll(const SimRequest& r) {
    StdCfgObj received;
    if (received.deserialize(r.p, r.n) == 0) return SimAnswer::nak(e_vcerrInvalidLength);
    cfg(r).copyFrom(received);
    SimConfigClass::changed(r, r.h.classId);
    return SimAnswer::response(r);
}

SimReply SimStdCfgClass::reset(const SimRequest& r) {
    cfg(r).setDefaults();
    SimConfigClass::changed(r, r.h.classId);
    return SimAnswer::response(r);
}
