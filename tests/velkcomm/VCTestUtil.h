// Helpers of the protocol tests: frames written and compared as hex text
// ("00 08 02 05 04 07 02 00 00 00"), and received frames built from a header
// and payload bytes the way the device client leaves them after a read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HexBytes.h"
#include "velkcomm/VCPacket.h"

using kvt2test::bytesOf;
using kvt2test::hexOf;

// The bytes of a packet as it goes on the wire (totalSize bytes from offset 0).
inline std::string wireHex(const VCPacket& p) {
    return hexOf(p.buffer(), p.totalSize());
}

// A received frame: header and payload at offset 2, body of 6 + n + 2 bytes
// adopted with parseReceived (integrity bytes 0).
inline int receiveFrame(VCPacket& p, const VCT_header& h, const std::vector<uint8_t>& payload) {
    p.clear();
    std::memcpy(p.buffer() + 2, &h, sizeof h);
    if (!payload.empty()) std::memcpy(p.buffer() + 8, payload.data(), payload.size());
    return p.parseReceived(static_cast<int>(payload.size()) + 8);
}
