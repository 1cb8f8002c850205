// Bytes written and compared as hex text ("00 08 02 05 04 07 02 00 00 00"),
// so that a failed comparison of two frames prints both whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvt2test {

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

// The bytes of hex text: pairs of hex digits; blanks, line breaks and any
// other character between them are passed over.
inline std::vector<uint8_t> bytesOf(const std::string& text) {
    std::vector<uint8_t> out;
    unsigned v = 0;
    int digits = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        if (d < 0) continue;
        v = v * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    return out;
}

}  // namespace kvt2test
