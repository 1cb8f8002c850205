// The integrity of a connection that checks nothing: every value is 0. The
// library's TCP and serial connections use it, so every frame sent carries
// integrity bytes 0 and every frame accepted must carry 0.
#pragma once

#include "velkcomm/VCDataIntegrity.h"

class NullDataIntegrity : public VCDataIntegrity {
public:
    NullDataIntegrity() = default;
    ~NullDataIntegrity() override = default;

    void reset() override {}
    int update(const uint8_t*, int) override { return 0; }
    int update(uint8_t) override { return 0; }
    uint16_t value() override { return 0; }
    uint16_t compute(const uint8_t*, int) override { return 0; }

    // The library-wide instance; it outlives every connection.
    static NullDataIntegrity& shared();
};
