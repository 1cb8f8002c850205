// Big-endian numbers, floats, texts and time records in payloads.
#include "velkcomm/VCWire.h"

#include <cstring>

// Moves texts and time records between memory and a big-endian payload. Each function checks its
// pointers and sizes before storing anything, so a 0 return leaves the destination as it was. On
// success the return value is the step to the next field, which lets callers chain calls.
int stringSize(const char* s) {
    if (s == nullptr) return 1;
    return static_cast<int>(std::strlen(s)) + 1;
}

int putString(uint8_t* dst, int capacity, const char* s) {
    if (dst == nullptr) return 0;
    const int n = stringSize(s);
    if (capacity < n) return 0;
    // For a null text n is 1, so there is nothing to copy and only the NUL below is written.
    if (s != nullptr) std::memcpy(dst, s, static_cast<size_t>(n - 1));
    dst[n - 1] = 0;
    return n;
}

int getString(const uint8_t* src, int length, char* field, int fieldCapacity) {
    // A negative length must stop here, because the cast to size_t below would turn it into a huge
    // search range.
    if (src == nullptr || field == nullptr || fieldCapacity <= 0 || length <= 0) return 0;
    // The text must end inside the bytes we were given.
    const void* nul = std::memchr(src, 0, static_cast<size_t>(length));
    if (nul == nullptr) return 0;
    const int textLen = static_cast<int>(static_cast<const uint8_t*>(nul) - src);
    // One byte stays free for the NUL: "ABCDEF" into a 4-byte field has textLen 6 and copyLen 3,
    // stores "ABC" and returns 7.
    const int copyLen = textLen < fieldCapacity - 1 ? textLen : fieldCapacity - 1;
    std::memcpy(field, src, static_cast<size_t>(copyLen));
    field[copyLen] = '\0';
    return textLen + 1;
}

int putDateTime(uint8_t* dst, int capacity, const VCT_datetime* t) {
    if (dst == nullptr || t == nullptr || capacity < kDateTimeWireSize) return 0;
    const uint16_t words[8] = {t->year,   t->month,  t->day,         t->hour,
                               t->minute, t->second, t->millisecond, t->microsecond};
    // Word i lands at offset 2 * i, so the array order above must match the offsets getDateTime
    // reads.
    for (int i = 0; i < 8; ++i) putBE16(dst + 2 * i, words[i]);
    return kDateTimeWireSize;
}

int getDateTime(const uint8_t* src, int length, VCT_datetime* t) {
    if (src == nullptr || t == nullptr || length < kDateTimeWireSize) return 0;
    t->year = getBE16(src + 0);
    t->month = getBE16(src + 2);
    t->day = getBE16(src + 4);
    t->hour = getBE16(src + 6);
    t->minute = getBE16(src + 8);
    t->second = getBE16(src + 10);
    t->millisecond = getBE16(src + 12);
    t->microsecond = getBE16(src + 14);
    return kDateTimeWireSize;
}

int putTimestamp(uint8_t* dst, int capacity, const VCT_timestamp* t) {
    if (dst == nullptr || t == nullptr || capacity < kTimestampWireSize) return 0;
    // A date of 20240315 (0x0134D7BB) goes out as 01 34 D7 BB.
    putBE32(dst + 0, t->date);
    putBE32(dst + 4, t->time);
    putBE32(dst + 8, t->microseconds);
    return kTimestampWireSize;
}

int getTimestamp(const uint8_t* src, int length, VCT_timestamp* t) {
    if (src == nullptr || t == nullptr || length < kTimestampWireSize) return 0;
    t->date = getBE32(src + 0);
    t->time = getBE32(src + 4);
    t->microseconds = getBE32(src + 8);
    return kTimestampWireSize;
}
