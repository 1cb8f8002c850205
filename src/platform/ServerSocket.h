// A listening IPv4 TCP socket: the simulated instrument's side of the
// connection. accept() waits for a client; close() from any other thread ends
// a wait in progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/CriticalSection.h"
#include "platform/DescriptorSource.h"
#include "platform/Socket.h"

class ServerSocket {
public:
    ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;
    ~ServerSocket();

    // Binds to a dotted IPv4 address (null or "" for any) and port (0 picks a
    // free one) with address reuse, and listens. Throws SocketIOExc with the
    // context "bind", "listen" or "socket", or IOStreamAlreadyOpenExc.
    void bind(const char* address, int port, int backlog = 16);
    // The port bound (useful after binding port 0); 0 when not bound.
    int getLocalPort() const { return localPort_.load(); }

    // Waits for a connection and returns it as a connected Socket owned by the
    // caller; null once the server socket is closed (also when close() comes
    // while waiting). Throws ServerAcceptSocketIOExc on other failures.
    std::unique_ptr<Socket> accept();
    // Stops listening; a thread waiting in accept() returns null.
    void close();
    bool isOpen();

private:
    // The listening descriptor: each accept() borrows it, and a close()
    // releases it once the last accept() using it has returned.
    class ListenSource : public DescriptorSource {
    public:
        explicit ListenSource(ServerSocket& owner) : owner_(owner) {}

    protected:
        // Ends the accept() waits in progress.
        void interruptUsers(intptr_t d) override;

    private:
        ServerSocket& owner_;
    };

    ListenSource source_;
    // A pipe accept() also waits on, so a close can end the wait (POSIX).
    intptr_t wakeRead_;
    intptr_t wakeWrite_;
    std::atomic<int> localPort_;
    // Orders bind() against bind() and the destructor.
    CriticalSection lock_;
};
