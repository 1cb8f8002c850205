// The 16-bit integrity value that ends every velkcomm frame, computed over
// header and payload. Which computation a connection uses is the choice of its
// communication resource; packets and classes never own the object.
#pragma once

#include <cstdint>

class VCDataIntegrity {
public:
    virtual ~VCDataIntegrity() = default;

    // Starts a new computation.
    virtual void reset() = 0;
    // Feeds len bytes; the running byte count. A null block changes nothing.
    virtual int update(const uint8_t* data, int len) = 0;
    // Feeds one byte; the running byte count.
    virtual int update(uint8_t byte) = 0;
    // The result of what was fed since the last reset.
    virtual uint16_t value() = 0;
    // reset, feed the block, value(); 0 for a null block.
    virtual uint16_t compute(const uint8_t* data, int len) = 0;
};
