// The instrument's time, kept as an instrument whose clock zone is its host's
// keeps it. Its real-time clock (host configuration attribute 38) starts at
// the host's local time, can be set by a client to any reading and runs on
// from the value set; a client reads back what it set plus the time elapsed.
// Datasets are stamped with the instrument's own time base, the true time
// (plus a skew the user may ask for), whatever the clock was set to: a client
// in another time zone that sets the clock to its own wall time still gets
// stamps of the true time.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/TimeUtil.h"
#include "velkcomm/VCTypes.h"

class SimClock {
public:
    // skewUs: how far the instrument's time runs ahead of the host's (negative: behind).
    explicit SimClock(int64_t skewUs = 0);

    void set(const VCT_datetime& t);
    // The clock reading.
    VCT_datetime now() const;
    // When a dataset taken now was taken: seconds since 1970 UTC and microseconds.
    TimeVal acquisitionTime() const;

    // Calendar helpers on a zone-less clock: microseconds since 1970-01-01 00:00.
    static int64_t toMicros(const VCT_datetime& t);
    static VCT_datetime fromMicros(int64_t us);
    static bool isValid(const VCT_datetime& t);

private:
    const int64_t skewUs_;
    mutable std::mutex lock_;
    int64_t baseMicros_;
    std::chrono::steady_clock::time_point baseTick_;
};
