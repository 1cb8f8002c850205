// Sending to an instrument's TCP connection (Windows Sockets).
#include "platform/SocketOutputStream.h"

#include <winsock2.h>

#include "platform/IOExc.h"
#include "platform/win32/Win32Descriptor.h"

// Sends a whole buffer over the borrowed socket, looping because one send may take just part of
// it. A failure becomes IOStreamClosedExc if the source is no longer open, else SocketIOExc with
// the system's code.
void SocketOutputStream::write(const uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return;
    }
    DescriptorBorrow socket(getSource());
    if (!socket.valid()) {
        throw IOStreamClosedExc();
    }
    int sent = 0;
    while (sent < length) {
        // With length 10 and a first send of 4, the next call starts at offset + 4 and asks for 6.
        const int n = ::send(asSocket(socket), reinterpret_cast<const char*>(buf + offset + sent), length - sent, 0);
        if (n > 0) {
            sent += n;
            continue;
        }
        const int error = n < 0 ? ::WSAGetLastError() : WSAECONNABORTED;
        if (error == WSAEINTR && socket.stillOpen()) {
            continue;
        }
        if (!socket.stillOpen()) {
            throw IOStreamClosedExc();
        }
        throw SocketIOExc("", error);
    }
}
