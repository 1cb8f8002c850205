// Conversions between local time, the instrument clock and dataset time stamps.
#include "velkcomm/VCTime.h"

#include <cstring>

namespace {

// Packs local calendar fields into decimal-digit stamps and unpacks them again. A clock reading
// and a given seconds value both go through the same packing step, which undoes the C library's
// offsets for year and month. The clock record is then filled by splitting such a stamp, so both
// forms agree digit for digit. A stamp carries no time zone, so turning it back into seconds
// depends on the local zone in force.
VCT_timestamp stampFromLocal(const struct tm& lt, int32_t usec) {
    VCT_timestamp ts;
    // A tm_year of 121, tm_mon of 3 and tm_mday of 20 give 20210000 + 400 + 20 = 20210420.
    ts.date = static_cast<uint32_t>((lt.tm_year + 1900) * 10000 + (lt.tm_mon + 1) * 100 + lt.tm_mday);
    ts.time = static_cast<uint32_t>(lt.tm_hour * 10000 + lt.tm_min * 100 + lt.tm_sec);
    ts.microseconds = static_cast<uint32_t>(usec);
    return ts;
}

}  // namespace

void timestampToDateTime(const VCT_timestamp* ts, VCT_datetime* out) {
    if (ts == nullptr || out == nullptr) return;
    out->year = static_cast<uint16_t>(ts->date / 10000);
    out->month = static_cast<uint16_t>((ts->date % 10000) / 100);
    out->day = static_cast<uint16_t>(ts->date % 100);
    out->hour = static_cast<uint16_t>(ts->time / 10000);
    out->minute = static_cast<uint16_t>((ts->time % 10000) / 100);
    out->second = static_cast<uint16_t>(ts->time % 100);
    // 123456 microseconds split into millisecond 123 and microsecond 456; the second field holds
    // only the remainder.
    out->millisecond = static_cast<uint16_t>(ts->microseconds / 1000);
    out->microsecond = static_cast<uint16_t>(ts->microseconds % 1000);
}

bool localDateTimeNow(VCT_datetime* out) {
    if (out == nullptr) return false;
    std::memset(out, 0, sizeof *out);
    struct tm lt;
    TimeVal tv;
    if (getLocalTimeOfDay(&lt, &tv) != 0) return false;
    const VCT_timestamp ts = stampFromLocal(lt, tv.tv_usec);
    timestampToDateTime(&ts, out);
    return true;
}

bool timeValToTimestamp(const TimeVal* tv, VCT_timestamp* out) {
    if (out == nullptr) return false;
    // Cleared before tv is checked, so each later failure leaves zeros.
    std::memset(out, 0, sizeof *out);
    if (tv == nullptr) return false;
    const time_t secs = static_cast<time_t>(tv->tv_sec);
    struct tm lt;
    if (localTime(&lt, &secs) == nullptr) return false;
    *out = stampFromLocal(lt, tv->tv_usec);
    return true;
}

bool timestampToTimeVal(const VCT_timestamp* ts, TimeVal* out) {
    if (out == nullptr) return false;
    out->tv_sec = 0;
    out->tv_usec = 0;
    if (ts == nullptr) return false;
    struct tm lt;
    std::memset(&lt, 0, sizeof lt);
    // Reverses the packing: 20210420 gives year 2021, stored as 121, and month 4, stored as 3.
    lt.tm_year = static_cast<int>(ts->date / 10000) - 1900;
    lt.tm_mon = static_cast<int>((ts->date % 10000) / 100) - 1;
    lt.tm_mday = static_cast<int>(ts->date % 100);
    lt.tm_hour = static_cast<int>(ts->time / 10000);
    lt.tm_min = static_cast<int>((ts->time % 10000) / 100);
    lt.tm_sec = static_cast<int>(ts->time % 100);
    lt.tm_isdst = -1;  // let the conversion decide on daylight saving time
    const time_t secs = makeTime(&lt);
    if (secs == static_cast<time_t>(-1)) return false;
    out->tv_sec = static_cast<int32_t>(secs);
    out->tv_usec = static_cast<int32_t>(ts->microseconds);
    return true;
}
