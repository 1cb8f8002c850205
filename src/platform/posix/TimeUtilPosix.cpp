// Time of day on POSIX. Seconds and microseconds come from one reading of
// the real-time clock, so the microseconds belong to the same second.
#include <time.h>

#include <mutex>

#include "platform/TimeUtil.h"

namespace {

// Serialises the local-time conversions of the whole process.
std::mutex& timeLock() {
    static std::mutex lock;
    return lock;
}

bool readClock(TimeVal* tv) {
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        return false;
    }
    tv->tv_sec = static_cast<int32_t>(ts.tv_sec);
    tv->tv_usec = static_cast<int32_t>(ts.tv_nsec / 1000);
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
    time_t seconds = static_cast<time_t>(now.tv_sec);
    if (localtime_r(&seconds, out) == nullptr) {
        return -1;
    }
    *tv = now;
    return 0;
}

int setTimeOfDay(const TimeVal*) { return -1; }

struct tm* localTime(struct tm* out, const time_t* t) {
    if (out == nullptr || t == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(timeLock());
    return localtime_r(t, out);
}

time_t makeTime(const struct tm* t) {
    if (t == nullptr) {
        return static_cast<time_t>(-1);
    }
    std::lock_guard<std::mutex> guard(timeLock());
    struct tm copy = *t;
    return mktime(&copy);
}
