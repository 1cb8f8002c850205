// Class client of the instrument's host configuration (class 33, instance 1);
// the library uses it for the instrument clock (attribute 38).
#pragma once

#include <memory>

#include "client/CCConfig.h"
#include "velkcomm/VCTypes.h"

class HostCfgObj;
class KVTCHostCfgClass;

class CCHostConfig : public CCConfig {
public:
    static constexpr int kCmdBufSize = 100;
    static constexpr int kReplyBufSize = 100;
    static constexpr uint8_t kAttrClock = 38;

    CCHostConfig(KVTClient* deviceClient, CriticalSection* lock);
    ~CCHostConfig() override;

    // Sets the instrument clock.
    int setClock(const VCT_datetime* t);
    // Reads the instrument clock; t is written only when the reply was taken.
    int getClock(VCT_datetime* t);

    HostCfgObj& hostCfg();

private:
    std::unique_ptr<KVTCHostCfgClass> p_class_;
};
