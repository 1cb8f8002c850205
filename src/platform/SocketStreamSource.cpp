// The socket's descriptor owner: closing shuts the connection down first so a
// receive or send in progress on another thread returns.
#include "platform/SocketStreamSource.h"

#include "platform/SocketCalls.h"

SocketStreamSource::~SocketStreamSource() {
    close();
}

void SocketStreamSource::interruptUsers(intptr_t d) {
    socketInterrupt(d);
}
