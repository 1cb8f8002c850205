// The communication resource over the TCP connection to an instrument; its
// listener thread is named "ClientSockTh%d" by the library.
#pragma once

#include "velkcomm/IOStreamCommRsc.h"

class Socket;

class SocketCommRsc : public IOStreamCommRsc {
public:
    static constexpr int kDefaultFifoCapacity = kReplyFifoCapacity;

    // Starts the listener and prints "starting TCPIP Communication". Errors
    // propagate to the caller.
    SocketCommRsc(Socket* socket, int fifoCapacity, const char* namePrefix, ListenerEndFn onListenerEnd = nullptr,
                  void* context = nullptr);

    virtual Socket* socket() { return p_socket_; }

private:
    Socket* p_socket_;
};
