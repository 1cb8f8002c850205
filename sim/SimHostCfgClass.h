// The instrument's host configuration (class 33, instance 1): debug level and
// output, network address and port, two free texts and the instrument clock
// (attributes 32-38), or all of them as one object.
#pragma once

#include "SimAnswer.h"
#include "SimRequest.h"

class SimHostCfgClass {
public:
    static SimReply debugLevel(const SimRequest& r);
    static SimReply debugOutput(const SimRequest& r);
    static SimReply ipAddress(const SimRequest& r);
    static SimReply port(const SimRequest& r);
    static SimReply textA(const SimRequest& r);
    static SimReply textB(const SimRequest& r);
    static SimReply clock(const SimRequest& r);
    static SimReply getAll(const SimRequest& r);
    static SimReply setAll(const SimRequest& r);
};
