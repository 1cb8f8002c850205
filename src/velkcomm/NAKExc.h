// Carries a protocol status code upward as an exception: a NAK code the
// instrument returned, or the status of an exchange that failed. The
// instrument client turns it back into the status it reports.
#pragma once

#include <cstdint>

#include "platform/Exc.h"

class NAKExc : public Exc {
public:
    // Message "NAK error code=%d".
    explicit NAKExc(uint8_t code);
    NAKExc(const NAKExc& other);
    NAKExc& operator=(const NAKExc& other);
    ~NAKExc() override = default;

    uint8_t code() const { return code_; }

private:
    uint8_t code_;
};
