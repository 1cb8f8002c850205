// The ring of dataset images: put drops the oldest when full, get takes the oldest.
#include "device/KVTDataPool.h"

#include <cstring>

// Keeps dataset images in a ring of equal slots cut from one buffer. The buffer must be allocated
// before a slot size can be set, and both must be there before put stores anything. New images go
// in at head_, the oldest is at tail_, and count_ tells a full ring from an empty one, since head_
// equals tail_ in both cases. The public operations take the lock and often call each other while
// holding it, so the lock has to be re-entrant.
KVTDataPool::KVTDataPool() : size_(0), count_(0), slotSize_(0), slotCount_(0), head_(0), tail_(0), tag_(0) {}

KVTDataPool::KVTDataPool(int bytes) : KVTDataPool() {
    allocate(bytes);
}

// The results of both steps are dropped here. If either fails the slot size stays 0, and isValid()
// then gives false.
KVTDataPool::KVTDataPool(int bytes, int slotSize) : KVTDataPool() {
    allocate(bytes);
    setSlotSize(slotSize);
}

KVTDataPool::~KVTDataPool() = default;

int KVTDataPool::serialize(uint8_t*, int) {
    return 0;
}
int KVTDataPool::deserialize(const uint8_t*, int) {
    return 0;
}
int KVTDataPool::serializedSize() {
    return 0;
}
void KVTDataPool::setDefaults() {
    reset();
}

bool KVTDataPool::isValid() {
    CSLock g(lock_);
    return size_ >= 1 && slotSize_ >= 1;
}

VCObject& KVTDataPool::assign(const VCObject&) {
    return *this;
}
bool KVTDataPool::equals(const VCObject&) {
    return false;
}

uint8_t* KVTDataPool::slotAddress(int slot) const {
    return p_buf_.get() + static_cast<size_t>(slot) * static_cast<size_t>(slotSize_);
}

void KVTDataPool::zeroBuffer() {
    if (p_buf_ != nullptr && size_ > 0) std::memset(p_buf_.get(), 0, static_cast<size_t>(size_));
}

bool KVTDataPool::configure(int slots, int slotSize) {
    CSLock g(lock_);
    if (slots < 0 || slotSize < 0) return false;
    // The product is formed in 64 bits: 70000 slots of 70000 bytes make 4900000000, which would
    // overflow an int before the test below could refuse it.
    const long long bytes = static_cast<long long>(slots) * slotSize;
    if (bytes > 0x7fffffff) return false;
    if (!allocate(static_cast<int>(bytes))) return false;
    return setSlotSize(slotSize);
}

bool KVTDataPool::allocate(int bytes) {
    CSLock g(lock_);
    if (bytes < 0) return false;
    // The buffer only grows. A smaller request keeps the present one with its slot layout, but the
    // images in it are still cleared. When it grows, release() sets the slot count to 0, so a slot
    // size must be set again.
    if (size_ < bytes) {
        release();
        p_buf_ = std::make_unique<uint8_t[]>(static_cast<size_t>(bytes));
        size_ = bytes;
    }
    zeroBuffer();
    reset();
    return true;
}

bool KVTDataPool::release() {
    CSLock g(lock_);
    reset();
    p_buf_.reset();
    size_ = 0;
    slotCount_ = 0;
    return true;
}

bool KVTDataPool::setSlotSize(int slotSize) {
    CSLock g(lock_);
    if (slotSize < 0 || p_buf_ == nullptr || size_ == 0 || slotSize > size_) return false;
    slotSize_ = slotSize;
    // Bytes left over at the end stay unused: 10000 bytes with slots of 3000 give 3 slots.
    if (slotSize > 0) slotCount_ = size_ / slotSize;
    reset();
    zeroBuffer();
    return true;
}

bool KVTDataPool::setSlotSizeLimited(int slotSize, int maxSlots) {
    CSLock g(lock_);
    if (!setSlotSize(slotSize)) return false;
    // The limit can only lower the count. It lasts until the next setSlotSize, which works the
    // count out from the buffer again.
    if (maxSlots < slotCount_) slotCount_ = maxSlots < 0 ? 0 : maxSlots;
    return true;
}

bool KVTDataPool::put(KVTDataset& ds) {
    CSLock g(lock_);
    if (size_ < 1) return false;
    return pushLocked(ds);
}

bool KVTDataPool::pushLocked(KVTDataset& ds) {
    // Without slots there is nowhere to write (a slot size of 0 leaves the
    // slot count as it was, so check both).
    if (p_buf_ == nullptr || slotCount_ < 1 || slotSize_ < 1) return false;
    // With 3 slots full and head_ and tail_ both 0, the tail moves to 1, the new image overwrites
    // slot 0 and head_ becomes 1. The oldest is dropped before the export, so it is gone even if
    // the export then fails.
    if (count_ == slotCount_ && count_ > 0) advanceTail();  // full: the oldest goes
    const int n = ds.exportImage(slotAddress(head_), slotSize_);
    if (n <= 0) return false;
    if (count_ < slotCount_) ++count_;
    head_ = head_ + 1 >= slotCount_ ? 0 : head_ + 1;
    return true;
}

bool KVTDataPool::get(KVTDataset& ds) {
    CSLock g(lock_);
    if (count_ < 1) return false;
    return popLocked(ds);
}

bool KVTDataPool::popLocked(KVTDataset& ds) {
    if (p_buf_ == nullptr || slotSize_ < 1) return false;
    uint8_t* slot = slotAddress(tail_);
    if (ds.importImage(slot, slotSize_) <= 0) return false;  // the image stays
    std::memset(slot, 0, static_cast<size_t>(slotSize_));
    advanceTail();
    return true;
}

int KVTDataPool::advanceTail() {
    const int old = tail_;
    tail_ = tail_ + 1 >= slotCount_ ? 0 : tail_ + 1;
    if (count_ > 0) --count_;
    // An emptied ring starts again at slot 0. This also makes the call harmless on an empty pool.
    if (count_ == 0) head_ = tail_ = 0;
    return old;
}

bool KVTDataPool::peekOldest(KVTDataset& ds) {
    return peek(ds, 0);
}

bool KVTDataPool::peek(KVTDataset& ds, int i) {
    CSLock g(lock_);
    if (p_buf_ == nullptr || slotSize_ < 1 || slotCount_ < 1 || i < 0 || i >= count_) return false;
    const int slot = (tail_ + i) % slotCount_;
    return ds.importImage(slotAddress(slot), slotSize_) > 0;
}

bool KVTDataPool::replace(KVTDataset& ds, int i) {
    CSLock g(lock_);
    if (p_buf_ == nullptr || slotSize_ < 1 || slotCount_ < 1 || i < 0 || i >= count_) return false;
    const int slot = (tail_ + i) % slotCount_;
    return ds.exportImage(slotAddress(slot), slotSize_) > 0;
}

bool KVTDataPool::takeNewest(KVTDataset& ds) {
    CSLock g(lock_);
    if (count_ <= 0) return false;
    // The older images are discarded with the newest one, and this happens even when the import
    // fails.
    const bool ok = peek(ds, count_ - 1);
    count_ = head_ = tail_ = 0;
    return ok;
}

void KVTDataPool::dropOldest() {
    CSLock g(lock_);
    advanceTail();
}

void KVTDataPool::reset() {
    CSLock g(lock_);
    count_ = head_ = tail_ = 0;
    setTag(0);
}

int KVTDataPool::getSize() {
    CSLock g(lock_);
    return size_;
}
int KVTDataPool::getCount() {
    CSLock g(lock_);
    return count_;
}
int KVTDataPool::getFreeSlots() {
    CSLock g(lock_);
    return slotCount_ - count_;
}
int KVTDataPool::getSlotCount() {
    CSLock g(lock_);
    return slotCount_;
}
int KVTDataPool::getSlotSize() {
    CSLock g(lock_);
    return slotSize_;
}

void KVTDataPool::setTag(int tag) {
    CSLock g(lock_);
    tag_ = tag;
}
int KVTDataPool::getTag() {
    CSLock g(lock_);
    return tag_;
}
