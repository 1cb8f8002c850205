// Sending to an instrument's TCP connection.
#include "platform/SocketOutputStream.h"

#include "platform/DescriptorBorrow.h"
#include "platform/IOExc.h"
#include "platform/SocketCalls.h"

void SocketOutputStream::write(const uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return;
    }
    DescriptorBorrow socket(getSource());
    socket.requireOpen();
    int sent = 0;
    while (sent < length) {
        int error = 0;
        const int n = socketSend(socket.descriptor(), buf + offset + sent, length - sent, &error);
        if (n > 0) {
            sent += n;
            continue;
        }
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
