// Communication resource over an instrument's TCP connection.
#include "velkcomm/SocketCommRsc.h"
#include "platform/Diagnostics.h"

#include <cstdio>

#include "platform/Socket.h"

// Passes the socket to the base class as its stream and keeps a typed pointer; the listener starts
// in the body, after both are set.
SocketCommRsc::SocketCommRsc(Socket* socket, int fifoCapacity, const char* namePrefix, ListenerEndFn onListenerEnd,
                             void* context)
    : IOStreamCommRsc(socket, fifoCapacity, namePrefix, nullptr, onListenerEnd, context), p_socket_(socket) {
    startListener();
    Diagnostics::line("starting TCPIP Communication");
}
