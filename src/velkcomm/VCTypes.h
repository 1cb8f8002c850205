// Basic protocol types shared by every layer that speaks velkcomm: the frame
// length field, the instrument clock (VCT_datetime) and the dataset time stamp
// (VCT_timestamp). The two records are also boundary records of the public header.
#pragma once

#include <stdint.h>

// The length field at the start of every frame.
typedef uint16_t VCT_SIZE;

#ifndef KVT2_VCT_DATETIME_DEFINED
#define KVT2_VCT_DATETIME_DEFINED
// Date and time of the instrument clock, host byte order in memory, eight
// big-endian words on the wire.
typedef struct VCT_datetime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t millisecond;
    uint16_t microsecond;
} VCT_datetime;
#endif

#ifndef KVT2_VCT_TIMESTAMP_DEFINED
#define KVT2_VCT_TIMESTAMP_DEFINED
// Time stamp of a dataset: date as yyyymmdd, time of day as hhmmss and the
// microseconds within the second; three big-endian words on the wire.
typedef struct VCT_timestamp {
    uint32_t date;
    uint32_t time;
    uint32_t microseconds;
} VCT_timestamp;
#endif

#ifdef __cplusplus
static_assert(sizeof(VCT_datetime) == 16, "VCT_datetime is 16 bytes");
static_assert(sizeof(VCT_timestamp) == 12, "VCT_timestamp is 12 bytes");
#endif
