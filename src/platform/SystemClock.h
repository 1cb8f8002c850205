// The system's real-time clock and local-time conversion, as the time-of-day
// functions use them. Each back end implements these; callers serialise.
#pragma once

#include <ctime>

#include "platform/TimeUtil.h"

// One reading of the real-time clock: seconds and microseconds since 1970.
bool readSystemClock(TimeVal* tv);
// Seconds since 1970 as local broken-down time.
bool toLocalTime(const time_t* t, struct tm* out);
