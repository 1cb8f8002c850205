// Cuts short a thread that waits for a serial or terminal descriptor to become
// readable or writable: set() releases the threads waiting at that moment and
// is lost when none waits, like a pulsed event. Closing a serial port and
// purging it use it to release a blocked read or write.
#pragma once

#include <cstdint>
#include <mutex>

class DescriptorSource;

class CancelEvent {
public:
    enum WaitResult { kReady = 0, kTimeout = 258, kCancelled = 1, kFailed = -1 };

    CancelEvent();
    CancelEvent(const CancelEvent&) = delete;
    CancelEvent& operator=(const CancelEvent&) = delete;
    ~CancelEvent();

    // Releases the current waiters; true when the event is usable.
    bool set();
    // Waits until descriptor d is readable (or writable when forWrite), the
    // event is set, or timeoutMs passes (-1: no limit). An error or hang-up
    // on d counts as ready so that the following call reports it. When a
    // source is given, a wait for a descriptor it no longer holds ends at
    // once as cancelled: a close that came just before the wait is not lost.
    WaitResult waitFor(intptr_t d, bool forWrite, int timeoutMs, DescriptorSource* source = nullptr);

private:
    std::mutex mutex_;
    intptr_t pipeRead_;
    intptr_t pipeWrite_;
    unsigned waiters_;
    unsigned long long generation_;
};
