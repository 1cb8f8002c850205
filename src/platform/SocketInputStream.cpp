// Receiving from an instrument's TCP connection.
#include "platform/SocketInputStream.h"

#include "platform/DescriptorBorrow.h"
#include "platform/IOExc.h"
#include "platform/SocketCalls.h"

int SocketInputStream::read(uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return 0;
    }
    DescriptorBorrow socket(getSource());
    socket.requireOpen();
    if (length <= 0) {
        return 0;
    }
    int error = 0;
    const int got = socketReceive(socket.descriptor(), buf + offset, length, &error);
    if (got > 0) {
        return got;
    }
    // A close on this side shuts the connection down, which also looks
    // like an orderly end: tell the two apart by the source.
    if (!socket.stillOpen()) {
        throw IOStreamClosedExc();
    }
    if (got == 0) {
        return -1;
    }
    if (socketConnectionLost(error)) {
        throw IOStreamClosedExc();
    }
    throw SocketIOExc("", error);
}

void SocketInputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}
