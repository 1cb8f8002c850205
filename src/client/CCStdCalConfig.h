// Class client of the standard configuration of the calibration mode
// (class 35, instance 1); the library creates it but never polls with it.
#pragma once

#include "client/CCStdTrkConfig.h"

class CCStdCalConfig : public CCStdTrkConfig {
public:
    static constexpr uint8_t kClassId = 35;

    CCStdCalConfig(KVTClient* deviceClient, CriticalSection* lock);
    ~CCStdCalConfig() override;
};
