// One overlapped operation on a serial device: the record and its own
// manual-reset kernel event, and the wait for it together with the port's
// cancel event. Shared by the serial port's two streams.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "platform/CancelEvent.h"

// Pending-operation code of overlapped I/O.
constexpr DWORD kIoPending = ERROR_IO_PENDING;  // 997

class SerialOverlapped {
public:
    SerialOverlapped() : event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) { clear(); }
    ~SerialOverlapped() {
        if (event_ != nullptr) {
            ::CloseHandle(event_);
        }
    }
    SerialOverlapped(const SerialOverlapped&) = delete;
    SerialOverlapped& operator=(const SerialOverlapped&) = delete;

    bool valid() const { return event_ != nullptr; }
    // Resets the event and clears the record before each operation.
    OVERLAPPED* clear() {
        if (event_ != nullptr) {
            ::ResetEvent(event_);
        }
        std::memset(&overlapped_, 0, sizeof overlapped_);
        overlapped_.hEvent = event_;
        return &overlapped_;
    }
    OVERLAPPED* get() { return &overlapped_; }
    HANDLE event() const { return event_; }

    // Waits for the operation or the cancel event (timeoutMs -1: no limit).
    CancelEvent::WaitResult wait(CancelEvent* cancel, int timeoutMs) {
        if (cancel != nullptr) {
            return cancel->waitFor(reinterpret_cast<intptr_t>(event_), false, timeoutMs);
        }
        const DWORD w = ::WaitForSingleObject(event_, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return w == WAIT_OBJECT_0 ? CancelEvent::kReady
                                  : (w == WAIT_TIMEOUT ? CancelEvent::kTimeout : CancelEvent::kFailed);
    }

private:
    HANDLE event_;
    OVERLAPPED overlapped_;
};
