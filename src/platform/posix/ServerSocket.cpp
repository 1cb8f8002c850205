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
constexpr intptr_t kNone = DescriptorSource::kNoDescriptor;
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
    if (source_.isOpen()) {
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
    source_.setDescriptor(fd);
}

std::unique_ptr<Socket> ServerSocket::accept() {
    const intptr_t listening = source_.borrow();
    if (listening == kNone) {
        return nullptr;
    }
    // The pipe was made before the descriptor was stored, which the borrow
    // has seen.
    const intptr_t wake = wakeRead_;
    // Gives the descriptor back on every path; the last user after a close
    // releases it.
    struct GiveBack {
        DescriptorSource& source;
        intptr_t d;
        ~GiveBack() { source.giveBack(d); }
    } giveBack{source_, listening};

    for (;;) {
        pollfd fds[2] = {{static_cast<int>(listening), POLLIN, 0}, {static_cast<int>(wake), POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (!source_.stillHolds(listening)) {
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
            if (!source_.stillHolds(listening)) {
                return nullptr;
            }
            throw ServerAcceptSocketIOExc(error);
        }
        SocketStreamSource accepted(fd);
        return std::make_unique<Socket>(accepted);
    }
}

void ServerSocket::ListenSource::interruptUsers(intptr_t) {
    const uint8_t token = 1;
    [[maybe_unused]] ssize_t n = ::write(static_cast<int>(owner_.wakeWrite_), &token, 1);
}
