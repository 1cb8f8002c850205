// The instrument's component information (class 32, read-only): one instance
// per component of the measurement chain, three texts (attributes 1-3), three
// numbers (4-6) and the entry count (7), or all as one object.
#pragma once

#include <cstdint>

#include "SimAnswer.h"
#include "SimRequest.h"

class SimComponentInfoClass {
public:
    static uint8_t instanceStatus(const SimRequest& r);

    static SimReply getAll(const SimRequest& r);
    static SimReply text(const SimRequest& r);
    static SimReply value(const SimRequest& r);
    static SimReply entryCount(const SimRequest& r);
};
