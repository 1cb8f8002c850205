// Wire primitives of velkcomm payloads: big-endian numbers and floats, NUL-
// terminated texts, the instrument clock and dataset time stamps. Every object
// that writes itself into a payload (configurations, datasets, identities) uses them.
// Writers take the room left, readers the bytes left; all return the number of
// bytes written or read, 0 on failure, and never touch memory outside those.
#pragma once

#include <cstdint>
#include <cstring>

#include "velkcomm/VCTypes.h"

// Length of a text on the wire: its characters and the NUL; 1 for a null text.
int stringSize(const char* s);
// Writes the characters and a NUL (a single NUL for a null text); 0 when dst
// is null or capacity is below stringSize(s).
int putString(uint8_t* dst, int capacity, const char* s);
// Reads the NUL-terminated text at src, which holds length bytes, into field
// (fieldCapacity bytes). A text whose NUL does not lie within length bytes is
// refused (0). A text longer than the field is cut to fieldCapacity - 1
// characters and terminated; the result is always the number of bytes the
// text occupies on the wire (characters + 1), so the caller stays in step with
// the fields that follow.
int getString(const uint8_t* src, int length, char* field, int fieldCapacity);
// Wire sizes of the instrument clock record and of a dataset time stamp.
inline constexpr int kDateTimeWireSize = 16;
inline constexpr int kTimestampWireSize = 12;

// 16 bytes: eight big-endian words; 0 for a null pointer or capacity/length below 16.
int putDateTime(uint8_t* dst, int capacity, const VCT_datetime* t);
int getDateTime(const uint8_t* src, int length, VCT_datetime* t);
// 12 bytes: three big-endian words; 0 for a null pointer or capacity/length below 12.
int putTimestamp(uint8_t* dst, int capacity, const VCT_timestamp* t);
int getTimestamp(const uint8_t* src, int length, VCT_timestamp* t);

// Big-endian numbers at a position the caller has already checked.
inline void putBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline uint16_t getBE16(const uint8_t* p) {
    return static_cast<uint16_t>((static_cast<uint16_t>(p[0]) << 8) | p[1]);
}
inline void putBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint32_t getBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
// Floats travel as their IEEE-754 single-precision bit pattern.
inline void putBEFloat(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putBE32(p, bits);
}
inline float getBEFloat(const uint8_t* p) {
    uint32_t bits = getBE32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
