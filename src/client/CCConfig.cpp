// Whole-object reads and writes of a configuration class, and its apply/store methods.
#include "client/CCConfig.h"

#include "device/KVTCConfigClass.h"

// Turns each operation on a configuration object into one request() exchange, with a callback that
// builds the command and one that decodes the reply, both on the same proxy. No proxy is set at
// construction, so a derived client must call setConfigProxy() before any read, write or method
// call: the callbacks use the pointer unchecked.
CCConfig::CCConfig(KVTClient* deviceClient, int cmdCap, int replyCap, CriticalSection* lock)
    : VCClassClient(deviceClient, nullptr, cmdCap, replyCap, lock), p_configProxy_(nullptr) {}

void CCConfig::setConfigProxy(KVTCConfigClass* proxy) {
    // Not owned: the derived client has to keep the proxy alive.
    p_configProxy_ = proxy;
    setProxy(proxy);
}

CCConfig::~CCConfig() = default;

int CCConfig::read() {
    return request([this](VCPacket& cmd) { return p_configProxy_->buildGetAll(cmd); },
                   [this](const VCPacket& reply) { return p_configProxy_->decodeGetAll(reply); });
}

int CCConfig::write() {
    return request([this](VCPacket& cmd) { return p_configProxy_->buildSetAll(cmd); },
                   [this](const VCPacket& reply) { return p_configProxy_->decodeSetAll(reply); });
}

int CCConfig::invokeMethod(uint8_t methodId) {
    // The method takes no parameters; the final true addresses the instance, where CCDAQ passes
    // false for the class.
    return request(
        [this, methodId](VCPacket& cmd) { return p_configProxy_->buildInvokeMethod(cmd, methodId, nullptr, 0, true); },
        [this, methodId](const VCPacket& reply) {
            return p_configProxy_->decodeInvokeMethod(reply, methodId, nullptr, 0);
        });
}

int CCConfig::invokeMethod1() {
    return invokeMethod(1);
}

int CCConfig::invokeMethod2() {
    return invokeMethod(2);
}
