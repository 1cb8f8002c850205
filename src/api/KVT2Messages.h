// The message texts of the library's return values: one text per status,
// indexed by return value - 0x2000000, and the lookup behind
// kvt2dll_getLastError, which also turns system error codes into text.
#pragma once

#include "VelkKVT2API.h"

class KVT2Messages {
public:
    // Return values run from kTableBase (the banner line) to kLastCode; every
    // larger return value shares the last text.
    static constexpr int kTableBase = 0x2000000;
    static constexpr int kLastCode = KVT2_STATUS_LAST;
    static constexpr int kCount = kLastCode - kTableBase + 1;  // 141
    static constexpr int kTextSize = 256;

    // Text at table index 0..kCount-1; the last text for any other index.
    static const char* textAt(int index);
    // Text of a status (the return value KVT2_STATUS_BASE + status).
    static const char* forStatus(int status);

    // Fills info's text for its code and returns the code the text belongs
    // to; -1 for a null info. Code 0 stands for the calling thread's last
    // system error; codes from kTableBase up are the library's own, larger
    // ones are clamped to kLastCode; all others are system codes.
    static int getLastError(KVT2_ErrorInfo* info);
};
