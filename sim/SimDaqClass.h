// The instrument's acquisition classes: the base class 5 (class attributes
// only) and the standard acquisition classes 54 and 37 (calibration), whose
// instances 1 and 2 hand out the queued datasets: one per poll (methods 4 and
// 5) or a batch behind a count byte (method 6).
#pragma once

#include <cstdint>

#include "SimAnswer.h"
#include "SimRequest.h"

class SimDaqClass {
public:
    static constexpr uint8_t kInstances = 2;
    static constexpr int kMaxDatasetsPerReply = 255;  // what the count byte can say

    static uint8_t instanceStatus(const SimRequest& r);

    // Class attributes 1-5 and the class reset.
    static SimReply activeInstance(const SimRequest& r);
    static SimReply queued(const SimRequest& r);
    static SimReply method(const SimRequest& r);
    static SimReply value4(const SimRequest& r);
    static SimReply produced(const SimRequest& r);
    static SimReply resetAttributes(const SimRequest& r);
    // Instance attribute 1: the active instance, 16 bits wide here.
    static SimReply activeInstanceWord(const SimRequest& r);
    // Methods 4 and 5: one dataset without a count byte.
    static SimReply oneDataset(const SimRequest& r);
    // Method 6: up to the 16-bit count asked for, as many as fit the reply.
    static SimReply datasetList(const SimRequest& r);
};
