// The instrument's attenuation configuration (class 34, instance 1):
// automatic attenuation, the voltage and current channel attenuations and the
// reset delay (attributes 32-35, one byte each); the whole object travels as
// every plain configuration's does (SimConfigClass).
#pragma once

#include "SimAnswer.h"
#include "SimRequest.h"

class SimAttnCfgClass {
public:
    static SimReply automatic(const SimRequest& r);
    static SimReply voltage(const SimRequest& r);
    static SimReply current(const SimRequest& r);
    static SimReply resetDelay(const SimRequest& r);
};
