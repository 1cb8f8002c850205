#include "client/CCStdCalDAQ.h"

CCStdCalDAQ::CCStdCalDAQ(KVTClient* deviceClient, CriticalSection* lock)
    : CCStdTrkDAQ(deviceClient, lock, kClassId, kReplyBufSize) {}

CCStdCalDAQ::~CCStdCalDAQ() = default;
