// Listening TCP socket of the simulated instrument. accept() waits in poll()
// on the listening descriptor and a wake pipe, so close() from another thread
// ends the wait without touching a descriptor still in use.
#include "platform/ServerSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/IOExc.h"

namespace {
constexpr intptr_t kNone = -1;
}

ServerSocket::~ServerSocket() {
    close();
    CSLock guard(lock_);
    // No thread may still wait in accept() when the object goes away.
    if (wakeRead_ != kNone) {
        ::close(static_cast<int>(wakeRead_));
        wakeRead_ = kNone;
    }
    if (wakeWrite_ != kNone) {
        ::close(static_cast<int>(wakeWrite_));
        wakeWrite_ = kNone;
    }
}

void ServerSocket::bind(const char* address, int port, int backlog) {
    CSLock guard(lock_);
    if (descriptor_ != kNone) {
        throw IOStreamAlreadyOpenExc();
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    if (address != nullptr && *address != '\0') {
        if (::inet_pton(AF_INET, address, &sin.sin_addr) != 1) {
            throw SocketIOExc("bind", EINVAL);
        }
    } else {
        sin.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (port < 0 || port > 65535) {
        throw SocketIOExc("bind", EINVAL);
    }

    // Non-blocking: a client that gives up between poll() and accept() must
    // not leave accept() blocked.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        throw SocketIOExc("socket", errno);
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        const int error = errno;
        ::close(fd);
        throw SocketIOExc("bind", error);
    }
    if (::listen(fd, backlog > 0 ? backlog : 1) != 0) {
        const int error = errno;
        ::close(fd);
        throw SocketIOExc("listen", error);
    }
    if (wakeRead_ == kNone) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            throw SocketIOExc("socket", error);
        }
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
    uint8_t drain[16];
    while (::read(static_cast<int>(wakeRead_), drain, sizeof drain) > 0) {}
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
        localPort_.store(ntohs(bound.sin_port));
    }
    descriptor_ = fd;
}

std::unique_ptr<Socket> ServerSocket::accept() {
    intptr_t listening;
    intptr_t wake;
    {
        CSLock guard(lock_);
        if (descriptor_ == kNone) {
            return nullptr;
        }
        listening = descriptor_;
        wake = wakeRead_;
        ++users_;
    }
    // Gives the descriptors back on every path; the last user after a close
    // releases the listening descriptor.
    struct Release {
        ServerSocket* self;
        intptr_t d;
        ~Release() {
            CSLock guard(self->lock_);
            if (--self->users_ == 0 && self->descriptor_ != d) {
                ::close(static_cast<int>(d));
            }
        }
    } release{this, listening};

    for (;;) {
        pollfd fds[2] = {{static_cast<int>(listening), POLLIN, 0}, {static_cast<int>(wake), POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (!isOpen()) {
            return nullptr;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ServerAcceptSocketIOExc(errno);
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int fd = ::accept4(static_cast<int>(listening), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == EAGAIN || error == ECONNABORTED) {
                continue;
            }
            if (!isOpen()) {
                return nullptr;
            }
            throw ServerAcceptSocketIOExc(error);
        }
        SocketStreamSource accepted(fd);
        return std::make_unique<Socket>(accepted);
    }
}

void ServerSocket::close() {
    CSLock guard(lock_);
    if (descriptor_ == kNone) {
        return;
    }
    const intptr_t d = descriptor_;
    descriptor_ = kNone;
    localPort_.store(0);
    if (users_ == 0) {
        ::close(static_cast<int>(d));
    } else {
        const uint8_t token = 1;
        [[maybe_unused]] ssize_t n = ::write(static_cast<int>(wakeWrite_), &token, 1);
    }
}
