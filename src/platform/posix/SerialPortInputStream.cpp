// Receiving from a serial line: the device is non-blocking and the stream
// waits in poll() together with the port's cancel event, so a close or purge
// from another thread ends the wait.
#include "platform/SerialPortInputStream.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/CancelEvent.h"
#include "platform/IOExc.h"
#include "platform/DescriptorBorrow.h"

int SerialPortInputStream::available() {
    DescriptorBorrow device(getSource());
    device.requireOpen();
    int queued = 0;
    if (::ioctl(device.fd(), FIONREAD, &queued) != 0) {
        throw SerialPortIOExc("::ioctl(FIONREAD)", errno);
    }
    return queued;
}

int SerialPortInputStream::readQueued(uint8_t* buf, int length) {
    DescriptorBorrow device(getSource());
    device.requireOpen();
    if (buf == nullptr || length <= 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::read(device.fd(), buf, static_cast<size_t>(length));
        if (got >= 0) {
            return static_cast<int>(got);
        }
        const int error = errno;
        if (!device.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN) {
            throw SerialPortIOExc("::read()", error);
        }
        // Announced bytes not there yet: wait a little for them, keep what came.
        const CancelEvent::WaitResult waited =
            p_evCancelIO_ != nullptr
                ? p_evCancelIO_->waitFor(device.descriptor(), false, kQueuedReadWaitMs, device.source())
                : CancelEvent::kFailed;
        if (waited != CancelEvent::kReady) {
            if (waited == CancelEvent::kFailed) {
                throw SerialPortIOExc("::poll()", errno);
            }
            return 0;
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
    const int queued = available();
    if (queued > 0) {
        done = readQueued(buf + offset, std::min(queued, length));
    }
    while (done < length) {
        const CancelEvent::WaitResult waited =
            p_evCancelIO_ != nullptr ? p_evCancelIO_->waitFor(device.descriptor(), false, -1, device.source())
                                     : CancelEvent::kFailed;
        if (!device.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (waited == CancelEvent::kCancelled) {
            // Purged while the port stays open: this read is abandoned.
            throw SerialPortIOExc("read cancelled", ECANCELED);
        }
        if (waited != CancelEvent::kReady) {
            throw SerialPortIOExc("::poll()", errno);
        }
        const int now = available();
        if (now <= 0) {
            // Readable without bytes: the line hung up or failed.
            uint8_t probe;
            const ssize_t got = ::read(device.fd(), &probe, 1);
            if (got == 1) {
                buf[offset + done] = probe;
                ++done;
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            throw SerialPortIOExc("Hardware comm error.", got < 0 ? errno : EIO);
        }
        done += readQueued(buf + offset + done, std::min(now, length - done));
    }
    return done;
}
