// The instrument's standard configuration (class 53) and its calibration twin
// (class 35), instance 1: fundamentals, update rate, averaging, de-embedding
// and pulse states (attributes 32-41), or all as one object. Every change to
// the configuration in force reaches the running acquisition.
#pragma once

#include "SimAnswer.h"
#include "SimRequest.h"

class SimStdCfgClass {
public:
    static SimReply numFundamentals(const SimRequest& r);
    static SimReply fundamentals(const SimRequest& r);
    static SimReply dataUpdateRate(const SimRequest& r);
    static SimReply avgWindow(const SimRequest& r);
    static SimReply avgChangePerc(const SimRequest& r);
    static SimReply deembedOpts(const SimRequest& r);
    static SimReply numSegments(const SimRequest& r);
    static SimReply segments(const SimRequest& r);
    // Attribute 40: a switch the configuration object does not keep.
    static SimReply switch40(const SimRequest& r);
    static SimReply numStates(const SimRequest& r);
    static SimReply getAll(const SimRequest& r);
    static SimReply setAll(const SimRequest& r);
    static SimReply reset(const SimRequest& r);
};
