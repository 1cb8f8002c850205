// The instrument's request handling: takes one command frame's header and
// payload, applies it to the instrument state and says what to answer — a
// response, a method reply or a NAK with the protocol status code. It knows
// nothing of sockets; a connection feeds it frames and sends what it returns.
#pragma once

#include <cstdint>
#include <vector>

#include "velkcomm/VCConnectionObj.h"
#include "velkcomm/VCIdentityObj.h"
#include "velkcomm/VCPacket.h"

class SimInstrumentState;
class SimAcquisition;
class SimFaults;
struct SimOptions;

// What one connection has established with the instrument.
struct SimSession {
    uint8_t connInst = 0;     // connection class instance; 0 before the create
    bool identified = false;  // the client identity was accepted
    VCConnectionObj conn;     // connection parameters the client set
};

// The answer to one frame.
struct SimReply {
    bool send = true;        // false: nothing is sent (heartbeats)
    uint8_t nakCode = 0;     // != 0: a NAK with this code, header copied from the request
    VCT_header header = {};  // header of a response or method reply
    std::vector<uint8_t> payload;
};

class SimDispatcher {
public:
    SimDispatcher(SimInstrumentState& state, SimAcquisition& acquisition, const SimOptions& options, SimFaults& faults);

    SimReply handle(const VCT_header& request, const uint8_t* payload, int length, SimSession& session);
    // The connection is gone: its connection instance becomes free again.
    void endSession(SimSession& session);

private:
    SimInstrumentState& state_;
    SimAcquisition& acquisition_;
    const SimOptions& options_;
    SimFaults& faults_;
};
