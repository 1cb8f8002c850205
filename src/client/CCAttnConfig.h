// Class client of the instrument's input attenuation (class 34, instance 1):
// the automatic gain control and the voltage and current channel attenuation.
#pragma once

#include <memory>

#include "client/CCConfig.h"

class AttnCfgObj;
class KVTCAttnCfgClass;

class CCAttnConfig : public CCConfig {
public:
    static constexpr int kCmdBufSize = 100;
    static constexpr int kReplyBufSize = 100;

    CCAttnConfig(KVTClient* deviceClient, CriticalSection* lock);
    ~CCAttnConfig() override;

    // The object read and written by read() and write().
    AttnCfgObj& attn();

private:
    std::unique_ptr<KVTCAttnCfgClass> p_class_;
};
