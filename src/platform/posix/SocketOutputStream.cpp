// Sending to an instrument's TCP connection.
#include "platform/SocketOutputStream.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/IOExc.h"
#include "platform/posix/DescriptorBorrow.h"

void SocketOutputStream::write(const uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return;
    }
    DescriptorBorrow socket(getSource());
    if (!socket.valid()) {
        throw IOStreamClosedExc();
    }
    int sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a peer that went away is an error here, not a signal
        // that ends the application.
        const ssize_t n = ::send(socket.fd(), buf + offset + sent,
                                 static_cast<size_t>(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        const int error = n < 0 ? errno : EIO;
        if (!socket.stillOpen()) {
            throw IOStreamClosedExc();
        }
        throw SocketIOExc("", error);
    }
}

void SocketOutputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}
