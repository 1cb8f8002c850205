// Address-and-port pair of an instrument's TCP end point.
#include "platform/SocketAddress.h"

// Pairs a host address with a port and copies both together. Copy assignment goes through the
// virtual assign(), so a derived class's override also serves operator=; the port is stored as
// given, without a range check.
SocketAddress::SocketAddress(const char* host, int port) : port_(port) {
    if (host != nullptr) {
        inetAddress_ = InetAddress::getByName(host);
    }
}

SocketAddress::SocketAddress(const InetAddress& address, int port) : inetAddress_(address), port_(port) {}

SocketAddress::SocketAddress(const SocketAddress& other) : inetAddress_(other.inetAddress_), port_(other.port_) {}

SocketAddress& SocketAddress::operator=(const SocketAddress& other) {
    assign(other);
    return *this;
}

void SocketAddress::assign(const SocketAddress& other) {
    if (this != &other) {
        inetAddress_ = other.inetAddress_;
        port_ = other.port_;
    }
}
