// Socket calls on POSIX (Berkeley sockets, errno codes).
#include "platform/SocketCalls.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include "platform/SocketOptionMap.h"

// Wraps the Berkeley socket calls so that callers deal in plain integers and errno codes, with
// each descriptor carried as an intptr_t and narrowed to int at the call. Creating, receiving and
// sending return -1 on failure and put the code in *error, which success leaves untouched;
// connecting returns the code itself, 0 meaning connected. The option and timeout calls report a
// failure without its cause. Error kinds without a case here become EINVAL.
int socketErrorCode(SocketErrorKind kind) {
    switch (kind) {
        case kSocketTimedOut:
            return ETIMEDOUT;
        case kSocketHostUnreachable:
            return EHOSTUNREACH;
        case kSocketBadDescriptor:
            return EBADF;
    }
    return EINVAL;
}

intptr_t socketCreateTcp(int* error) {
    // SOCK_CLOEXEC is set in the creating call itself, so a program started by another thread
    // cannot inherit the descriptor in between.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    return fd;
}

int socketConnectIPv4(intptr_t s, const uint8_t address[4], int port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // The address bytes are already in network order and are copied as they stand; only the port
    // needs converting.
    std::memcpy(&sin.sin_addr, address, 4);
    sin.sin_port = htons(static_cast<uint16_t>(port));
    const int fd = static_cast<int>(s);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        error = errno;
    }
    // An interrupted connect goes on in the background: wait for its end.
    while (error == EINTR) {
        // The socket turns writable once the attempt has ended, whether it succeeded or failed; -1
        // waits without a limit.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0) {
            continue;
        }
        socklen_t len = sizeof error;
        // SO_ERROR overwrites the EINTR in error: 0 for an established connection, otherwise the
        // reason it failed. Either one ends the loop.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
            error = errno;
        }
    }
    return error;
}

bool socketPeerIPv4(intptr_t s, uint8_t address[4], int* port) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(static_cast<int>(s), reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
        peer.sin_family != AF_INET) {
        return false;
    }
    std::memcpy(address, &peer.sin_addr, 4);
    *port = ntohs(peer.sin_port);
    return true;
}

int socketReceive(intptr_t s, uint8_t* buf, int length, int* error) {
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(s), buf, static_cast<size_t>(length), 0);
        // A count of 0 is passed on as a result, not an error: the peer has ended its sending
        // side.
        if (got >= 0) {
            return static_cast<int>(got);
        }
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

int socketSend(intptr_t s, const uint8_t* buf, int length, int* error) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that went away is an error here, not a signal
        // that ends the application.
        const ssize_t n = ::send(static_cast<int>(s), buf, static_cast<size_t>(length), MSG_NOSIGNAL);
        // The count may be smaller than length, say 1000 of 1500 bytes; sending the rest is left
        // to the caller.
        if (n > 0) {
            return static_cast<int>(n);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        *error = n < 0 ? errno : EIO;
        return -1;
    }
}

bool socketConnectionLost(int error) {
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN;
}

// Shutting down wakes a thread blocked in a receive but keeps the descriptor open, so its number
// cannot be reused under that thread.
void socketInterrupt(intptr_t s) {
    ::shutdown(static_cast<int>(s), SHUT_RDWR);
}

bool socketSetOption(intptr_t s, SocketOptionKind option, int value) {
    int level = 0;
    int name = 0;
    return socketOptionName(option, &level, &name) &&
           ::setsockopt(static_cast<int>(s), level, name, &value, sizeof value) == 0;
}

int socketGetOption(intptr_t s, SocketOptionKind option) {
    int level = 0;
    int name = 0;
    int value = 0;
    socklen_t len = sizeof value;
    if (!socketOptionName(option, &level, &name) || ::getsockopt(static_cast<int>(s), level, name, &value, &len) != 0) {
        return -1;
    }
    return value;
}

bool socketSetTimeout(intptr_t s, SocketTimeoutKind which, int ms) {
    // A zero timeval means no time limit, so negative values also wait indefinitely.
    if (ms < 0) {
        ms = 0;
    }
    timeval tv{};
    tv.tv_sec = ms / 1000;
    // The remainder becomes microseconds: 1500 ms gives 1 s and 500000 us.
    tv.tv_usec = (ms % 1000) * 1000;
    return ::setsockopt(static_cast<int>(s), SOL_SOCKET, socketTimeoutName(which), &tv, sizeof tv) == 0;
}

int socketGetTimeout(intptr_t s, SocketTimeoutKind which) {
    timeval tv{};
    socklen_t len = sizeof tv;
    if (::getsockopt(static_cast<int>(s), SOL_SOCKET, socketTimeoutName(which), &tv, &len) != 0) {
        return 0;
    }
    return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

bool socketSetRawOption(intptr_t s, int option, const char* value, int length) {
    return ::setsockopt(static_cast<int>(s), SOL_SOCKET, option, value, static_cast<socklen_t>(length)) == 0;
}

bool socketGetRawOption(intptr_t s, int option, char* value, int* length) {
    // On entry *length is the capacity of value; on success it becomes the size of the option
    // read.
    socklen_t len = static_cast<socklen_t>(*length);
    if (::getsockopt(static_cast<int>(s), SOL_SOCKET, option, value, &len) != 0) {
        return false;
    }
    *length = static_cast<int>(len);
    return true;
}
