// TCP client connection to an instrument (IPv4 only) over Windows Sockets.
#include "platform/Socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/IOExc.h"
#include "platform/Ping.h"
#include "platform/win32/Win32Descriptor.h"
#include "platform/win32/WinSockState.h"

// Holds one TCP connection, either taken over from a listening socket or made by connect(), and
// gives access to its options. An accepted socket detaches the descriptor from the source it is
// given, so ownership moves here, and it notes the peer's address if that is IPv4. connect()
// serves client sockets only and goes through socket creation, a ping and the TCP connect, closing
// again when either of the last two fails. The option methods borrow the descriptor for each call
// and report failure by their return value instead of throwing.
Socket::Socket(SocketStreamSource& accepted) : isClient_(false) {
    source_.setSocket(accepted.detach());
    attachStreams();
    const intptr_t d = source_.getSocket();
    if (d != DescriptorSource::kNoDescriptor) {
        sockaddr_in peer{};
        int len = sizeof peer;
        if (::getpeername(static_cast<SOCKET>(d), reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
            peer.sin_family == AF_INET) {
            InetAddress host;
            host.setAddress(reinterpret_cast<const uint8_t*>(&peer.sin_addr), InetAddress::kIPv4Length);
            address_ = SocketAddress(host, ntohs(peer.sin_port));
        }
    }
}

void Socket::connect(const SocketAddress& address) {
    if (!isClient_) {
        throw IOExc("isClient_");
    }
    if (isOpen()) {
        throw IOStreamAlreadyOpenExc();
    }
    // Stored before anything can fail, so the address remains set after an unsuccessful attempt.
    address_ = address;

    const int started = ensureWinSock();
    if (started != 0) {
        throw SocketIOExc("TCP/IP Client", started);
    }
    // The no-inherit flag keeps child processes from receiving the handle and holding the
    // connection open.
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED |
                                  WSA_FLAG_NO_HANDLE_INHERIT);
    // The error is fetched right after the call, before another socket call can replace it.
    int createError = s == INVALID_SOCKET ? lastSocketError() : 0;
    if (s != INVALID_SOCKET && !source_.setDescriptor(static_cast<intptr_t>(s))) {
        ::closesocket(s);
    }
    if (!source_.isOpen()) {
        throw SocketIOExc("TCP/IP Client", createError);
    }

    InetAddress host = address_.getInetAddress();
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    std::memcpy(&sin.sin_addr, host.getAddress(), InetAddress::kIPv4Length);
    sin.sin_port = htons(static_cast<u_short>(address_.getPort()));

    // The ping finds an absent host without waiting for the TCP connect to give up. If the ping
    // could not be started it says nothing about the host, so the connect is tried anyway; any
    // other outcome but a reply ends here.
    const Ping::Result ping = Ping::run(host.getHostAddress());
    if (ping != Ping::kReplied && ping != Ping::kNotStarted) {
        const int code = ping == Ping::kTimedOut ? WSAETIMEDOUT : WSAEHOSTUNREACH;
        // An exception from close() is dropped so that the caller gets the reason for the failed
        // connection.
        try {
            close();
        } catch (...) {
        }
        throw SocketIOExc("TCP/IP Client not found", code);
    }

    int error = 0;
    {
        // The borrow ends with this block, before the close() below, so this call is no longer a
        // user of the descriptor when it is closed.
        DescriptorBorrow socket(&source_);
        if (!socket.valid()) {
            // Another thread may have closed the socket during the ping.
            error = WSAENOTSOCK;
        } else if (::connect(asSocket(socket), reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
            error = lastSocketError();
        }
    }
    if (error != 0) {
        try {
            close();
        } catch (...) {
        }
        throw SocketIOExc("TCP/IP Client connect", error);
    }
}

namespace {

// False covers both a closed socket and an option the system refuses.
bool setIntOption(SocketStreamSource& source, int level, int option, int value) {
    DescriptorBorrow socket(&source);
    return socket.valid() && ::setsockopt(asSocket(socket), level, option, reinterpret_cast<const char*>(&value),
                                          sizeof value) == 0;
}

// -1 when the option cannot be read.
int getIntOption(SocketStreamSource& source, int level, int option) {
    DescriptorBorrow socket(&source);
    int value = 0;
    int len = sizeof value;
    if (!socket.valid() ||
        ::getsockopt(asSocket(socket), level, option, reinterpret_cast<char*>(&value), &len) != 0) {
        return -1;
    }
    return value;
}

// Windows takes the send and receive time-outs as milliseconds in a DWORD.
bool setTimeoutOption(SocketStreamSource& source, int option, int ms) {
    // A negative time is stored as 0, which Windows Sockets takes as no time-out: -1 waits without
    // limit, 250 waits 250 ms.
    const DWORD value = ms < 0 ? 0 : static_cast<DWORD>(ms);
    DescriptorBorrow socket(&source);
    return socket.valid() && ::setsockopt(asSocket(socket), SOL_SOCKET, option,
                                          reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// 0 is ambiguous: either no time-out is set or the option could not be read.
int getTimeoutOption(SocketStreamSource& source, int option) {
    DescriptorBorrow socket(&source);
    DWORD value = 0;
    int len = sizeof value;
    if (!socket.valid() ||
        ::getsockopt(asSocket(socket), SOL_SOCKET, option, reinterpret_cast<char*>(&value), &len) != 0) {
        return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

bool Socket::setTcpNoDelay(bool on) { return setIntOption(source_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int Socket::getTcpNoDelay() {
    const int value = getIntOption(source_, IPPROTO_TCP, TCP_NODELAY);
    // Keeps three answers apart: 1 for on, 0 for off and -1 for unreadable. Any nonzero value from
    // the system counts as on.
    return value < 0 ? -1 : (value != 0 ? 1 : 0);
}

bool Socket::setOption(int option, const char* value, int length) {
    if (value == nullptr || length < 0) {
        return false;
    }
    DescriptorBorrow socket(&source_);
    return socket.valid() && ::setsockopt(asSocket(socket), SOL_SOCKET, option, value, length) == 0;
}

bool Socket::getOption(int option, char* value, int* length) {
    if (value == nullptr || length == nullptr || *length < 0) {
        return false;
    }
    DescriptorBorrow socket(&source_);
    // The call works on a copy, so the caller's length changes only on success.
    int len = *length;
    if (!socket.valid() || ::getsockopt(asSocket(socket), SOL_SOCKET, option, value, &len) != 0) {
        return false;
    }
    *length = len;
    return true;
}

bool Socket::setSendTimeout(int ms) { return setTimeoutOption(source_, SO_SNDTIMEO, ms); }
int Socket::getSendTimeout() { return getTimeoutOption(source_, SO_SNDTIMEO); }
bool Socket::setReceiveTimeout(int ms) { return setTimeoutOption(source_, SO_RCVTIMEO, ms); }
int Socket::getReceiveTimeout() { return getTimeoutOption(source_, SO_RCVTIMEO); }

bool Socket::setSendBufferSize(int size) { return setIntOption(source_, SOL_SOCKET, SO_SNDBUF, size); }

int Socket::getSendBufferSize() {
    const int value = getIntOption(source_, SOL_SOCKET, SO_SNDBUF);
    // The -1 of an unreadable option becomes 0 here, so callers see no negative size.
    return value < 0 ? 0 : value;
}

bool Socket::setReceiveBufferSize(int size) { return setIntOption(source_, SOL_SOCKET, SO_RCVBUF, size); }

int Socket::getReceiveBufferSize() {
    const int value = getIntOption(source_, SOL_SOCKET, SO_RCVBUF);
    return value < 0 ? 0 : value;
}
