// The dataset batch request (method 6) and the decoding of its reply into a pool.
#include "device/KVTCStdDAQClass.h"

#include "device/KVTDataPool.h"
#include "velkcomm/KVTDataset.h"

// Decodes the replies of the data-acquisition class into objects the caller supplies. Methods 4
// and 5 hand their reply to decodeObject, which has the base class accept it, matches service and
// instance, and then lets the target read the payload. Dataset batches go through decodeObjectList
// instead: it makes the same checks, reads one dataset after another into a single scratch object
// and puts those that read into the pool.
KVTCStdDAQClass::KVTCStdDAQClass() : VCCDAQClass(kClassIdTracking, nullptr) {}

KVTCStdDAQClass::KVTCStdDAQClass(uint8_t classId) : VCCDAQClass(classId, nullptr) {}

KVTCStdDAQClass::KVTCStdDAQClass(uint8_t classId, uint8_t instance) : VCCDAQClass(classId, nullptr, instance) {}

int KVTCStdDAQClass::decodeMethod3(const VCPacket&, void*, int) {
    return e_vcerrNotImplemented;
}

int KVTCStdDAQClass::decodeMethod4(const VCPacket& reply, void* out, int) {
    return decodeObject(reply, static_cast<VCSerializable*>(out));
}

int KVTCStdDAQClass::decodeMethod5(const VCPacket& reply, void* out, int) {
    return decodeObjectNoCheck(reply, static_cast<VCSerializable*>(out));
}

// The dataset list of method 6 is decoded by decodeObjectList.
int KVTCStdDAQClass::decodeMethod6or7(const VCPacket&, void*, int) {
    return e_vcerrNotImplemented;
}

int KVTCStdDAQClass::decodeMethod8(const VCPacket& reply) {
    return reply.msgType() == kMethodReplyType ? e_vcerrSuccess : e_vcerrUnknownMsgId;
}

int KVTCStdDAQClass::decodeObject(const VCPacket& reply, VCSerializable* object) {
    const int status = acceptReply(reply);
    if (status != e_vcerrSuccess) return status;
    if (reply.service() != kSvcInvokeMethod) return e_vcerrUnknownService;
    if (reply.instance() != instance()) return e_vcerrUnknownInstance;
    if (object == nullptr) return e_vcerrParamRange;
    // deserialize gives the number of bytes it used, so 0 or less means that the payload did not
    // hold the object.
    return object->deserialize(reply.payload(), reply.payloadLength()) > 0 ? e_vcerrSuccess : e_vcerrInvalidLength;
}

int KVTCStdDAQClass::decodeObjectNoCheck(const VCPacket& reply, VCSerializable* object) {
    return decodeObject(reply, object);
}

int KVTCStdDAQClass::decodeObjectList(const VCPacket& reply, KVTDataPool* container, KVTDataset* object, int& count) {
    count = 0;
    const int status = acceptReply(reply);
    if (status != e_vcerrSuccess) return status;
    if (reply.service() != kSvcInvokeMethod) return e_vcerrUnknownService;
    if (reply.instance() != instance()) return e_vcerrUnknownInstance;
    if (container == nullptr || object == nullptr) return e_vcerrParamRange;
    const int length = reply.payloadLength();
    if (length < 1) return e_vcerrInvalidLength;  // not even the count byte
    const uint8_t* p_payload = reply.payload();
    // The count is a single byte, so one reply announces at most 255 datasets. With 0 the loop
    // does not run and the call succeeds with count 0.
    const int announced = p_payload[0];
    int pos = 1;
    for (int i = 0; i < announced; ++i) {
        // A dataset that does not read leaves the position where it was.
        const int used = object->deserialize(p_payload + pos, length - pos);
        // A length beyond the remaining bytes would push pos past the payload. With 21 bytes
        // announcing two datasets of 10, pos goes 1, 11, 21.
        if (used > 0 && used <= length - pos) {
            container->put(*object);
            ++count;
            pos += used;
        }
    }
    return e_vcerrSuccess;
}
