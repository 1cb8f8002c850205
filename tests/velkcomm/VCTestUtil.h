// Helpers of the protocol tests: frames written and compared as hex text
// ("00 08 02 05 04 07 02 00 00 00"), and received frames built from a header
// and payload bytes the way the device client leaves them after a read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "velkcomm/VCPacket.h"

inline std::string hexOf(const uint8_t* p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

inline std::string hexOf(const std::vector<uint8_t>& v) {
    return hexOf(v.data(), static_cast<int>(v.size()));
}

// The bytes of a packet as it goes on the wire (totalSize bytes from offset 0).
inline std::string wireHex(const VCPacket& p) {
    return hexOf(p.buffer(), p.totalSize());
}

inline std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        v.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return v;
}

// A received frame: header and payload at offset 2, body of 6 + n + 2 bytes
// adopted with parseReceived (integrity bytes 0).
inline int receiveFrame(VCPacket& p, const VCT_header& h, const std::vector<uint8_t>& payload) {
    p.clear();
    std::memcpy(p.buffer() + 2, &h, sizeof h);
    if (!payload.empty()) std::memcpy(p.buffer() + 8, payload.data(), payload.size());
    return p.parseReceived(static_cast<int>(payload.size()) + 8);
}
