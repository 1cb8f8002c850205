// Selects the acquisition mode and starts and stops acquisition (class 3).
#include "client/CCSupervisor.h"

#include "velkcomm/VCCSupervisorClass.h"

// Controls acquisition at class level: the mode goes into attribute 1, then one method starts
// acquisition and another stops it. Each operation gives request a callback that builds the
// command and one that decodes the reply, both using the one proxy owned here. The reply callbacks
// hold decodeLock_ while the proxy decodes, which keeps decodes on different threads apart;
// commands are built without that lock.
CCSupervisor::CCSupervisor(KVTClient* deviceClient, CriticalSection* lock)
    : VCClassClient(deviceClient, nullptr, kCmdBufSize, kReplyBufSize, lock),
      p_class_(std::make_unique<VCCSupervisorClass>()) {
    setProxy(p_class_.get());
}

CCSupervisor::~CCSupervisor() = default;

int CCSupervisor::readClassAttributes() {
    static constexpr uint8_t kOrder[] = {3, 5, 4, 1, 2};
    int result = e_vcerrSuccess;
    for (uint8_t attr : kOrder) {
        int status = request([this, attr](VCPacket& cmd) { return p_class_->buildGetAttribute(cmd, attr, false); },
                             [this, attr](const VCPacket& reply) {
                                 CSLock guard(decodeLock_);
                                 // No buffer is passed, so the caller of readClassAttributes gets
                                 // a status but no values.
                                 return p_class_->decodeGetAttribute(reply, attr, nullptr, 0);
                             });
        // A failure does not end the loop: if attributes 5 and 4 both fail, the status of 5 is
        // returned and 1 and 2 are still requested.
        if (status != e_vcerrSuccess && result == e_vcerrSuccess) result = status;
    }
    return result;
}

int CCSupervisor::invokeClassMethod(uint8_t methodId) {
    return request(
        [this, methodId](VCPacket& cmd) { return p_class_->buildInvokeMethod(cmd, methodId, nullptr, 0, false); },
        [this, methodId](const VCPacket& reply) {
            CSLock guard(decodeLock_);
            return p_class_->decodeInvokeMethod(reply, methodId, nullptr, 0);
        });
}

int CCSupervisor::start(uint8_t mode) {
    // The callback holds its own copy of mode, and the one byte sent is taken from that copy.
    int status =
        request([this, mode](VCPacket& cmd) { return p_class_->buildSetAttribute(cmd, kAttrMode, &mode, 1, false); },
                [this](const VCPacket& reply) {
                    CSLock guard(decodeLock_);
                    return p_class_->decodeSetAttribute(reply, kAttrMode);
                });
    // The start method goes out whatever became of the mode.
    int started = invokeClassMethod(kMethodStart);
    // The status of the mode comes first, so a failure returned here does not prove that the start
    // method failed too.
    return status != e_vcerrSuccess ? status : started;
}

int CCSupervisor::stop() {
    return invokeClassMethod(kMethodStop);
}

int CCSupervisor::invokeMethod9() {
    return invokeClassMethod(kMethodNine);
}

uint32_t CCSupervisor::readAttr3() {
    uint32_t value = 0;
    int status = request([this](VCPacket& cmd) { return p_class_->buildGetAttribute(cmd, kAttrThree, false); },
                         [this, &value](const VCPacket& reply) {
                             CSLock guard(decodeLock_);
                             return p_class_->decodeGetAttribute(reply, kAttrThree, &value, sizeof(value));
                         });
    // A failed read and a true value of 0 look the same to the caller.
    return status == e_vcerrSuccess ? value : 0;
}
