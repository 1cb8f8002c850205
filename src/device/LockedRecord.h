// A configuration record together with the lock that guards it. Whole copies
// go in and out under the lock; copying from another LockedRecord reads the
// other's record under its lock and stores it under ours, never holding both.
// Field-by-field work holds lock() and reaches the record through -> and *.
#pragma once

#include "platform/CriticalSection.h"

template <class T>
class LockedRecord {
public:
    LockedRecord() : record_{} {}
    explicit LockedRecord(const T& record) : record_(record) {}
    LockedRecord(const LockedRecord& other) : record_(other.snapshot()) {}
    LockedRecord& operator=(const LockedRecord& other) {
        if (&other != this) set(other.snapshot());
        return *this;
    }
    ~LockedRecord() = default;

    T snapshot() const {
        CSLock g(lock_);
        return record_;
    }
    void get(T& out) const { out = snapshot(); }
    void set(const T& record) {
        CSLock g(lock_);
        record_ = record;
    }

    // The lock (re-entrant), and the record for whoever holds it.
    CriticalSection& lock() const { return lock_; }
    T* operator->() { return &record_; }
    const T* operator->() const { return &record_; }
    T& operator*() { return record_; }
    const T& operator*() const { return record_; }

private:
    T record_;
    mutable CriticalSection lock_;
};
