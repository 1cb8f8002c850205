// The TCP client connection to an instrument (IPv4): one input and one output
// stream over one shared descriptor. Connecting first checks that the address
// answers a ping. Also the form of an accepted connection on a listening socket.
#pragma once

#include "platform/IOStream.h"
#include "platform/SocketAddress.h"
#include "platform/SocketInputStream.h"
#include "platform/SocketOutputStream.h"
#include "platform/SocketStreamSource.h"

class Socket : public IOStream {
public:
    // Client socket, not connected.
    Socket();
    // Client socket, then connect(SocketAddress(address, port)).
    Socket(const InetAddress& address, int port);
    explicit Socket(const SocketAddress& address);
    // Adopts the descriptor of an accepted connection (accepted is left
    // without one); not a client socket.
    explicit Socket(SocketStreamSource& accepted);
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    // Closes, ignoring every error.
    ~Socket() override;

    // Closes the source, then both streams; errors are ignored.
    void close() override;
    InputStream* getInputStream() override { return &input_; }
    OutputStream* getOutputStream() override { return &output_; }
    void attachStreams() override;

    virtual void bind(const SocketAddress& address) { (void)address; }
    // IOStreamAlreadyOpenExc when open; SocketIOExc("TCP/IP Client", code)
    // when no descriptor can be made; SocketIOExc("TCP/IP Client not found",
    // code) when the address does not answer the reachability test;
    // SocketIOExc("TCP/IP Client connect", code) when the connection fails.
    virtual void connect(const SocketAddress& address);

    virtual bool setTcpNoDelay(bool on);
    // 1 or 0; -1 without a descriptor or on failure.
    virtual int getTcpNoDelay();
    // Socket-level options (this system's own option numbers); true on success.
    virtual bool setOption(int option, const char* value, int length);
    virtual bool getOption(int option, char* value, int* length);
    virtual bool setSendTimeout(int ms);
    virtual int getSendTimeout();  // 0 when it cannot be read
    virtual bool setReceiveTimeout(int ms);
    virtual int getReceiveTimeout();  // 0 when it cannot be read
    virtual bool setSendBufferSize(int size);
    virtual int getSendBufferSize();  // 0 when it cannot be read
    virtual bool setReceiveBufferSize(int size);
    virtual int getReceiveBufferSize();  // 0 when it cannot be read
    virtual bool isBound() { return false; }
    virtual bool isClosed() { return !isOpen(); }
    virtual bool isOpen() { return source_.isOpen(); }
    virtual bool isClient() { return isClient_; }

    // The peer's address (as connected or accepted).
    const SocketAddress& getAddress() const { return address_; }

private:
    // Closes, ignoring errors, then throws SocketIOExc(context, error).
    [[noreturn]] void closeAndThrow(const char* context, int error);

    SocketStreamSource source_;
    SocketInputStream input_;
    SocketOutputStream output_;
    SocketAddress address_;
    bool isClient_;
};
