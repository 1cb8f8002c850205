// Reads and sets the instrument clock through the host configuration (class 33).
#include "client/CCHostConfig.h"

#include <cstring>

#include "device/KVTCHostCfgClass.h"

// Moves the instrument clock as one VCT_datetime block through attribute 38: each call gives
// request a callback that builds the command and one that decodes the reply, both working on a
// local copy of the time. The proxy for instance 1 is owned here and lent to the base class.
static constexpr uint8_t kHostInstance = 1;

CCHostConfig::CCHostConfig(KVTClient* deviceClient, CriticalSection* lock)
    : CCConfig(deviceClient, kCmdBufSize, kReplyBufSize, lock),
      p_class_(std::make_unique<KVTCHostCfgClass>(kHostInstance)) {
    setConfigProxy(p_class_.get());
}

// Defined here, where the proxy type is complete, as the unique_ptr member needs.
CCHostConfig::~CCHostConfig() = default;

HostCfgObj& CCHostConfig::hostCfg() {
    return p_class_->hostObj();
}

int CCHostConfig::setClock(const VCT_datetime* t) {
    if (t == nullptr) return e_vcerrParamRange;
    VCT_datetime value = *t;
    return request(
        [this, &value](VCPacket& cmd) {
            return p_class_->buildSetAttribute(cmd, kAttrClock, &value, sizeof(value), true);
        },
        [this](const VCPacket& reply) { return p_class_->decodeSetAttribute(reply, kAttrClock); });
}

int CCHostConfig::getClock(VCT_datetime* t) {
    if (t == nullptr) return e_vcerrParamRange;
    VCT_datetime value;
    // Bytes the decoder might leave untouched then read as zero, not as stack contents.
    std::memset(&value, 0, sizeof(value));
    int status = request([this](VCPacket& cmd) { return p_class_->buildGetAttribute(cmd, kAttrClock, true); },
                         [this, &value](const VCPacket& reply) {
                             return p_class_->decodeGetAttribute(reply, kAttrClock, &value, sizeof(value));
                         });
    if (status == e_vcerrSuccess) *t = value;
    return status;
}
