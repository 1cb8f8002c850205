// Proxy of the instrument's standard data-acquisition class (class 54, or 37 in
// the calibration variant; instance 1). The poll scanner invokes method 6 with
// the number of datasets it wants; the instrument answers with a count byte and
// that many datasets back to back, which decodeObjectList puts into the pool.
#pragma once

#include <cstdint>

#include "velkcomm/VCCDAQClass.h"

class KVTDataPool;
class KVTDataset;
class VCSerializable;

class KVTCStdDAQClass : public VCCDAQClass {
public:
    static constexpr uint8_t kClassIdTracking = 54;
    static constexpr uint8_t kClassIdCalibration = 37;
    static constexpr uint8_t kMethodGetObject = 4;
    static constexpr uint8_t kMethodGetObjectNoCheck = 5;
    static constexpr uint8_t kMethodGetDatasets = 6;
    static constexpr uint8_t kMethodReplyType = 3;  // message type the method-8 reply must carry

    KVTCStdDAQClass();
    explicit KVTCStdDAQClass(uint8_t classId);
    KVTCStdDAQClass(uint8_t classId, uint8_t instance);

    // out is a VCSerializable* (the object to decode into); outLen is unused.
    int decodeMethod3(const VCPacket& reply, void* out, int outLen) override;
    int decodeMethod4(const VCPacket& reply, void* out, int outLen) override;
    int decodeMethod5(const VCPacket& reply, void* out, int outLen) override;
    int decodeMethod6or7(const VCPacket& reply, void* out, int outLen) override;
    int decodeMethod8(const VCPacket& reply) override;

    // One serialised object in the reply payload.
    virtual int decodeObject(const VCPacket& reply, VCSerializable* object);
    virtual int decodeObjectNoCheck(const VCPacket& reply, VCSerializable* object);
    // A count byte and that many objects: each one that reads is added to the
    // pool through the scratch object; count tells how many were added.
    virtual int decodeObjectList(const VCPacket& reply, KVTDataPool* container, KVTDataset* object, int& count);
};
