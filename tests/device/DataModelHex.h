// Hex text helpers for the data-model tests: wire forms are compared whole as
// "00 08 02 ..." strings so that a failure prints both byte sequences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string toHex(const uint8_t* p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        if (i) s += ' ';
        s += b;
    }
    return s;
}

inline std::string toHex(const std::vector<uint8_t>& v) {
    return toHex(v.data(), static_cast<int>(v.size()));
}

inline std::vector<uint8_t> fromHex(const std::string& text) {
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
