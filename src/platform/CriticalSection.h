// The recursive lock that guards every shared object of the library (registry,
// clients, scanners, FIFOs, pools). The owning thread may enter it again and
// leaves it as often as it entered. CSLock holds it for one scope.
#pragma once

#include <mutex>

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    ~CriticalSection() = default;

    // The lock exists from construction to destruction; kept for callers
    // that initialise and release it explicitly.
    void init() {}
    void destroy() {}
    // Throws CriticalSectionExc when the system refuses the lock.
    void enter();
    void leave();
    bool tryEnter();

private:
    std::recursive_mutex mutex_;
};

// Enters a critical section for the lifetime of the guard, so every path
// leaves it, also when an exception passes through.
class CSLock {
public:
    explicit CSLock(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
    ~CSLock() { cs_.leave(); }
    CSLock(const CSLock&) = delete;
    CSLock& operator=(const CSLock&) = delete;

private:
    CriticalSection& cs_;
};
