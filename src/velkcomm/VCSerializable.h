// Root of every object that travels whole in a velkcomm payload: a
// configuration, a dataset, an identity, component information. Objects carry
// no type tag or length; the packet says what the payload holds.
#pragma once

#include <cstdint>

class VCSerializable {
public:
    virtual ~VCSerializable() = default;

    // Writes the wire form at buf; the number of bytes written, 0 when buf is
    // null or capacity is below what the object needs. Never throws for bad input.
    virtual int serialize(uint8_t* buf, int capacity) = 0;
    // Reads the wire form from length bytes at buf; the number of bytes taken,
    // 0 on failure. Never reads past buf + length.
    virtual int deserialize(const uint8_t* buf, int length) = 0;
    // The length serialize needs.
    virtual int serializedSize() = 0;
};
