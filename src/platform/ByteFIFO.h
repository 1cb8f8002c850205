// The bounded ring of received bytes between a communication resource's
// listener thread (writer) and the threads that read replies. A reader can
// wait on a manual event that the FIFO sets once a threshold count is held.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/CriticalSection.h"
#include "platform/ManualEvent.h"

class ByteFIFO {
public:
    ByteFIFO();
    explicit ByteFIFO(int capacity);
    ByteFIFO(const ByteFIFO&) = delete;
    ByteFIFO& operator=(const ByteFIFO&) = delete;
    // Frees the buffer; the event is not touched.
    virtual ~ByteFIFO();

    // Replaces any buffer by a cleared one of capacity bytes (contents lost).
    virtual bool allocate(int capacity);
    // False when there was no buffer.
    virtual bool release();
    // Stores what fits (never overwrites held bytes); the count stored, or -1
    // for null data or no buffer. Signals the event when the threshold is reached.
    virtual int write(const uint8_t* data, int length);
    // On: the bytes written form units, each a two-byte big-endian count
    // and that many bytes. Bytes of a unit not yet whole do not count toward
    // the threshold, so a reader waiting inside a unit is woken once, when
    // the unit is whole, instead of once per piece written; a full FIFO
    // signals all the same, since nothing more can come before the reader
    // makes room. The byte after a discard of everything starts a unit, as
    // it does for a reader that drops what is buffered to start afresh.
    virtual void setLengthPrefixedUnits(bool on);
    // Removes up to length oldest bytes; the count, or -1 for null out or no buffer.
    virtual int read(uint8_t* out, int length);
    // Oldest byte, 0 when empty or without a buffer.
    virtual uint8_t peek();
    // Byte index positions after the oldest; 0 when out of range.
    virtual uint8_t peekAt(int index);
    // Copies up to length oldest bytes without removing; 0 for null out or no buffer.
    virtual int peekBytes(uint8_t* out, int length);
    // all: clear everything; else drop up to length oldest bytes.
    virtual void discard(bool all, int length = 0);
    virtual int getCount();
    virtual int getCapacity();
    // Distance from the oldest byte of the first byte equal to value; -1 if none.
    virtual int indexOf(uint8_t value);
    // Recursive: several calls can be made atomic by an owner.
    virtual void lock();
    virtual void unlock();
    // Not owned.
    virtual void setEvent(ManualEvent* event);
    virtual ManualEvent* getEvent();
    // 0 resets the event; otherwise signals it at once when already reached,
    // and resets it when not.
    virtual void setThreshold(int count);
    // True when a threshold is set and the bytes a reader may be woken for
    // reach it: what a writer signals the event for.
    virtual bool isThresholdReached();
    // The writer's wait while the FIFO is full: returns the free bytes once
    // a reader has made room, timeoutMs has passed or keepWaiting is false
    // (0 when still full). A reader that takes bytes ends the wait; the
    // writer's stop ends it after clearing keepWaiting and calling
    // releaseRoomWaiter(). Only reads that find a writer waiting signal.
    virtual int waitForRoom(int timeoutMs, const std::atomic<bool>& keepWaiting);
    virtual void releaseRoomWaiter();
    // Appends one byte, dropping the oldest when full; nothing without a
    // buffer. It neither follows units nor signals the event.
    virtual void put(uint8_t value);
    // Takes the oldest byte and clears its slot; 0 when empty or without a
    // buffer.
    virtual uint8_t get();

private:
    // Frees the buffer: no capacity, nothing held, a writer waiting for room
    // released. Called with the lock held.
    void dropBufferLocked();
    // Stores under the lock; wake receives the event to signal afterwards.
    int storeLocked(const uint8_t* data, int length, ManualEvent*& wake);
    // Follows the units through n bytes just stored and sets openTail_.
    void followUnitsLocked(const uint8_t* data, int n);
    // Back at the start of a unit, nothing held back.
    void restartUnitsLocked();
    // Bytes a waiting reader may be woken for: all held ones but an
    // unfinished unit's, or all of them when the FIFO is full.
    int wakeableLocked() const;
    bool reachedLocked() const;
    // Takes n (0 < n <= count) bytes from the read end into out (or drops
    // them when out is null); the lock is held by the caller.
    void takeLocked(uint8_t* out, int n);
    // Ends a waitForRoom in progress: the held bytes have gone down.
    void roomMadeLocked();
    uint8_t peekAtLocked(int index) const;

    int32_t writeIndex_;
    int32_t readIndex_;
    std::atomic<int32_t> count_;  // read unlocked by waiting readers
    std::atomic<int32_t> capacity_;
    uint8_t* p_buf_;
    CriticalSection lock_;
    int32_t threshold_;
    bool units_;          // length-prefixed units followed
    int32_t unitLeft_;    // bytes the current unit still lacks; 0 at a count
    int32_t countBytes_;  // bytes of the count seen (0 or 1)
    uint8_t countHigh_;   // its first byte
    int32_t unitSeen_;    // bytes of the current unit written, 0 between units
    int32_t openTail_;    // held bytes of a unit still arriving
    std::atomic<ManualEvent*> p_event_;
    bool roomWanted_;  // a writer waits in waitForRoom
    ManualEvent roomEvent_;
};
