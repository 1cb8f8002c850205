// Pseudo-terminal pair for the simulated instrument's serial line.
#include "platform/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/IOExc.h"
#include "platform/DescriptorBorrow.h"

int PseudoTerminalInputStream::available() {
    DescriptorBorrow master(getSource());
    master.requireOpen();
    int queued = 0;
    if (::ioctl(master.fd(), FIONREAD, &queued) != 0) {
        return 0;
    }
    return queued;
}

int PseudoTerminalInputStream::read(uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return 0;
    }
    DescriptorBorrow master(getSource());
    master.requireOpen();
    if (length <= 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::read(master.fd(), buf + offset, static_cast<size_t>(length));
        if (got > 0) {
            return static_cast<int>(got);
        }
        const int error = got < 0 ? errno : 0;
        if (!master.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (got < 0 && error != EAGAIN && error != EINTR) {
            throw IOExc(error);
        }
        if (p_cancel_->waitFor(master.descriptor(), false, -1, master.source()) == CancelEvent::kFailed) {
            throw IOExc(errno);
        }
        if (!master.stillOpen()) {
            throw IOStreamClosedExc();
        }
    }
}

void PseudoTerminalOutputStream::write(const uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return;
    }
    DescriptorBorrow master(getSource());
    master.requireOpen();
    int written = 0;
    while (written < length) {
        const ssize_t n = ::write(master.fd(), buf + offset + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        const int error = n < 0 ? errno : EIO;
        if (!master.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (error != EAGAIN && error != EINTR) {
            throw IOExc(error);
        }
        if (p_cancel_->waitFor(master.descriptor(), true, -1, master.source()) != CancelEvent::kReady) {
            if (!master.stillOpen()) {
                throw IOStreamClosedExc();
            }
        }
    }
}

namespace {
bool makeRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With both values at 0 a read returns at once with what is queued, which can be nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}
}  // namespace

bool PseudoTerminal::open() {
    if (source_.isOpen()) {
        return false;
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return false;
    }
    char name[kPathSize] = {0};
    // The slave cannot be opened before grantpt() and unlockpt() have run.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    // The pair keeps the slave open itself: the master then never sees a
    // hang-up when a client closes its side of the line.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0 || !makeRaw(slave) || !makeRaw(master)) {
        if (slave >= 0) {
            ::close(slave);
        }
        ::close(master);
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::memcpy(slavePath_, name, sizeof slavePath_);
    slavePath_[kPathSize - 1] = '\0';
    slave_ = slave;
    // Stored last, once both ends are set up; the failure paths above close the descriptors
    // themselves.
    source_.setDescriptor(master);
    return true;
}

void PseudoTerminal::close() {
    source_.close();
    if (slave_ >= 0) {
        ::close(static_cast<int>(slave_));
        // Reset so that a repeated close() does not close a descriptor number that is in use
        // again.
        slave_ = -1;
    }
}
