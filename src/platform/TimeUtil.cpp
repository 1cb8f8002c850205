// Conversions between milliseconds and TimeVal (no system calls).
#include "platform/TimeUtil.h"

void timeValFromMs(TimeVal* tv, int ms) {
    if (tv == nullptr) {
        return;
    }
    tv->tv_sec = ms / 1000;
    tv->tv_usec = (ms % 1000) * 1000;
}

double msFromTimeVal(const TimeVal* tv) {
    if (tv == nullptr) {
        return 0.0;
    }
    return (static_cast<double>(tv->tv_sec) * 1000000.0 + static_cast<double>(tv->tv_usec)) / 1000.0;
}
