// Time of day on Windows. Seconds and microseconds come from one reading of
// the system clock, so the microseconds belong to the same second.
#include <windows.h>

#include <ctime>
#include <mutex>

#include "platform/TimeUtil.h"

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr unsigned long long kEpochOffset100ns = 116444736000000000ULL;

// Serialises the local-time conversions of the whole process.
std::mutex& timeLock() {
    static std::mutex lock;
    return lock;
}

bool readClock(TimeVal* tv) {
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    const unsigned long long t =
        (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    if (t < kEpochOffset100ns) {
        return false;
    }
    const unsigned long long us = (t - kEpochOffset100ns) / 10;
    tv->tv_sec = static_cast<int32_t>(us / 1000000);
    tv->tv_usec = static_cast<int32_t>(us % 1000000);
    return true;
}

}  // namespace

int getTimeOfDay(TimeVal* tv) {
    if (tv == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(timeLock());
    return readClock(tv) ? 0 : -1;
}

int getLocalTimeOfDay(struct tm* out, TimeVal* tv) {
    if (out == nullptr || tv == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(timeLock());
    TimeVal now;
    if (!readClock(&now)) {
        return -1;
    }
    const time_t seconds = static_cast<time_t>(now.tv_sec);
    if (localtime_s(out, &seconds) != 0) {
        return -1;
    }
    *tv = now;
    return 0;
}

struct tm* localTime(struct tm* out, const time_t* t) {
    if (out == nullptr || t == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(timeLock());
    return localtime_s(out, t) == 0 ? out : nullptr;
}

time_t makeTime(const struct tm* t) {
    if (t == nullptr) {
        return static_cast<time_t>(-1);
    }
    std::lock_guard<std::mutex> guard(timeLock());
    struct tm copy = *t;
    return mktime(&copy);
}
