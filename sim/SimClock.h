// The instrument's real-time clock: starts at the host's local time, can be set
// by a client (host configuration attribute 38) and runs on from the set value.
// Datasets are stamped with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/TimeUtil.h"
#include "velkcomm/VCTypes.h"

class SimClock {
public:
    SimClock();

    void set(const VCT_datetime& t);
    VCT_datetime now() const;
    // The current clock reading as seconds and microseconds since 1970 (the clock
    // is local time; the conversion uses the host's time zone).
    TimeVal nowTimeVal() const;

    // Calendar helpers on a zone-less clock: microseconds since 1970-01-01 00:00.
    static int64_t toMicros(const VCT_datetime& t);
    static VCT_datetime fromMicros(int64_t us);
    static bool isValid(const VCT_datetime& t);

private:
    mutable std::mutex lock_;
    int64_t baseMicros_;
    std::chrono::steady_clock::time_point baseTick_;
};
