// Reads one measurement-chain component (class 32) whole by get-all.
#include "client/CCComponentInfo.h"

#include "device/KVTCComponentInfoClass.h"

// Reads one component in a single get-all exchange, with the component number, narrowed to eight
// bits, as the proxy's instance; the reply is decoded by the same proxy that info() takes its
// object from.
CCComponentInfo::CCComponentInfo(KVTClient* deviceClient, int component, CriticalSection* lock)
    : VCClassClient(deviceClient, nullptr, kCmdBufSize, kReplyBufSize, lock),
      p_class_(std::make_unique<KVTCComponentInfoClass>(static_cast<uint8_t>(component))) {
    // The base starts with a null proxy because it is constructed before p_class_ exists.
    setProxy(p_class_.get());
}

CCComponentInfo::~CCComponentInfo() = default;

int CCComponentInfo::read() {
    return request([this](VCPacket& cmd) { return p_class_->buildGetAll(cmd); },
                   [this](const VCPacket& reply) { return p_class_->decodeGetAll(reply); });
}

ComponentInfoObj& CCComponentInfo::info() {
    return p_class_->componentObj();
}
