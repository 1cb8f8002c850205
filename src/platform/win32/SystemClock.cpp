// The real-time clock and local time on Windows.
#include "platform/SystemClock.h"

#include <windows.h>

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr unsigned long long kEpochOffset100ns = 116444736000000000ULL;

}  // namespace

bool readSystemClock(TimeVal* tv) {
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    const unsigned long long t = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // An earlier time would wrap round in the unsigned subtraction below; it is refused and tv
    // stays untouched.
    if (t < kEpochOffset100ns) {
        return false;
    }
    const unsigned long long us = (t - kEpochOffset100ns) / 10;
    // Units of 100 ns were divided by 10 to get microseconds: 1,500,000 of them give 1 s and
    // 500,000 us.
    tv->tv_sec = static_cast<int32_t>(us / 1000000);
    tv->tv_usec = static_cast<int32_t>(us % 1000000);
    return true;
}

bool toLocalTime(const time_t* t, struct tm* out) {
    return localtime_s(out, t) == 0;
}
