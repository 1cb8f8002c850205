// Sending to a serial line with one overlapped write that may take at most
// 6000 ms; a close or purge from another thread ends the wait.
#include "platform/SerialPortOutputStream.h"

#include "platform/IOExc.h"
#include "platform/win32/Win32Descriptor.h"
#include "platform/win32/SerialIO.h"

void SerialPortOutputStream::write(const uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return;
    }
    DescriptorBorrow device(getSource());
    device.requireOpen();
    if (length <= 0) {
        return;
    }
    SerialOverlapped io;
    if (!io.valid()) {
        throw SerialPortIOExc("::CreateEvent()", static_cast<int>(::GetLastError()));
    }
    DWORD done = 0;
    if (::WriteFile(asHandle(device), buf + offset, static_cast<DWORD>(length), &done, io.clear())) {
        if (!device.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (!::GetOverlappedResult(asHandle(device), io.get(), &done, TRUE)) {
            throw SerialPortIOExc("::GetOverlappedResult()", static_cast<int>(::GetLastError()));
        }
        return;
    }
    const DWORD error = ::GetLastError();
    if (error != kIoPending) {
        if (!device.stillOpen()) {
            throw IOStreamClosedExc();
        }
        throw SerialPortIOExc("::WriteFile()", static_cast<int>(error));
    }
    switch (io.wait(p_evCancelIO_, kWriteTimeoutMs)) {
        case CancelEvent::kReady:
            if (!device.stillOpen()) {
                throw IOStreamClosedExc();
            }
            if (!::GetOverlappedResult(asHandle(device), io.get(), &done, TRUE)) {
                throw SerialPortIOExc("::GetOverlappedResult()", static_cast<int>(::GetLastError()));
            }
            return;
        case CancelEvent::kCancelled:
            // Released by a close or purge: the write is abandoned quietly.
            ::CancelIoEx(asHandle(device), io.get());
            ::GetOverlappedResult(asHandle(device), io.get(), &done, TRUE);
            return;
        case CancelEvent::kTimeout:
            if (!device.stillOpen()) {
                throw IOStreamClosedExc();
            }
            if (!::CancelIoEx(asHandle(device), io.get()) && ::GetLastError() != ERROR_NOT_FOUND) {
                throw SerialPortIOExc("::CancelIo()", static_cast<int>(::GetLastError()));
            }
            ::GetOverlappedResult(asHandle(device), io.get(), &done, TRUE);
            throw SerialPortIOExc("Write timeout.");
        default: {
            const int code = static_cast<int>(::GetLastError());
            ::CancelIoEx(asHandle(device), io.get());
            ::GetOverlappedResult(asHandle(device), io.get(), &done, TRUE);
            throw SerialPortIOExc("::WaitForMultipleObjects()", code);
        }
    }
}
