// Receiving from a serial line: the stream waits for the device's
// received-character, break and error events with overlapped calls, together
// with the port's cancel event, so a close or purge from another thread ends
// the wait.
#include "platform/SerialPortInputStream.h"

#include <algorithm>

#include "platform/IOExc.h"
#include "platform/win32/Win32Descriptor.h"
#include "platform/win32/SerialIO.h"

namespace {

constexpr DWORD kEventMask = EV_RXCHAR | EV_BREAK | EV_ERR;  // 0x01 | 0x40 | 0x80

// Reads and clears the device's error state; throws on a line error or a
// break among the reported events, else returns the bytes queued.
int checkDeviceErrors(HANDLE h, DWORD events) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(h, &errors, &status)) {
        throw SerialPortIOExc("ClearCommError()", static_cast<int>(::GetLastError()));
    }
    if ((events & EV_ERR) != 0) {
        throw SerialPortIOExc("Hardware comm error.", static_cast<int>(errors));
    }
    if ((events & EV_BREAK) != 0) {
        throw BreakSerialPortIOExc();
    }
    return static_cast<int>(status.cbInQue);
}

// Waits for an operation that was cancelled or abandoned to end, so that its
// record may go out of scope.
void settle(HANDLE h, OVERLAPPED* o) {
    DWORD ignored = 0;
    ::CancelIoEx(h, o);
    ::GetOverlappedResult(h, o, &ignored, TRUE);
}

}  // namespace

int SerialPortInputStream::available() {
    DescriptorBorrow device(getSource());
    device.requireOpen();
    return checkDeviceErrors(asHandle(device), 0);
}

int SerialPortInputStream::readQueued(uint8_t* buf, int length) {
    DescriptorBorrow device(getSource());
    device.requireOpen();
    if (buf == nullptr || length <= 0) {
        return 0;
    }
    SerialOverlapped io;
    if (!io.valid()) {
        throw SerialPortIOExc("::CreateEvent()", static_cast<int>(::GetLastError()));
    }
    DWORD got = 0;
    if (::ReadFile(asHandle(device), buf, static_cast<DWORD>(length), &got, io.clear())) {
        if (!device.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (!::GetOverlappedResult(asHandle(device), io.get(), &got, FALSE)) {
            throw SerialPortIOExc("::GetOverlappedResult()", static_cast<int>(::GetLastError()));
        }
        return static_cast<int>(got);
    }
    const DWORD error = ::GetLastError();
    if (!device.stillOpen()) {
        throw IOStreamClosedExc();
    }
    if (error != kIoPending) {
        throw SerialPortIOExc("::ReadFile()", static_cast<int>(error));
    }
    switch (io.wait(p_evCancelIO_, kQueuedReadWaitMs)) {
        case CancelEvent::kReady:
            if (!::GetOverlappedResult(asHandle(device), io.get(), &got, FALSE)) {
                const DWORD failed = ::GetLastError();
                if (!device.stillOpen()) {
                    throw IOStreamClosedExc();
                }
                throw SerialPortIOExc("::GetOverlappedResult()", static_cast<int>(failed));
            }
            return static_cast<int>(got);
        case CancelEvent::kCancelled:
        case CancelEvent::kTimeout:
            // Keep what was transferred before the cancel or the time-out.
            ::CancelIoEx(asHandle(device), io.get());
            got = 0;
            ::GetOverlappedResult(asHandle(device), io.get(), &got, TRUE);
            return static_cast<int>(got);
        default: {
            const int code = static_cast<int>(::GetLastError());
            settle(asHandle(device), io.get());
            throw SerialPortIOExc("::WaitForMultipleObjects()", code);
        }
    }
}

int SerialPortInputStream::read(uint8_t* buf, int offset, int length) {
    DescriptorBorrow device(getSource());
    device.requireOpen();
    if (buf == nullptr || length <= 0) {
        return 0;
    }
    int done = 0;
    const int queued = checkDeviceErrors(asHandle(device), 0);
    if (queued > 0) {
        done = readQueued(buf + offset, std::min(queued, length));
    }
    if (done < length && !::SetCommMask(asHandle(device), kEventMask)) {
        throw SerialPortIOExc("::SetCommMask()", static_cast<int>(::GetLastError()));
    }
    SerialOverlapped io;
    if (!io.valid()) {
        throw SerialPortIOExc("::CreateEvent()", static_cast<int>(::GetLastError()));
    }
    while (done < length) {
        DWORD events = 0;
        DWORD ignored = 0;
        if (!::WaitCommEvent(asHandle(device), &events, io.clear())) {
            const DWORD error = ::GetLastError();
            if (!device.stillOpen()) {
                throw IOStreamClosedExc();
            }
            if (error != kIoPending) {
                throw SerialPortIOExc("::WaitCommEvent()", static_cast<int>(error));
            }
            const CancelEvent::WaitResult waited = io.wait(p_evCancelIO_, -1);
            if (waited == CancelEvent::kCancelled) {
                ::CancelIoEx(asHandle(device), io.get());
            } else if (waited != CancelEvent::kReady) {
                const int code = static_cast<int>(::GetLastError());
                settle(asHandle(device), io.get());
                throw SerialPortIOExc("::WaitForMultipleObjects()", code);
            }
            // The event wait has ended (or was cancelled just now): collect it.
            const BOOL collected = ::GetOverlappedResult(asHandle(device), io.get(), &ignored, TRUE);
            if (!device.stillOpen()) {
                throw IOStreamClosedExc();
            }
            if (!collected) {
                throw SerialPortIOExc("::GetOverlappedResult()", static_cast<int>(::GetLastError()));
            }
        }
        const int now = checkDeviceErrors(asHandle(device), events);
        if (now > 0) {
            done += readQueued(buf + offset + done, std::min(now, length - done));
        }
    }
    return done;
}
