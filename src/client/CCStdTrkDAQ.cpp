// Fetches batches of datasets from the standard acquisition class (class 54).
#include "client/CCStdTrkDAQ.h"
#include "platform/Diagnostics.h"

#include <cstdio>

#include "device/KVTCStdDAQClass.h"
#include "device/KVTDataPool.h"
#include "velkcomm/KVTDataset.h"

// Fetches datasets in batches, or single objects, from instance 1 of an acquisition class. Each
// fetch is one request with a callback that builds the method call and one that decodes the reply
// into storage the caller provides. Class number and reply size are constructor arguments, so a
// derived client can serve another class with the same code.
static constexpr uint8_t kDaqInstance = 1;

CCStdTrkDAQ::CCStdTrkDAQ(KVTClient* deviceClient, CriticalSection* lock)
    : CCStdTrkDAQ(deviceClient, lock, kClassId, kReplyBufSize) {}

CCStdTrkDAQ::CCStdTrkDAQ(KVTClient* deviceClient, CriticalSection* lock, uint8_t classId, int replyCap)
    : CCDAQ(deviceClient, nullptr, replyCap, lock), p_class_() {
    // The generic proxy of the base is replaced by this class's own.
    p_class_ = std::make_unique<KVTCStdDAQClass>(classId, kDaqInstance);
    setDaqProxy(p_class_.get());
}

CCStdTrkDAQ::~CCStdTrkDAQ() = default;

int CCStdTrkDAQ::exeGetDatasets(KVTDataPool* pool, KVTDataset* scratch, int& count, int maxDatasets) {
    // Cleared before the checks, so a refused call does not leave the caller's old number
    // standing.
    count = 0;
    if (pool == nullptr || scratch == nullptr || maxDatasets <= 0) return e_vcerrUnknown;
    try {
        // The largest count wanted travels as a 16-bit number.
        uint16_t wanted = static_cast<uint16_t>(maxDatasets > 0xFFFF ? 0xFFFF : maxDatasets);
        // A maxDatasets of 70000 has become 65535 by now; a bare cast would have wrapped it to
        // 4464.
        return request(
            [this, &wanted](VCPacket& cmd) {
                return p_class_->buildInvokeMethod(cmd, kMethodGetDatasets, &wanted, sizeof(wanted), true);
            },
            [this, pool, scratch, &count](const VCPacket& reply) {
                return p_class_->decodeObjectList(reply, pool, scratch, count);
            },
            kFetchTimeoutMs);
    } catch (...) {
        // The exception ends here as a status; count is cleared again because decoding may already
        // have set it.
        Diagnostics::line("exeGetDatasets catch ....");
        count = 0;
        return e_vcerrUnknown;
    }
}

// Only the decoder depends on the method number. Exceptions are not caught here, unlike in
// exeGetDatasets.
int CCStdTrkDAQ::getObjectBy(uint8_t methodId, VCObject& obj) {
    return request(
        [this, methodId](VCPacket& cmd) { return p_class_->buildInvokeMethod(cmd, methodId, nullptr, 0, true); },
        [this, methodId, &obj](const VCPacket& reply) {
            return methodId == kMethodGetObject ? p_class_->decodeObject(reply, &obj)
                                                : p_class_->decodeObjectNoCheck(reply, &obj);
        });
}

int CCStdTrkDAQ::getObject(VCObject& obj) {
    return getObjectBy(kMethodGetObject, obj);
}

int CCStdTrkDAQ::getObjectNoCheck(VCObject& obj) {
    return getObjectBy(kMethodGetObjectNoCheck, obj);
}
