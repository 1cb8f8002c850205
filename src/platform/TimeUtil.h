// Time of day for the instrument clock and dataset stamps: TimeVal (seconds
// since 1970-01-01 UTC and microseconds) and local broken-down time.
// Every conversion runs under one process-wide time lock.
#pragma once

#include <cstdint>
#include <ctime>

struct TimeVal {
    int32_t tv_sec;
    int32_t tv_usec;
};

// Now; 0, or -1 for a null tv.
int getTimeOfDay(TimeVal* tv);
// One clock reading as local broken-down time and as TimeVal; 0, or -1 when
// a pointer is null or the conversion fails.
int getLocalTimeOfDay(struct tm* out, TimeVal* tv);
// Setting the system clock is not supported: always -1.
int setTimeOfDay(const TimeVal* tv);
// Local broken-down time of *t into out; out, or null when t or out is null.
struct tm* localTime(struct tm* out, const time_t* t);
// mktime(); -1 for a null argument or an invalid time.
time_t makeTime(const struct tm* t);
void timeValFromMs(TimeVal* tv, int ms);
double msFromTimeVal(const TimeVal* tv);
