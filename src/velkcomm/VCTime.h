// Conversions between the library's clock (TimeVal, local time), the
// instrument clock record VCT_datetime and the dataset stamp VCT_timestamp.
// The scanner stamps datasets with them; the instrument client sets the clock.
#pragma once

#include "platform/TimeUtil.h"
#include "velkcomm/VCTypes.h"

// The local time now, read once; false (out zeroed) when the clock cannot be read.
bool localDateTimeNow(VCT_datetime* out);
// Seconds converted to local broken-down time; microseconds unchanged.
// False (out zeroed) when a pointer is null or the conversion fails.
bool timeValToTimestamp(const TimeVal* tv, VCT_timestamp* out);
// Digits split back into local time and converted to calendar seconds;
// (0, 0) when the conversion fails. False in that case.
bool timestampToTimeVal(const VCT_timestamp* ts, TimeVal* out);
// Splits the decimal digits of a stamp into the eight words of the clock record.
void timestampToDateTime(const VCT_timestamp* ts, VCT_datetime* out);
