// The instrument's feature set (class 52, read-only): the class lists its
// instances, one per feature; each has a name (attribute 1), an
// availability (2) and a value (3), or all as one object.
#pragma once

#include <cstdint>

#include "SimAnswer.h"
#include "SimRequest.h"

class SimFeatureClass {
public:
    static uint8_t instanceStatus(const SimRequest& r);

    static SimReply instanceList(const SimRequest& r);
    static SimReply getAll(const SimRequest& r);
    static SimReply name(const SimRequest& r);
    static SimReply available(const SimRequest& r);
    static SimReply value(const SimRequest& r);
};
