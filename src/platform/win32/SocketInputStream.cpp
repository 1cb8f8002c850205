// Receiving from an instrument's TCP connection (Windows Sockets).
#include "platform/SocketInputStream.h"

#include <winsock2.h>

#include "platform/IOExc.h"
#include "platform/win32/Win32Descriptor.h"

int SocketInputStream::read(uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return 0;
    }
    DescriptorBorrow socket(getSource());
    if (!socket.valid()) {
        throw IOStreamClosedExc();
    }
    if (length <= 0) {
        return 0;
    }
    for (;;) {
        const int got = ::recv(asSocket(socket), reinterpret_cast<char*>(buf + offset), length, 0);
        if (got > 0) {
            return got;
        }
        const int error = got < 0 ? ::WSAGetLastError() : 0;
        // A close on this side shuts the connection down, which also looks
        // like an orderly end: tell the two apart by the source.
        if (!socket.stillOpen()) {
            throw IOStreamClosedExc();
        }
        if (got == 0) {
            return -1;
        }
        if (error == WSAEINTR) {
            continue;
        }
        if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN ||
            error == WSAENOTCONN) {
            throw IOStreamClosedExc();
        }
        throw SocketIOExc("", error);
    }
}
