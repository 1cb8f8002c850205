// Integrity by a complemented 16-bit byte sum: the plain wrap-around sum of
// the unsigned bytes, then 0xFFFF - sum. Offered to instruments that check
// their frames; the library itself connects without integrity.
#pragma once

#include <atomic>

#include "velkcomm/VCDataIntegrity.h"

class Checksum16 : public VCDataIntegrity {
public:
    Checksum16() = default;
    ~Checksum16() override = default;

    void reset() override;
    int update(const uint8_t* data, int len) override;
    int update(uint8_t byte) override;
    uint16_t value() override;
    // Computed in local state, so the library-wide instance can serve several
    // connections at once; the result is also left as this object's value.
    uint16_t compute(const uint8_t* data, int len) override;

    // The library-wide instance; it outlives every connection.
    static Checksum16& shared();

private:
    std::atomic<uint16_t> sum_{0};
    std::atomic<int32_t> count_{0};
};
