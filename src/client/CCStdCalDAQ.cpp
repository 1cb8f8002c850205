// The calibration variant of the standard acquisition client (class 37).
#include "client/CCStdCalDAQ.h"

CCStdCalDAQ::CCStdCalDAQ(KVTClient* deviceClient, CriticalSection* lock)
    : CCStdTrkDAQ(deviceClient, lock, kClassId, kReplyBufSize) {}

CCStdCalDAQ::~CCStdCalDAQ() = default;
