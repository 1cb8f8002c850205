// Sending to a serial line: the bytes go out as the line takes them, waiting
// at most 6000 ms in all; a close or purge from another thread ends the wait.
#include "platform/SerialPortOutputStream.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/CancelEvent.h"
#include "platform/IOExc.h"
#include "platform/DescriptorBorrow.h"

void SerialPortOutputStream::write(const uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return;
    }
    DescriptorBorrow device(getSource());
    device.requireOpen();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    int written = 0;
    while (written < length) {
        const ssize_t n = ::write(device.fd(), buf + offset + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (!device.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN) {
            throw SerialPortIOExc("::write()", error);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        const CancelEvent::WaitResult waited =
            p_evCancelIO_ != nullptr ? p_evCancelIO_->waitFor(device.descriptor(), true, waitMs, device.source())
                                     : CancelEvent::kFailed;
        if (waited == CancelEvent::kCancelled) {
            // Released by a close or purge: the rest of the write is dropped;
            // what the line already took still goes out.
            return;
        }
        if (waited == CancelEvent::kTimeout) {
            if (!device.stillOpen()) {
                throw IOStreamClosedExc();
            }
            ::tcflush(device.fd(), TCOFLUSH);
            throw SerialPortIOExc("Write timeout.");
        }
        if (waited == CancelEvent::kFailed) {
            throw SerialPortIOExc("::poll()", errno);
        }
    }
}
