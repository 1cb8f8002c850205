// Builders for the frames that carry no class request: the negative
// acknowledgement (NAK) that refuses a command with a status code, the
// acknowledgement of a command without data, and the heartbeat.
#pragma once

#include <cstdint>

#include "velkcomm/VCPacket.h"

class VCDataIntegrity;

class VCPacketAsm {
public:
    // Header copied from the refused command with message type 0, payload one
    // byte (code), length 9. Integrity from integrity, 0 without one.
    // Returns the status of finalize.
    static int makeNak(VCPacket& packet, const VCT_header& requestHeader, uint8_t code, VCDataIntegrity* integrity);
    // code := payload byte 0: 1, or 10 (code 0) for an empty payload.
    static int getNakCode(const VCPacket& packet, uint8_t& code);
    // Header {4, connInst, 0, 0, 0, 0}, no payload. Does not clear the buffer.
    static int makeHeartbeat(VCPacket& packet, uint8_t connInst, VCDataIntegrity* integrity);
    // Acknowledgement of a command: the command's header with message type 1
    // and connInst replaced, no payload.
    static int makeAck(VCPacket& packet, const VCT_header& commandHeader, uint8_t connInst, VCDataIntegrity* integrity);
};
