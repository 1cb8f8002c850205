// The queue of dataset images between the thread that receives datasets and
// the one that hands them on: a fixed ring of equal slots in one buffer. When
// the ring is full, a new dataset replaces the oldest. Never serialised.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/CriticalSection.h"
#include "velkcomm/KVTDataset.h"
#include "velkcomm/VCDAQObj.h"

class KVTDataPool : public VCDAQObj {
public:
    KVTDataPool();
    explicit KVTDataPool(int bytes);
    KVTDataPool(int bytes, int slotSize);
    KVTDataPool(const KVTDataPool&) = delete;
    KVTDataPool& operator=(const KVTDataPool&) = delete;
    ~KVTDataPool() override;

    // The pool is not transferable: all three give 0.
    int serialize(uint8_t* buf, int capacity) override;
    int deserialize(const uint8_t* buf, int length) override;
    int serializedSize() override;
    void setDefaults() override;  // reset()
    bool isValid() override;
    VCObject& assign(const VCObject& other) override;  // not supported: does nothing
    bool equals(const VCObject& other) override;       // false

    virtual bool configure(int slots, int slotSize);
    virtual bool allocate(int bytes);
    virtual bool release();
    virtual bool setSlotSizeLimited(int slotSize, int maxSlots);
    virtual bool setSlotSize(int slotSize);
    virtual bool put(KVTDataset& ds);
    virtual bool get(KVTDataset& ds);
    virtual bool peekOldest(KVTDataset& ds);
    virtual bool peek(KVTDataset& ds, int i);
    virtual bool replace(KVTDataset& ds, int i);
    virtual bool takeNewest(KVTDataset& ds);
    virtual void dropOldest();
    virtual void reset();
    virtual int getSize();
    virtual int getCount();
    virtual int getFreeSlots();
    virtual int getSlotCount();
    virtual int getSlotSize();

    void setTag(int tag);
    int getTag();

protected:
    // Bodies of put, get and dropOldest; called with the lock held.
    virtual bool pushLocked(KVTDataset& ds);
    virtual bool popLocked(KVTDataset& ds);
    virtual int advanceTail();

private:
    uint8_t* slotAddress(int slot) const;
    void zeroBuffer();

    std::unique_ptr<uint8_t[]> p_buf_;
    int size_;
    int count_;
    int slotSize_;
    int slotCount_;
    int head_;
    int tail_;
    int tag_;
    CriticalSection lock_;
};
