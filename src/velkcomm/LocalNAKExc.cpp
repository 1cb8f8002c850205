// A status code raised on the client side, caught as a NAKExc.
#include "velkcomm/LocalNAKExc.h"

#include <cstdio>

LocalNAKExc::LocalNAKExc(uint8_t code) : NAKExc(code) {
    char text[Exc::kMessageSize];
    std::snprintf(text, sizeof text, "Local KVT2 error code=%d", static_cast<int>(code));
    setMessage(text);
}
