// Class client of the standard data-acquisition class used while polling
// (class 54, instance 1): fetches batches of datasets into a data pool.
#pragma once

#include <memory>

#include "client/CCDAQ.h"

class KVTCStdDAQClass;
class KVTDataPool;
class KVTDataset;
class VCObject;

class CCStdTrkDAQ : public CCDAQ {
public:
    static constexpr uint8_t kClassId = 54;
    static constexpr int kReplyBufSize = 28000;
    static constexpr uint8_t kMethodGetObject = 4;
    static constexpr uint8_t kMethodGetObjectNoCheck = 5;
    static constexpr uint8_t kMethodGetDatasets = 6;
    // One attempt: the poll loop retries in its next cycle.
    static constexpr int kFetchTimeoutMs = 2000;

    CCStdTrkDAQ(KVTClient* deviceClient, CriticalSection* lock);
    ~CCStdTrkDAQ() override;

    // Asks for at most maxDatasets datasets; those received go into pool
    // (read through scratch) and their number into count. 0 for a missing
    // pool or scratch or a maxDatasets of 0, without sending anything.
    virtual int exeGetDatasets(KVTDataPool* pool, KVTDataset* scratch, int& count, int maxDatasets);
    // Methods 4 and 5: one object into obj.
    virtual int getObject(VCObject& obj);
    virtual int getObjectNoCheck(VCObject& obj);

protected:
    CCStdTrkDAQ(KVTClient* deviceClient, CriticalSection* lock, uint8_t classId, int replyCap);

private:
    int getObjectBy(uint8_t methodId, VCObject& obj);

    std::unique_ptr<KVTCStdDAQClass> p_class_;
};
