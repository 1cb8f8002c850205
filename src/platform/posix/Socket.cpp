// TCP client connection to an instrument (IPv4 only).
#include "platform/Socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/IOExc.h"
#include "platform/Ping.h"
#include "platform/posix/DescriptorBorrow.h"

Socket::Socket() : isClient_(true) { attachStreams(); }

// The delegated constructor has finished by the time connect() runs, so if that throws, the
// destructor still runs and closes the socket.
Socket::Socket(const InetAddress& address, int port) : Socket() {
    connect(SocketAddress(address, port));
}

Socket::Socket(const SocketAddress& address) : Socket() { connect(address); }

// Takes the descriptor over from accepted through detach(). isClient_ is false, so connect()
// refuses such a socket. If the peer's address cannot be read, the socket is kept and address_
// stays at its initial value.
Socket::Socket(SocketStreamSource& accepted) : isClient_(false) {
    source_.setSocket(accepted.detach());
    attachStreams();
    const intptr_t d = source_.getSocket();
    if (d != DescriptorSource::kNoDescriptor) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(static_cast<int>(d), reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
            peer.sin_family == AF_INET) {
            InetAddress host;
            host.setAddress(reinterpret_cast<const uint8_t*>(&peer.sin_addr), InetAddress::kIPv4Length);
            address_ = SocketAddress(host, ntohs(peer.sin_port));
        }
    }
}

Socket::~Socket() {
    try {
        close();
    } catch (...) {
    }
}

void Socket::attachStreams() {
    if (input_.getSource() == nullptr) {
        input_.setSource(&source_);
    }
    if (output_.getSource() == nullptr) {
        output_.setSource(&source_);
    }
}

// Each step has its own try block, so a failure in one does not keep the others from running.
// Nothing is reported to the caller.
void Socket::close() {
    try {
        source_.close();
    } catch (...) {
    }
    try {
        input_.close();
    } catch (...) {
    }
    try {
        output_.close();
    } catch (...) {
    }
}

void Socket::connect(const SocketAddress& address) {
    if (!isClient_) {
        throw IOExc("isClient_");
    }
    if (isOpen()) {
        throw IOStreamAlreadyOpenExc();
    }
    // Stored before the attempt, so it names the last target even after a failure.
    address_ = address;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A descriptor that source_ refuses is closed here; the isOpen() test below then reports the
    // failure.
    if (fd >= 0 && !source_.setDescriptor(fd)) {
        ::close(fd);
    }
    if (!source_.isOpen()) {
        throw SocketIOExc("TCP/IP Client", errno);
    }

    InetAddress host = address_.getInetAddress();
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // The address bytes are already in network order; only the port needs converting.
    std::memcpy(&sin.sin_addr, host.getAddress(), InetAddress::kIPv4Length);
    sin.sin_port = htons(static_cast<uint16_t>(address_.getPort()));

    const Ping::Result ping = Ping::run(host.getHostAddress());
    // If ping could not be started, nothing is known about the host and the connect is tried
    // anyway. A timeout becomes ETIMEDOUT, a missing reply EHOSTUNREACH.
    if (ping != Ping::kReplied && ping != Ping::kNotStarted) {
        const int code = ping == Ping::kTimedOut ? ETIMEDOUT : EHOSTUNREACH;
        try {
            close();
        } catch (...) {
        }
        throw SocketIOExc("TCP/IP Client not found", code);
    }

    int error = 0;
    {
        // The borrow ends with this block, before close() is called below.
        DescriptorBorrow socket(&source_);
        if (!socket.valid()) {
            error = EBADF;
        } else {
            if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
                error = errno;
            }
            // An interrupted connect goes on in the background: wait for its end.
            while (error == EINTR) {
                pollfd p{socket.fd(), POLLOUT, 0};
                // error is still EINTR here, so a failed poll() is simply repeated.
                if (::poll(&p, 1, -1) < 0) {
                    continue;
                }
                socklen_t len = sizeof error;
                // SO_ERROR replaces EINTR with the outcome of the connect, 0 for success, which
                // ends the loop.
                if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
                    error = errno;
                }
            }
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

bool setIntOption(SocketStreamSource& source, int level, int option, int value) {
    DescriptorBorrow socket(&source);
    return socket.valid() && ::setsockopt(socket.fd(), level, option, &value, sizeof value) == 0;
}

// -1 when the option cannot be read.
int getIntOption(SocketStreamSource& source, int level, int option) {
    DescriptorBorrow socket(&source);
    int value = 0;
    socklen_t len = sizeof value;
    if (!socket.valid() || ::getsockopt(socket.fd(), level, option, &value, &len) != 0) {
        return -1;
    }
    return value;
}

bool setTimeoutOption(SocketStreamSource& source, int option, int ms) {
    // A negative time is taken as 0, which for these options means no time limit.
    if (ms < 0) {
        ms = 0;
    }
    timeval tv{};
    tv.tv_sec = ms / 1000;
    // The rest goes into microseconds: 1500 ms gives 1 second and 500000 microseconds.
    tv.tv_usec = (ms % 1000) * 1000;
    DescriptorBorrow socket(&source);
    return socket.valid() && ::setsockopt(socket.fd(), SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

int getTimeoutOption(SocketStreamSource& source, int option) {
    DescriptorBorrow socket(&source);
    timeval tv{};
    socklen_t len = sizeof tv;
    if (!socket.valid() || ::getsockopt(socket.fd(), SOL_SOCKET, option, &tv, &len) != 0) {
        // 0 also means no time limit, so the caller cannot tell a failure from that setting.
        return 0;
    }
    return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

}  // namespace

bool Socket::setTcpNoDelay(bool on) { return setIntOption(source_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int Socket::getTcpNoDelay() {
    const int value = getIntOption(source_, IPPROTO_TCP, TCP_NODELAY);
    // A non-zero value counts as on, so callers get 1 or 0, or -1 when the option cannot be read.
    return value < 0 ? -1 : (value != 0 ? 1 : 0);
}

// Passes the bytes on unchanged at the SOL_SOCKET level, so TCP_NODELAY cannot be set this way;
// setTcpNoDelay() does that.
bool Socket::setOption(int option, const char* value, int length) {
    if (value == nullptr || length < 0) {
        return false;
    }
    DescriptorBorrow socket(&source_);
    return socket.valid() &&
           ::setsockopt(socket.fd(), SOL_SOCKET, option, value, static_cast<socklen_t>(length)) == 0;
}

// *length holds the buffer size on entry and the size of the option on return; it stays unchanged
// on failure.
bool Socket::getOption(int option, char* value, int* length) {
    if (value == nullptr || length == nullptr || *length < 0) {
        return false;
    }
    DescriptorBorrow socket(&source_);
    socklen_t len = static_cast<socklen_t>(*length);
    if (!socket.valid() || ::getsockopt(socket.fd(), SOL_SOCKET, option, value, &len) != 0) {
        return false;
    }
    *length = static_cast<int>(len);
    return true;
}

bool Socket::setSendTimeout(int ms) { return setTimeoutOption(source_, SO_SNDTIMEO, ms); }
int Socket::getSendTimeout() { return getTimeoutOption(source_, SO_SNDTIMEO); }
bool Socket::setReceiveTimeout(int ms) { return setTimeoutOption(source_, SO_RCVTIMEO, ms); }
int Socket::getReceiveTimeout() { return getTimeoutOption(source_, SO_RCVTIMEO); }

bool Socket::setSendBufferSize(int size) { return setIntOption(source_, SOL_SOCKET, SO_SNDBUF, size); }

// Linux reports twice the size that was set, as it adds room for its own bookkeeping: within its
// limits, 8192 reads back as 16384. A failure gives 0.
int Socket::getSendBufferSize() {
    const int value = getIntOption(source_, SOL_SOCKET, SO_SNDBUF);
    return value < 0 ? 0 : value;
}

bool Socket::setReceiveBufferSize(int size) { return setIntOption(source_, SOL_SOCKET, SO_RCVBUF, size); }

int Socket::getReceiveBufferSize() {
    const int value = getIntOption(source_, SOL_SOCKET, SO_RCVBUF);
    return value < 0 ? 0 : value;
}
