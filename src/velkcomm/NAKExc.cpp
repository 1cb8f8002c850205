// The exception that carries a protocol status code upward.
#include "velkcomm/NAKExc.h"

#include <cstdio>

// Keeps the status byte beside a message built from it, so code 21 reads "NAK error code=21"; copy
// and assignment carry both along.
NAKExc::NAKExc(uint8_t code) : Exc(), code_(code) {
    char text[Exc::kMessageSize];
    std::snprintf(text, sizeof text, "NAK error code=%d", static_cast<int>(code));
    setMessage(text);
}

NAKExc::NAKExc(const NAKExc& other) : Exc(other), code_(other.code_) {}

NAKExc& NAKExc::operator=(const NAKExc& other) {
    if (this != &other) {
        Exc::operator=(other);
        code_ = other.code_;
    }
    return *this;
}
