// The instrument's TCP end point: host address and port (host order).
#pragma once

#include <cstdint>

#include "platform/InetAddress.h"

class SocketAddress {
public:
    SocketAddress() : port_(0) {}
    // Resolves host with InetAddress::getByName (its exceptions pass through);
    // a null host leaves the address empty.
    SocketAddress(const char* host, int port);
    SocketAddress(const InetAddress& address, int port);
    SocketAddress(const SocketAddress& other);
    SocketAddress& operator=(const SocketAddress& other);
    virtual ~SocketAddress() = default;

    virtual void assign(const SocketAddress& other);
    virtual InetAddress getInetAddress() const { return inetAddress_; }
    virtual const char* getHostName() const { return inetAddress_.getHostName(); }
    virtual int getPort() const { return port_; }

private:
    InetAddress inetAddress_;
    int32_t port_;
};
