// A pulsed cancel signal for threads that wait on an overlapped I/O event of
// a serial device: a manual-reset kernel event that set() signals while
// waiters are present; the last of them to leave resets it again. The
// descriptor a waiter passes is the kernel event of its pending operation.
#include "platform/CancelEvent.h"

#include <winsock2.h>
#include <windows.h>

#include "platform/DescriptorSource.h"

namespace {
constexpr DWORD kStalePulseBackoffMs = 1;
}

CancelEvent::CancelEvent() : pipeRead_(-1), pipeWrite_(-1), waiters_(0), generation_(0) {
    HANDLE h = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (h != nullptr) {
        pipeRead_ = reinterpret_cast<intptr_t>(h);
    }
}

CancelEvent::~CancelEvent() {
    if (pipeRead_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(pipeRead_));
    }
}

bool CancelEvent::set() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (pipeRead_ == -1) {
        return false;
    }
    if (waiters_ > 0) {
        ++generation_;
        ::SetEvent(reinterpret_cast<HANDLE>(pipeRead_));
    }
    return true;
}

CancelEvent::WaitResult CancelEvent::waitFor(intptr_t d, bool forWrite, int timeoutMs, DescriptorSource* source) {
    (void)forWrite;
    unsigned long long startGeneration;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (pipeRead_ == -1 || d == -1) {
            return kFailed;
        }
        ++waiters_;
        startGeneration = generation_;
    }
    // Registered first, checked second: a close either comes before this
    // check (seen here) or after the registration (its signal ends the wait).
    const bool closed = source != nullptr && !source->stillHolds(d);
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    WaitResult result = closed ? kCancelled : kFailed;
    while (!closed) {
        DWORD waitMs = INFINITE;
        if (timeoutMs >= 0) {
            const ULONGLONG now = ::GetTickCount64();
            waitMs = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        }
        HANDLE handles[2] = {reinterpret_cast<HANDLE>(d), reinterpret_cast<HANDLE>(pipeRead_)};
        const DWORD w = ::WaitForMultipleObjects(2, handles, FALSE, waitMs);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (generation_ != startGeneration) {
                result = kCancelled;
                break;
            }
        }
        if (w == WAIT_OBJECT_0) {
            result = kReady;
            break;
        }
        if (w == WAIT_TIMEOUT) {
            result = kTimeout;
            break;
        }
        if (w != WAIT_OBJECT_0 + 1) {
            result = kFailed;
            break;
        }
        // A signal meant for earlier waiters is still up: let them leave.
        ::Sleep(kStalePulseBackoffMs);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (--waiters_ == 0) {
        ::ResetEvent(reinterpret_cast<HANDLE>(pipeRead_));
    }
    return result;
}
