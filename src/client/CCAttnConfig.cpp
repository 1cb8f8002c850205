// Reads and writes the input attenuation (class 34) through the class proxy.
#include "client/CCAttnConfig.h"

#include "device/KVTCAttnCfgClass.h"

static constexpr uint8_t kAttnInstance = 1;

CCAttnConfig::CCAttnConfig(KVTClient* deviceClient, CriticalSection* lock)
    : CCConfig(deviceClient, kCmdBufSize, kReplyBufSize, lock),
      p_class_(std::make_unique<KVTCAttnCfgClass>(kAttnInstance)) {
    setConfigProxy(p_class_.get());
}

CCAttnConfig::~CCAttnConfig() = default;

AttnCfgObj& CCAttnConfig::attn() {
    return p_class_->attnObj();
}
