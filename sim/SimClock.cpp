#include "SimClock.h"

#include "velkcomm/VCTime.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days. For 1970-01-01 the year becomes 1969, era 4, yoe 369,
    // doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which the next line
    // moves into the following calendar year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kMicrosPerDay = 86400LL * 1000000LL;

}  // namespace

SimClock::SimClock(int64_t skewUs) : skewUs_(skewUs), baseTick_(std::chrono::steady_clock::now()) {
    // Until a client sets it, the clock shows the instrument's time in the host's zone.
    const TimeVal tv = acquisitionTime();
    VCT_timestamp stamp;
    VCT_datetime t;
    timeValToTimestamp(&tv, &stamp);
    timestampToDateTime(&stamp, &t);
    baseMicros_ = isValid(t) ? toMicros(t) : 0;
}

// The day is not checked against the month: 31 April passes, and toMicros carries it over to 1
// May. Second 60 likewise rolls into the next minute.
bool SimClock::isValid(const VCT_datetime& t) {
    return t.year >= 1970 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 60 && t.millisecond <= 999 && t.microsecond <= 999;
}

int64_t SimClock::toMicros(const VCT_datetime& t) {
    int64_t days = daysFromCivil(t.year, t.month, t.day);
    int64_t secs = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    return secs * 1000000 + t.millisecond * 1000 + t.microsecond;
}

VCT_datetime SimClock::fromMicros(int64_t us) {
    // A negative value would give negative remainders and wrap in the unsigned fields.
    if (us < 0) us = 0;
    int64_t days = us / kMicrosPerDay;
    int64_t rest = us % kMicrosPerDay;
    int64_t y = 1970;
    unsigned m = 1, d = 1;
    civilFromDays(days, y, m, d);
    VCT_datetime t;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(m);
    t.day = static_cast<uint16_t>(d);
    int64_t secs = rest / 1000000;
    int64_t micros = rest % 1000000;
    t.hour = static_cast<uint16_t>(secs / 3600);
    t.minute = static_cast<uint16_t>((secs % 3600) / 60);
    t.second = static_cast<uint16_t>(secs % 60);
    t.millisecond = static_cast<uint16_t>(micros / 1000);
    t.microsecond = static_cast<uint16_t>(micros % 1000);
    return t;
}

void SimClock::set(const VCT_datetime& t) {
    // Base and tick change under one lock, so now() cannot combine a new base with an old tick.
    std::lock_guard<std::mutex> g(lock_);
    baseMicros_ = toMicros(t);
    baseTick_ = std::chrono::steady_clock::now();
}

VCT_datetime SimClock::now() const {
    std::lock_guard<std::mutex> g(lock_);
    auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - baseTick_).count();
    return fromMicros(baseMicros_ + elapsed);
}

TimeVal SimClock::acquisitionTime() const {
    TimeVal tv = {0, 0};
    getTimeOfDay(&tv);
    const int64_t us = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec + skewUs_;
    int64_t sec = us / 1000000;
    int64_t usec = us % 1000000;
    if (usec < 0) {
        usec += 1000000;
        --sec;
    }
    return TimeVal{static_cast<int32_t>(sec), static_cast<int32_t>(usec)};
}
