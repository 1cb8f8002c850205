// The class attributes of one kind of class proxy (configuration classes,
// acquisition classes, the supervisor): one record per process, shared by
// every proxy of that kind on every connection. Several connections decode
// into it at once, so every access holds its lock.
#pragma once

#include <cstring>

#include "platform/CriticalSection.h"
#include "velkcomm/VCLibraryStatic.h"

template <class Record>
class VCClassAttrCache {
public:
    // The process's cache for this record; built on first use, never destroyed.
    static VCClassAttrCache& instance() { return vcLibraryStatic<VCClassAttrCache>(); }

    CriticalSection& lock() { return lock_; }
    // The record itself: only while lock() is held.
    Record& record() { return record_; }

    // Whole-record copies under the lock; a null pointer is ignored. No
    // pointer into the cache is handed out.
    void copyIn(const void* from) {
        if (from == nullptr) return;
        CSLock guard(lock_);
        std::memcpy(&record_, from, sizeof record_);
    }
    void copyOut(void* to) {
        if (to == nullptr) return;
        CSLock guard(lock_);
        std::memcpy(to, &record_, sizeof record_);
    }

private:
    CriticalSection lock_;
    Record record_{};
};
