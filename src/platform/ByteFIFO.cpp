// ByteFIFO: the receive ring between a listener thread and reply readers.
#include "platform/ByteFIFO.h"

#include <cstring>
#include <new>

#include "platform/ManualEvent.h"

// Bytes pass from a writer to readers through a ring whose indexes and count change together under
// lock_. write() stores what fits, follows unit boundaries if asked to, and sets the event once
// enough bytes are held. Removal goes through takeLocked(), or a full clear, and both wake a
// writer sitting in waitForRoom(). Helpers ending in Locked expect the caller to hold the lock,
// except storeLocked(), which takes it itself so that write() can signal after it is free.
ByteFIFO::ByteFIFO()
    : writeIndex_(0),
      readIndex_(0),
      count_(0),
      capacity_(0),
      p_buf_(nullptr),
      threshold_(0),
      units_(false),
      unitLeft_(0),
      countBytes_(0),
      countHigh_(0),
      unitSeen_(0),
      openTail_(0),
      p_event_(nullptr),
      roomWanted_(false),
      roomEvent_() {}

ByteFIFO::ByteFIFO(int capacity) : ByteFIFO() {
    allocate(capacity);
}

ByteFIFO::~ByteFIFO() {
    delete[] p_buf_;
}

void ByteFIFO::dropBufferLocked() {
    delete[] p_buf_;
    p_buf_ = nullptr;
    capacity_ = 0;
    writeIndex_ = readIndex_ = count_ = 0;
    restartUnitsLocked();
    roomMadeLocked();
}

bool ByteFIFO::allocate(int capacity) {
    try {
        CSLock guard(lock_);
        dropBufferLocked();
        if (capacity > 0) {
            p_buf_ = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]();
            if (p_buf_ != nullptr) {
                capacity_ = capacity;
            }
        }
        return p_buf_ != nullptr;
    } catch (...) {
        return false;
    }
}

bool ByteFIFO::release() {
    try {
        CSLock guard(lock_);
        bool had = p_buf_ != nullptr;
        dropBufferLocked();
        return had;
    } catch (...) {
        return false;
    }
}

int ByteFIFO::wakeableLocked() const {
    const int held = count_;
    // With capacity 100, 10 bytes held and 4 of them in an unfinished unit, the result is 6. At
    // 100 held it is 100, as the rest of the unit could not arrive until a reader takes something.
    return held == capacity_ ? held : held - openTail_;
}

bool ByteFIFO::reachedLocked() const {
    return threshold_ > 0 && wakeableLocked() >= threshold_;
}

bool ByteFIFO::isThresholdReached() {
    try {
        CSLock guard(lock_);
        return reachedLocked();
    } catch (...) {
        return false;
    }
}

void ByteFIFO::setLengthPrefixedUnits(bool on) {
    try {
        CSLock guard(lock_);
        units_ = on;
        restartUnitsLocked();
    } catch (...) {}
}

void ByteFIFO::restartUnitsLocked() {
    unitLeft_ = countBytes_ = unitSeen_ = openTail_ = 0;
    countHigh_ = 0;
}

// Keeps its place between calls, so a unit may be split anywhere. Writing 00 03 41 42 leaves
// unitLeft_ = 1 and unitSeen_ = 4, so all four bytes are held back; a following 43 completes the
// unit and sets unitSeen_ to 0.
void ByteFIFO::followUnitsLocked(const uint8_t* data, int n) {
    int i = 0;
    while (i < n) {
        if (unitLeft_ == 0) {
            // A count, possibly split over two writes.
            if (countBytes_ == 0) {
                countHigh_ = data[i++];
                countBytes_ = 1;
                unitSeen_ = 1;
                continue;
            }
            unitLeft_ = (static_cast<int32_t>(countHigh_) << 8) | data[i++];
            countBytes_ = 0;
            // A count of zero is a whole unit by itself, so nothing of it stays open.
            unitSeen_ = unitLeft_ > 0 ? 2 : 0;
            continue;
        }
        const int take = unitLeft_ < n - i ? unitLeft_ : n - i;
        i += take;
        unitLeft_ -= take;
        unitSeen_ = unitLeft_ > 0 ? unitSeen_ + take : 0;
    }
    // The reader may already have taken the front of this unit: with 4 bytes seen but only 1 still
    // held, just that 1 is held back.
    openTail_ = unitSeen_ < count_ ? unitSeen_ : count_.load();
}

int ByteFIFO::write(const uint8_t* data, int length) {
    ManualEvent* wake = nullptr;
    const int stored = storeLocked(data, length, wake);
    // The reader is woken once the lock is free, so it does not wake only to
    // wait for the lock again; and with no yield after it, which would only
    // add a switch. A reader woken by a signal meant for an earlier wait
    // finds its threshold not reached and waits on (isThresholdReached).
    if (wake != nullptr) {
        wake->set();
    }
    return stored;
}

int ByteFIFO::storeLocked(const uint8_t* data, int length, ManualEvent*& wake) {
    try {
        CSLock guard(lock_);
        if (data == nullptr || p_buf_ == nullptr) {
            return -1;
        }
        int room = capacity_ - count_;
        int n = length < room ? length : room;
        if (n < 0) {
            n = 0;
        }
        // At most two runs: up to the end of the buffer, then from its start.
        const int cap = capacity_;
        // With capacity 8, writeIndex_ 6 and n = 5, two bytes go to slots 6 and 7 and three to
        // slots 0 to 2, and writeIndex_ becomes 3.
        const int first = n < cap - writeIndex_ ? n : cap - writeIndex_;
        std::memcpy(p_buf_ + writeIndex_, data, static_cast<size_t>(first));
        std::memcpy(p_buf_, data + first, static_cast<size_t>(n - first));
        writeIndex_ = n - first > 0 ? n - first : writeIndex_ + first;
        if (writeIndex_ == cap) {
            writeIndex_ = 0;
        }
        // The count must include the new bytes before the units are followed, because openTail_ is
        // capped by it and the threshold test uses both. Only the n stored bytes are followed, so
        // a caller that offers the remainder later continues the same unit.
        count_ += n;
        if (units_) {
            followUnitsLocked(data, n);
        }
        if (reachedLocked()) {
            wake = p_event_.load();
        }
        return n;
    } catch (...) {
        return -1;
    }
}

int ByteFIFO::read(uint8_t* out, int length) {
    try {
        CSLock guard(lock_);
        if (out == nullptr || p_buf_ == nullptr) {
            return -1;
        }
        int held = count_;
        int n = length < held ? length : held;
        if (n < 0) {
            n = 0;
        }
        takeLocked(out, n);
        return n;
    } catch (...) {
        return -1;
    }
}

void ByteFIFO::takeLocked(uint8_t* out, int n) {
    // At most two runs; the bytes taken are cleared, as get() does.
    const int cap = capacity_;
    const int first = n < cap - readIndex_ ? n : cap - readIndex_;
    if (out != nullptr) {
        std::memcpy(out, p_buf_ + readIndex_, static_cast<size_t>(first));
        std::memcpy(out + first, p_buf_, static_cast<size_t>(n - first));
    }
    // The same two runs are cleared even when out is null and the bytes are merely dropped.
    std::memset(p_buf_ + readIndex_, 0, static_cast<size_t>(first));
    std::memset(p_buf_, 0, static_cast<size_t>(n - first));
    readIndex_ = n - first > 0 ? n - first : readIndex_ + first;
    if (readIndex_ == cap) {
        readIndex_ = 0;
    }
    count_ -= n;
    if (openTail_ > count_) {
        openTail_ = count_;  // the reader has reached the unfinished unit
    }
    // Starting again at slot 0 lets the next write go in as a single run.
    if (count_ == 0) {
        readIndex_ = writeIndex_ = 0;
    }
    if (n > 0) {
        roomMadeLocked();
    }
}

void ByteFIFO::roomMadeLocked() {
    // Only a writer that waits is signalled: a reader adds no wake-up
    // while the FIFO has room.
    if (roomWanted_) {
        roomWanted_ = false;
        roomEvent_.set();
    }
}

int ByteFIFO::waitForRoom(int timeoutMs, const std::atomic<bool>& keepWaiting) {
    try {
        {
            CSLock guard(lock_);
            const int room = capacity_ - count_;
            if (room > 0 || p_buf_ == nullptr) {
                return room;
            }
            // The flag and the reset belong to the same locked step as the check for room. A
            // reader that takes bytes afterwards sees the flag and sets the event after this
            // reset, so its signal is not wiped out.
            roomWanted_ = true;
            roomEvent_.reset();
        }
        // The flag is looked at under the event's own lock: a stop that
        // clears it and then releases the waiter is never missed.
        EventObject* h = roomEvent_.getHandle();
        if (h != nullptr) {
            // lock_ is free during the wait; otherwise no reader could get in to make room.
            h->waitWhile(timeoutMs, keepWaiting);
        }
        CSLock guard(lock_);
        // After a timeout or a stop the flag may still be up, and the next reader would signal for
        // nobody.
        roomWanted_ = false;
        return capacity_ - count_;
    } catch (...) {
        return 0;
    }
}

void ByteFIFO::releaseRoomWaiter() {
    roomEvent_.set();
}

uint8_t ByteFIFO::peek() {
    return peekAt(0);
}

uint8_t ByteFIFO::peekAt(int index) {
    try {
        CSLock guard(lock_);
        return peekAtLocked(index);
    } catch (...) {
        return 0;
    }
}

uint8_t ByteFIFO::peekAtLocked(int index) const {
    if (p_buf_ == nullptr || index < 0 || index >= count_) {
        return 0;
    }
    int slot = readIndex_ + index;
    // One subtraction is enough, since readIndex_ and index are both below the capacity: with
    // capacity 8, readIndex_ 6 and index 3, slot 9 becomes 1.
    if (slot >= capacity_) {
        slot -= capacity_;
    }
    return p_buf_[slot];
}

int ByteFIFO::peekBytes(uint8_t* out, int length) {
    try {
        CSLock guard(lock_);
        if (out == nullptr || p_buf_ == nullptr) {
            return 0;
        }
        int held = count_;
        int n = length < held ? length : held;
        if (n < 0) {
            n = 0;
        }
        for (int i = 0; i < n; ++i) {
            out[i] = peekAtLocked(i);
        }
        return n;
    } catch (...) {
        return 0;
    }
}

void ByteFIFO::discard(bool all, int length) {
    try {
        CSLock guard(lock_);
        if (p_buf_ == nullptr) {
            return;
        }
        if (all) {
            std::memset(p_buf_, 0, static_cast<size_t>(capacity_));
            writeIndex_ = readIndex_ = count_ = 0;
            restartUnitsLocked();
            roomMadeLocked();
            return;
        }
        int held = count_;
        int n = length < held ? length : held;
        if (n > 0) {
            // A partial drop keeps the unit position, even if it empties the FIFO, so the next
            // byte written still continues the current unit. Only the all case starts afresh.
            takeLocked(nullptr, n);
        }
    } catch (...) {}
}

int ByteFIFO::getCount() {
    // Read without the lock, so the value may be out of date by the time it is used; hold lock()
    // when a decision depends on it.
    return count_;
}

int ByteFIFO::getCapacity() {
    return capacity_;
}

// The result also equals the number of bytes in front of the match, so discard(false, result)
// makes the match the oldest byte. Hold lock() across both calls if another thread may read in
// between.
int ByteFIFO::indexOf(uint8_t value) {
    try {
        CSLock guard(lock_);
        if (p_buf_ == nullptr) {
            return -1;
        }
        for (int i = 0; i < count_; ++i) {
            if (peekAtLocked(i) == value) {
                return i;
            }
        }
        return -1;
    } catch (...) {
        return -1;
    }
}

void ByteFIFO::lock() {
    // A refused lock leaves here as an exception, whereas the other methods turn it into a return
    // value or ignore it. A normal return means the lock is held and needs one unlock().
    lock_.enter();
}

void ByteFIFO::unlock() {
    lock_.leave();
}

void ByteFIFO::setEvent(ManualEvent* event) {
    try {
        CSLock guard(lock_);
        p_event_ = event;
    } catch (...) {}
}

ManualEvent* ByteFIFO::getEvent() {
    return p_event_;
}

void ByteFIFO::setThreshold(int count) {
    try {
        CSLock guard(lock_);
        // Stored even when there is no event, so isThresholdReached() can still be polled.
        threshold_ = count;
        ManualEvent* event = p_event_.load();
        if (event == nullptr) {
            return;
        }
        // Not reached: a signal left over from an earlier wait is cleared.
        if (count == 0 || count_ == 0 || wakeableLocked() < count) {
            event->reset();
        } else {
            event->set();
        }
    } catch (...) {}
}

void ByteFIFO::put(uint8_t value) {
    try {
        CSLock guard(lock_);
        if (p_buf_ == nullptr) {
            return;
        }
        if (count_ == capacity_) {
            takeLocked(nullptr, 1);  // full: the oldest byte makes room
        }
        p_buf_[writeIndex_] = value;
        if (++writeIndex_ == capacity_) {
            writeIndex_ = 0;
        }
        ++count_;
    } catch (...) {}
}

// A stored zero byte and an empty FIFO both give 0, so callers that must tell them apart need the
// count as well.
uint8_t ByteFIFO::get() {
    try {
        CSLock guard(lock_);
        uint8_t value = 0;
        if (p_buf_ != nullptr && count_ > 0) {
            takeLocked(&value, 1);
        }
        return value;
    } catch (...) {
        return 0;
    }
}
