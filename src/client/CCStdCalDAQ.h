// Class client of the calibration data-acquisition class (class 37,
// instance 1); created with the scanner, never polled by the library.
#pragma once

#include "client/CCStdTrkDAQ.h"

class CCStdCalDAQ : public CCStdTrkDAQ {
public:
    static constexpr uint8_t kClassId = 37;
    static constexpr int kReplyBufSize = 6425;

    CCStdCalDAQ(KVTClient* deviceClient, CriticalSection* lock);
    ~CCStdCalDAQ() override;
};
