// Listening TCP socket of the simulated instrument (Windows Sockets).
// accept() waits in select() in short slices and looks at the open state
// between them, so close() from another thread ends the wait without
// releasing a descriptor still in use.
#include "platform/ServerSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/IOExc.h"
#include "platform/win32/WinSockState.h"

namespace {
constexpr intptr_t kNone = DescriptorSource::kNoDescriptor;
constexpr long kAcceptSliceUs = 50000;
}  // namespace

ServerSocket::~ServerSocket() {
    close();
}

void ServerSocket::bind(const char* address, int port, int backlog) {
    CSLock guard(lock_);
    if (source_.isOpen()) {
        throw IOStreamAlreadyOpenExc();
    }
    const int started = ensureWinSock();
    if (started != 0) {
        throw SocketIOExc("socket", started);
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<u_short>(port));
    if (address != nullptr && *address != '\0') {
        if (::inet_pton(AF_INET, address, &sin.sin_addr) != 1) {
            throw SocketIOExc("bind", WSAEINVAL);
        }
    } else {
        sin.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    if (port < 0 || port > 65535) {
        throw SocketIOExc("bind", WSAEINVAL);
    }
    const SOCKET s =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        throw SocketIOExc("socket", lastSocketError());
    }
    // The port belongs to this socket alone while it listens.
    const BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
        const int error = lastSocketError();
        ::closesocket(s);
        throw SocketIOExc("bind", error);
    }
    if (::listen(s, backlog > 0 ? backlog : 1) != 0) {
        const int error = lastSocketError();
        ::closesocket(s);
        throw SocketIOExc("listen", error);
    }
    sockaddr_in bound{};
    int len = sizeof bound;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
        localPort_.store(ntohs(bound.sin_port));
    }
    source_.setDescriptor(static_cast<intptr_t>(s));
}

std::unique_ptr<Socket> ServerSocket::accept() {
    const intptr_t listening = source_.borrow();
    if (listening == kNone) {
        return nullptr;
    }
    // Gives the descriptor back on every path; the last user after a close
    // releases it.
    struct GiveBack {
        DescriptorSource& source;
        intptr_t d;
        ~GiveBack() { source.giveBack(d); }
    } giveBack{source_, listening};

    const SOCKET s = static_cast<SOCKET>(listening);
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval slice{0, kAcceptSliceUs};
        const int n = ::select(0, &readable, nullptr, nullptr, &slice);
        if (!source_.stillHolds(listening)) {
            return nullptr;
        }
        if (n < 0) {
            const int error = lastSocketError();
            if (error == WSAEINTR) {
                continue;
            }
            throw ServerAcceptSocketIOExc(error);
        }
        if (n == 0) {
            continue;
        }
        const SOCKET accepted = ::accept(s, nullptr, nullptr);
        if (accepted == INVALID_SOCKET) {
            const int error = lastSocketError();
            if (error == WSAEINTR || error == WSAEWOULDBLOCK || error == WSAECONNRESET) {
                continue;
            }
            if (!source_.stillHolds(listening)) {
                return nullptr;
            }
            throw ServerAcceptSocketIOExc(error);
        }
        ::SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
        SocketStreamSource source(static_cast<intptr_t>(accepted));
        return std::make_unique<Socket>(source);
    }
}

void ServerSocket::ListenSource::interruptUsers(intptr_t) {
    // Nothing to signal: accept() looks at the source between its slices.
    (void)owner_;
}
