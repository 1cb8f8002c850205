// One command frame as the instrument's class handlers see it: the frame's
// header and payload, the connection it came on, and the parts of the
// instrument a handler may change. The dispatcher builds one per frame and
// holds the instrument lock while a handler runs.
#pragma once

#include <cstdint>

#include "SimDispatcher.h"
#include "velkcomm/VCCClass.h"
#include "velkcomm/VCPacket.h"

class SimAcquisition;
class SimFaults;
class SimInstrumentState;
struct SimOptions;

struct SimRequest {
    SimInstrumentState& state;
    SimAcquisition& acquisition;
    const SimOptions& options;
    SimFaults& faults;
    SimSession& session;
    const VCT_header& h;
    const uint8_t* p;  // payload; null only when n is 0
    int n;             // payload length

    bool isGet() const { return h.service == VCCClass::kSvcGetAttribute; }
};
