// The calibration variant of the standard configuration client (class 35).
#include "client/CCStdCalConfig.h"

CCStdCalConfig::CCStdCalConfig(KVTClient* deviceClient, CriticalSection* lock)
    : CCStdTrkConfig(deviceClient, lock, kClassId) {}

CCStdCalConfig::~CCStdCalConfig() = default;
