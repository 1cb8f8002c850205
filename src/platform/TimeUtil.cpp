// Time of day and conversions between milliseconds and TimeVal. Seconds and
// microseconds come from one reading of the clock, so the microseconds belong
// to the same second.
#include "platform/TimeUtil.h"

#include <mutex>

#include "platform/SystemClock.h"

namespace {

// Serialises the local-time conversions of the whole process.
std::mutex& timeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

int getTimeOfDay(TimeVal* tv) {
    if (tv == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(timeLock());
    return readSystemClock(tv) ? 0 : -1;
}

int getLocalTimeOfDay(struct tm* out, TimeVal* tv) {
    if (out == nullptr || tv == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(timeLock());
    TimeVal now;
    if (!readSystemClock(&now)) {
        return -1;
    }
    const time_t seconds = static_cast<time_t>(now.tv_sec);
    if (!toLocalTime(&seconds, out)) {
        return -1;
    }
    *tv = now;
    return 0;
}

// The library never sets the host's clock.
int setTimeOfDay(const TimeVal*) {
    return -1;
}

struct tm* localTime(struct tm* out, const time_t* t) {
    if (out == nullptr || t == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(timeLock());
    return toLocalTime(t, out) ? out : nullptr;
}

time_t makeTime(const struct tm* t) {
    if (t == nullptr) {
        return static_cast<time_t>(-1);
    }
    std::lock_guard<std::mutex> guard(timeLock());
    struct tm copy = *t;
    return mktime(&copy);
}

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
