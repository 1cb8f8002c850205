// Writes the standard configuration whole (class 53) and applies it with method 1.
#include "client/CCStdTrkConfig.h"

#include "device/KVTCStdCfgClass.h"

// Binds one configuration proxy, for instance 1, to the base client; the class number is a
// constructor argument, so a derived client reuses this code for another class.
static constexpr uint8_t kStdCfgInstance = 1;

CCStdTrkConfig::CCStdTrkConfig(KVTClient* deviceClient, CriticalSection* lock)
    : CCStdTrkConfig(deviceClient, lock, kClassId) {}

CCStdTrkConfig::CCStdTrkConfig(KVTClient* deviceClient, CriticalSection* lock, uint8_t classId)
    : CCConfig(deviceClient, kCmdBufSize, kReplyBufSize, lock),
      p_class_(std::make_unique<KVTCStdCfgClass>(classId, kStdCfgInstance)) {
    setConfigProxy(p_class_.get());
}

CCStdTrkConfig::~CCStdTrkConfig() = default;

// Changes made through the reference reach the proxy's object directly; nothing is sent here.
StdCfgObj& CCStdTrkConfig::config() {
    return p_class_->stdCfgObj();
}
