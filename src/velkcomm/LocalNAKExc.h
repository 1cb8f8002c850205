// A status code produced on the client side while a command was built or a
// reply decoded (as opposed to one the instrument sent). Caught as NAKExc.
#pragma once

#include "velkcomm/NAKExc.h"

class LocalNAKExc : public NAKExc {
public:
    // Message "Local KVT2 error code=%d".
    explicit LocalNAKExc(uint8_t code);
    ~LocalNAKExc() override = default;
};
