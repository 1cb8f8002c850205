// The real-time clock and local time on POSIX.
#include "platform/SystemClock.h"

#include <time.h>

// Reads the real-time clock and converts times to local time; nanoseconds are cut to whole
// microseconds, so 999999999 becomes 999999.
bool readSystemClock(TimeVal* tv) {
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        return false;
    }
    tv->tv_sec = static_cast<int32_t>(ts.tv_sec);
    tv->tv_usec = static_cast<int32_t>(ts.tv_nsec / 1000);
    return true;
}

bool toLocalTime(const time_t* t, struct tm* out) {
    return localtime_r(t, out) != nullptr;
}
