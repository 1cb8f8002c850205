// The instrument's supervisor (class 3, class level only): the acquisition
// mode (attribute 1), whether acquisition runs and the dataset counters
// (attributes 2-5), and the methods that start (6) and stop (7) acquisition
// in the mode set.
#pragma once

#include <cstdint>

#include "SimAnswer.h"
#include "SimRequest.h"

class SimSupervisorClass {
public:
    static uint8_t instanceStatus(const SimRequest& r);

    static SimReply mode(const SimRequest& r);
    static SimReply running(const SimRequest& r);
    static SimReply produced(const SimRequest& r);
    static SimReply queued(const SimRequest& r);
    static SimReply dropped(const SimRequest& r);
    static SimReply start(const SimRequest& r);
    static SimReply stop(const SimRequest& r);
    static SimReply reset(const SimRequest& r);
};
