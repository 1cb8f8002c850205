// Receiving from an instrument's TCP connection.
#include "platform/SocketInputStream.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/IOExc.h"
#include "platform/posix/DescriptorBorrow.h"


int SocketInputStream::read(uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return 0;
    }
    DescriptorBorrow socket(getSource());
    if (!socket.valid()) {
        throw IOStreamClosedExc();
    }
    if (length <= 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = ::recv(socket.fd(), buf + offset, static_cast<size_t>(length), 0);
        if (got > 0) {
            return static_cast<int>(got);
        }
        const int error = errno;
        // A close on this side shuts the connection down, which also looks
        // like an orderly end: tell the two apart by the source.
        if (!socket.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (got == 0) {
            return -1;
        }
        if (error == EINTR) {
            continue;
        }
        if (error == ECONNRESET || error == EPIPE || error == ENOTCONN) {
            throw IOStreamClosedExc();
        }
        throw SocketIOExc("", error);
    }
}

void SocketInputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}
