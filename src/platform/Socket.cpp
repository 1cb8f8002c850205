// TCP client connection to an instrument (IPv4 only).
#include "platform/Socket.h"

#include "platform/DescriptorBorrow.h"
#include "platform/IOExc.h"
#include "platform/Ping.h"
#include "platform/SocketCalls.h"

// Keeps one TCP descriptor in source_ and gives that source to both the input and the output
// stream, so closing either stream closes the whole connection. connect() works in a fixed order:
// it creates the descriptor, pings the host, then connects, and a failure after creation closes
// the source before the exception leaves. The option methods borrow the descriptor for one system
// call and turn a failed borrow into false, -1 or 0 instead of throwing.
Socket::Socket() : isClient_(true) {
    attachStreams();
}

// Delegating to Socket() completes the object first, so if connect() throws, the destructor still
// runs and closes the source.
Socket::Socket(const InetAddress& address, int port) : Socket() {
    connect(SocketAddress(address, port));
}

Socket::Socket(const SocketAddress& address) : Socket() {
    connect(address);
}

// The peer is read back from the descriptor; when that fails, address_ keeps its default with port
// 0. With isClient_ false, connect() throws.
Socket::Socket(SocketStreamSource& accepted) : isClient_(false) {
    source_.setSocket(accepted.detach());
    attachStreams();
    const intptr_t d = source_.getSocket();
    uint8_t peer[InetAddress::kIPv4Length];
    int port = 0;
    if (d != DescriptorSource::kNoDescriptor && socketPeerIPv4(d, peer, &port)) {
        InetAddress host;
        host.setAddress(peer, InetAddress::kIPv4Length);
        address_ = SocketAddress(host, port);
    }
}

Socket::~Socket() {
    // An exception leaving a destructor would end the program.
    try {
        close();
    } catch (...) {}
}

void Socket::attachStreams() {
    if (input_.getSource() == nullptr) {
        input_.setSource(&source_);
    }
    if (output_.getSource() == nullptr) {
        output_.setSource(&source_);
    }
}

void Socket::close() {
    closeQuietly(source_, input_, output_);
}

// The error code is passed in by value, taken before close(), whose own system calls could replace
// the code to report.
void Socket::closeAndThrow(const char* context, int error) {
    try {
        close();
    } catch (...) {}
    throw SocketIOExc(context, error);
}

void Socket::connect(const SocketAddress& address) {
    if (!isClient_) {
        throw IOExc("isClient_");
    }
    if (isOpen()) {
        throw IOStreamAlreadyOpenExc();
    }
    // Set only after the open check, so a refused call leaves the current peer's address alone; a
    // later failure keeps the new one.
    address_ = address;

    int createError = 0;
    const intptr_t s = socketCreateTcp(&createError);
    // The source refuses a second descriptor; the one just made must then be released here or it
    // would leak.
    if (s != DescriptorSource::kNoDescriptor && !source_.setDescriptor(s)) {
        source_.releaseDescriptor(s);
    }
    if (!source_.isOpen()) {
        throw SocketIOExc("TCP/IP Client", createError);
    }

    InetAddress host = address_.getInetAddress();
    const Ping::Result ping = Ping::run(host.getHostAddress());
    // A ping that could not start says nothing about the host, so the connect attempt decides.
    if (ping != Ping::kReplied && ping != Ping::kNotStarted) {
        closeAndThrow("TCP/IP Client not found",
                      socketErrorCode(ping == Ping::kTimedOut ? kSocketTimedOut : kSocketHostUnreachable));
    }

    int error = 0;
    {
        // The block ends the borrow before closeAndThrow() closes the source. The borrow is
        // invalid if another thread has closed the source in the meantime.
        DescriptorBorrow socket(&source_);
        error = socket.valid() ? socketConnectIPv4(socket.descriptor(), host.getAddress(), address_.getPort())
                               : socketErrorCode(kSocketBadDescriptor);
    }
    if (error != 0) {
        closeAndThrow("TCP/IP Client connect", error);
    }
}

bool Socket::setTcpNoDelay(bool on) {
    DescriptorBorrow socket(&source_);
    return socket.valid() && socketSetOption(socket.descriptor(), kOptNoDelay, on ? 1 : 0);
}

int Socket::getTcpNoDelay() {
    DescriptorBorrow socket(&source_);
    const int value = socket.valid() ? socketGetOption(socket.descriptor(), kOptNoDelay) : -1;
    // Any positive option value becomes 1: 4 gives 1, 0 gives 0, and a failed read stays -1.
    return value < 0 ? -1 : (value != 0 ? 1 : 0);
}

bool Socket::setOption(int option, const char* value, int length) {
    if (value == nullptr || length < 0) {
        return false;
    }
    DescriptorBorrow socket(&source_);
    return socket.valid() && socketSetRawOption(socket.descriptor(), option, value, length);
}

bool Socket::getOption(int option, char* value, int* length) {
    if (value == nullptr || length == nullptr || *length < 0) {
        return false;
    }
    DescriptorBorrow socket(&source_);
    return socket.valid() && socketGetRawOption(socket.descriptor(), option, value, length);
}

bool Socket::setSendTimeout(int ms) {
    DescriptorBorrow socket(&source_);
    return socket.valid() && socketSetTimeout(socket.descriptor(), kSendTimeout, ms);
}

int Socket::getSendTimeout() {
    DescriptorBorrow socket(&source_);
    return socket.valid() ? socketGetTimeout(socket.descriptor(), kSendTimeout) : 0;
}

bool Socket::setReceiveTimeout(int ms) {
    DescriptorBorrow socket(&source_);
    return socket.valid() && socketSetTimeout(socket.descriptor(), kReceiveTimeout, ms);
}

int Socket::getReceiveTimeout() {
    DescriptorBorrow socket(&source_);
    return socket.valid() ? socketGetTimeout(socket.descriptor(), kReceiveTimeout) : 0;
}

// The system may adjust the size; Linux, for one, doubles it, so the getter need not return the
// number set here.
bool Socket::setSendBufferSize(int size) {
    DescriptorBorrow socket(&source_);
    return socket.valid() && socketSetOption(socket.descriptor(), kOptSendBuffer, size);
}

int Socket::getSendBufferSize() {
    DescriptorBorrow socket(&source_);
    const int value = socket.valid() ? socketGetOption(socket.descriptor(), kOptSendBuffer) : -1;
    return value < 0 ? 0 : value;
}

bool Socket::setReceiveBufferSize(int size) {
    DescriptorBorrow socket(&source_);
    return socket.valid() && socketSetOption(socket.descriptor(), kOptReceiveBuffer, size);
}

int Socket::getReceiveBufferSize() {
    DescriptorBorrow socket(&source_);
    const int value = socket.valid() ? socketGetOption(socket.descriptor(), kOptReceiveBuffer) : -1;
    return value < 0 ? 0 : value;
}
