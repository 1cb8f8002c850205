// One dataset as `kvt2 serve` keeps it: every measurement entry the
// instrument reported under one time stamp, with when the server got it.
// Shared read-only between the acquisition and the HTTP threads.
#pragma once

#include "VelkKVT2API.h"

#include <cstdint>
#include <string>
#include <vector>

struct MeasuredDataset {
    uint64_t number = 0;  // datasets of this instrument so far, from 1
    KVT2_DatasetHeader header{};
    std::string time;                // the time stamp as the scan output writes it
    double receivedUnixSeconds = 0;  // the server's clock when it arrived
    std::vector<KVT2_Measurement> entries;
};
