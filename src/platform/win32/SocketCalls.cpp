// Socket calls on Windows Sockets (WSA error codes). Every call that makes a
// socket starts the socket library first when it is not running.
#include "platform/SocketCalls.h"

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/SocketOptionMap.h"
#include "platform/win32/WinSockState.h"

namespace {

// Wraps the Windows socket functions for callers that hold a bare descriptor as an intptr_t. The
// functions keep no state and do not own the descriptor, so the caller decides when it is closed.
// Only socketCreateTcp() starts the socket library; the others rely on a descriptor that already
// exists. Failures come back as a WSA code, through the error pointer or as the result, or as a
// plain false, -1 or 0 where the reason is not passed on.
SOCKET asSocket(intptr_t s) {
    return static_cast<SOCKET>(s);
}

}  // namespace

int socketErrorCode(SocketErrorKind kind) {
    switch (kind) {
        case kSocketTimedOut:
            return WSAETIMEDOUT;
        case kSocketHostUnreachable:
            return WSAEHOSTUNREACH;
        case kSocketBadDescriptor:
            return WSAENOTSOCK;
    }
    // Reached only by a value outside the listed kinds.
    return WSAEINVAL;
}

// Returns -1 on failure and writes *error only then.
intptr_t socketCreateTcp(int* error) {
    const int started = ensureWinSock();
    if (started != 0) {
        *error = started;
        return -1;
    }
    const SOCKET s =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        *error = lastSocketError();
        return -1;
    }
    return static_cast<intptr_t>(s);
}

// Returns 0 on success, else the WSA code. The address bytes are already in network order and are
// copied as they stand; the port is converted, so 5025 (0x13A1) goes out as 0x13, 0xA1.
int socketConnectIPv4(intptr_t s, const uint8_t address[4], int port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    std::memcpy(&sin.sin_addr, address, 4);
    sin.sin_port = htons(static_cast<u_short>(port));
    return ::connect(asSocket(s), reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0 ? 0 : lastSocketError();
}

// The outputs are written only when true is returned; a peer that is not IPv4 gives false.
bool socketPeerIPv4(intptr_t s, uint8_t address[4], int* port) {
    sockaddr_in peer{};
    int len = sizeof peer;
    if (::getpeername(asSocket(s), reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET) {
        return false;
    }
    std::memcpy(address, &peer.sin_addr, 4);
    *port = ntohs(peer.sin_port);
    return true;
}

// A result of 0 for a nonzero length means that the peer has ended its sending side. An
// interrupted call is repeated, which can leave WSAEINTR in *error after a success, so *error
// counts only with -1.
int socketReceive(intptr_t s, uint8_t* buf, int length, int* error) {
    for (;;) {
        const int got = ::recv(asSocket(s), reinterpret_cast<char*>(buf), length, 0);
        if (got >= 0) {
            return got;
        }
        *error = lastSocketError();
        if (*error != WSAEINTR) {
            return -1;
        }
    }
}

// May send less than asked: 600 of 1000 bytes returns 600, and the caller must send the rest. A
// send of 0 bytes is reported as an aborted connection, so length must be positive.
int socketSend(intptr_t s, const uint8_t* buf, int length, int* error) {
    for (;;) {
        const int n = ::send(asSocket(s), reinterpret_cast<const char*>(buf), length, 0);
        if (n > 0) {
            return n;
        }
        *error = n < 0 ? lastSocketError() : WSAECONNABORTED;
        if (*error != WSAEINTR) {
            return -1;
        }
    }
}

// A time-out is not among these codes, so it does not count as a lost connection.
bool socketConnectionLost(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN || error == WSAENOTCONN;
}

// Ends both directions and cancels pending operations to release a blocked call; the descriptor
// itself stays open for its owner to close.
void socketInterrupt(intptr_t s) {
    ::shutdown(asSocket(s), SD_BOTH);
    ::CancelIoEx(reinterpret_cast<HANDLE>(asSocket(s)), nullptr);
}

bool socketSetOption(intptr_t s, SocketOptionKind option, int value) {
    int level = 0;
    int name = 0;
    // An option without a mapping yields false before any system call.
    return socketOptionName(option, &level, &name) &&
           ::setsockopt(asSocket(s), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

int socketGetOption(intptr_t s, SocketOptionKind option) {
    int level = 0;
    int name = 0;
    int value = 0;
    int len = sizeof value;
    if (!socketOptionName(option, &level, &name) ||
        ::getsockopt(asSocket(s), level, name, reinterpret_cast<char*>(&value), &len) != 0) {
        return -1;
    }
    return value;
}

// Windows takes the send and receive time-outs as milliseconds in a DWORD.
bool socketSetTimeout(intptr_t s, SocketTimeoutKind which, int ms) {
    // Negative times become 0, meaning no time-out.
    const DWORD value = ms < 0 ? 0 : static_cast<DWORD>(ms);
    return ::setsockopt(asSocket(s), SOL_SOCKET, socketTimeoutName(which), reinterpret_cast<const char*>(&value),
                        sizeof value) == 0;
}

int socketGetTimeout(intptr_t s, SocketTimeoutKind which) {
    DWORD value = 0;
    int len = sizeof value;
    if (::getsockopt(asSocket(s), SOL_SOCKET, socketTimeoutName(which), reinterpret_cast<char*>(&value), &len) != 0) {
        // An unreadable option looks the same as no time-out.
        return 0;
    }
    return static_cast<int>(value);
}

bool socketSetRawOption(intptr_t s, int option, const char* value, int length) {
    return ::setsockopt(asSocket(s), SOL_SOCKET, option, value, length) == 0;
}

// On entry *length is the size of the buffer, on success the number of bytes written. Neither
// pointer is checked here.
bool socketGetRawOption(intptr_t s, int option, char* value, int* length) {
    return ::getsockopt(asSocket(s), SOL_SOCKET, option, value, length) == 0;
}
