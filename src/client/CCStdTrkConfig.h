// Class client of the standard measurement configuration used while polling
// (class 53, instance 1): the configuration is written whole, then applied
// with method 1.
#pragma once

#include <memory>

#include "client/CCConfig.h"

class KVTCStdCfgClass;
class StdCfgObj;

class CCStdTrkConfig : public CCConfig {
public:
    static constexpr uint8_t kClassId = 53;
    static constexpr int kCmdBufSize = 500;
    static constexpr int kReplyBufSize = 500;

    CCStdTrkConfig(KVTClient* deviceClient, CriticalSection* lock);
    ~CCStdTrkConfig() override;

    StdCfgObj& config();

protected:
    CCStdTrkConfig(KVTClient* deviceClient, CriticalSection* lock, uint8_t classId);

private:
    std::unique_ptr<KVTCStdCfgClass> p_class_;
};
