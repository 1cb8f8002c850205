// Class client of the instrument's extended averaging (class 50, instance 1):
// averaging on or off, its mode and its window size.
#pragma once

#include <memory>

#include "client/CCConfig.h"

class AvgExObj;
class KVTCAvgExCfgClass;

class CCAvgExConfig : public CCConfig {
public:
    static constexpr int kCmdBufSize = 100;
    static constexpr int kReplyBufSize = 100;

    CCAvgExConfig(KVTClient* deviceClient, CriticalSection* lock);
    ~CCAvgExConfig() override;

    AvgExObj& avg();

private:
    std::unique_ptr<KVTCAvgExCfgClass> p_class_;
};
