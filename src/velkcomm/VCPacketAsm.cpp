// Builds NAK, acknowledgement and heartbeat frames.
#include "velkcomm/VCPacketAsm.h"

#include "velkcomm/VCAssert.h"
#include "velkcomm/VCDataIntegrity.h"
#include "velkcomm/VCStatus.h"

namespace {

// Builds small frames that carry a header and at most one payload byte. Each builder sets the
// header first and then hands over to seal, which fixes the length, computes the integrity value
// and finalizes the packet, whose status is returned.
constexpr const char* kSourcePath = "..\\..\\..\\Libraries\\velkcomm\\source\\VCPacketAsm";

// Steps 2 to 4 of building any frame: length, integrity over the final span, finalize.
int seal(VCPacket& packet, int payloadLen, VCDataIntegrity* integrity) {
    packet.setPayloadLength(payloadLen);
    // The covered span is derived from the length just set and includes the header, so both must
    // be in place before this call.
    const uint16_t v = integrity ? integrity->compute(packet.integrityData(), packet.integrityLength()) : 0;
    packet.setIntegrity(v);
    return packet.finalize();
}

}  // namespace

int VCPacketAsm::makeNak(VCPacket& packet, const VCT_header& requestHeader, uint8_t code, VCDataIntegrity* integrity) {
    // Fetched before clear to test for a usable buffer; clear zeroes the bytes but keeps the
    // address valid.
    uint8_t* p_msg = packet.payload();
    VC_ASSERT(p_msg != nullptr, "p_msg != 0", kSourcePath);
    if (p_msg == nullptr) return e_vcerrNoRoom;
    packet.clear();
    VCT_header h = requestHeader;
    h.msgType = VCPacket::kMsgNak;
    packet.setHeader(h);
    p_msg[0] = code;  // offset 8 exists in every usable buffer
    return seal(packet, 1, integrity);
}

int VCPacketAsm::getNakCode(const VCPacket& packet, uint8_t& code) {
    code = 0;
    const uint8_t* p_msg = packet.payload();
    VC_ASSERT(p_msg != nullptr, "p_msg != 0", kSourcePath);
    if (p_msg == nullptr || packet.payloadLength() < 1) return e_vcerrInvalidLength;
    code = p_msg[0];
    return e_vcerrSuccess;
}

int VCPacketAsm::makeHeartbeat(VCPacket& packet, uint8_t connInst, VCDataIntegrity* integrity) {
    const VCT_header h = {VCPacket::kMsgHeartbeat, connInst, 0, 0, 0, 0};
    // Old payload bytes may remain, but with payload length 0 they are neither covered by the
    // integrity value nor counted in the total size of 10.
    packet.setHeader(h);
    return seal(packet, 0, integrity);
}

int VCPacketAsm::makeAck(VCPacket& packet, const VCT_header& commandHeader, uint8_t connInst,
                         VCDataIntegrity* integrity) {
    // Service, class, instance and attribute stay as in the command, so the reply names what it
    // answers.
    VCT_header h = commandHeader;
    h.msgType = VCPacket::kMsgResponse;
    h.connInst = connInst;
    packet.clear();
    packet.setHeader(h);
    return seal(packet, 0, integrity);
}
