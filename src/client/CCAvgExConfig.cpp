// Reads, writes and applies the extended averaging settings (class 50).
#include "client/CCAvgExConfig.h"

#include "device/KVTCAvgExCfgClass.h"

// Binds the inherited whole-object read, write and method calls to a class proxy owned here; avg()
// hands out that proxy's object, which a caller fills before write().
static constexpr uint8_t kAvgInstance = 1;

CCAvgExConfig::CCAvgExConfig(KVTClient* deviceClient, CriticalSection* lock)
    : CCConfig(deviceClient, kCmdBufSize, kReplyBufSize, lock),
      p_class_(std::make_unique<KVTCAvgExCfgClass>(kAvgInstance)) {
    setConfigProxy(p_class_.get());
}

CCAvgExConfig::~CCAvgExConfig() = default;

AvgExObj& CCAvgExConfig::avg() {
    return p_class_->avgObj();
}
