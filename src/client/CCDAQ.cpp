// Class attributes and class method 8 of a data-acquisition class.
#include "client/CCDAQ.h"

#include "velkcomm/VCCDAQClass.h"

// Runs the class-level exchanges of an acquisition class through request(), building and decoding
// on the current proxy. That proxy is the caller's or, when null is passed, one created and owned
// here; a subclass can replace it later through setDaqProxy(). The base's proxy is set along with
// p_daqProxy_, so both name the same object.
CCDAQ::CCDAQ(KVTClient* deviceClient, VCCDAQClass* proxy, int replyCap, CriticalSection* lock)
    : VCClassClient(deviceClient, nullptr, kCmdBufSize, replyCap, lock), p_ownProxy_(), p_daqProxy_(proxy) {
    if (p_daqProxy_ == nullptr) {
        p_ownProxy_ = std::make_unique<VCCDAQClass>();
        p_daqProxy_ = p_ownProxy_.get();
    }
    setProxy(p_daqProxy_);
}

CCDAQ::~CCDAQ() = default;

void CCDAQ::setDaqProxy(VCCDAQClass* proxy) {
    // Null leaves the current proxy in place, so p_daqProxy_ is never null after construction.
    if (proxy == nullptr) return;
    p_daqProxy_ = proxy;
    setProxy(proxy);
    // Released last, once neither pointer refers to the replaced default.
    p_ownProxy_.reset();
}

int CCDAQ::readClassAttributes() {
    static constexpr uint8_t kAttrs[] = {kAttrActiveInst, kAttrDaqMethod, kAttrFour};
    int result = e_vcerrSuccess;
    for (uint8_t attr : kAttrs) {
        int status = request(
            [this, attr](VCPacket& cmd) { return p_daqProxy_->buildGetAttribute(cmd, attr, false); },
            [this, attr](const VCPacket& reply) { return p_daqProxy_->decodeGetAttribute(reply, attr, nullptr, 0); });
        // A failure does not end the loop: with statuses 1, 15 and 2, all three attributes are
        // requested and 15 is returned.
        if (status != e_vcerrSuccess && result == e_vcerrSuccess) result = status;
    }
    return result;
}

int CCDAQ::setClassAttr8(uint8_t attr, uint8_t value) {
    return request(
        [this, attr, value](VCPacket& cmd) { return p_daqProxy_->buildSetAttribute(cmd, attr, &value, 1, false); },
        [this, attr](const VCPacket& reply) { return p_daqProxy_->decodeSetAttribute(reply, attr); });
}

int CCDAQ::setActiveInst(uint8_t n) {
    return setClassAttr8(kAttrActiveInst, n);
}

int CCDAQ::setDaqMethod(uint8_t n) {
    return setClassAttr8(kAttrDaqMethod, n);
}

int CCDAQ::invokeMethod8() {
    return request(
        [this](VCPacket& cmd) { return p_daqProxy_->buildInvokeMethod(cmd, kMethodEight, nullptr, 0, false); },
        [this](const VCPacket& reply) { return p_daqProxy_->decodeMethod8(reply); });
}
