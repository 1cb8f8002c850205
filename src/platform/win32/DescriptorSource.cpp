// Descriptor sources: a descriptor is released only when no call uses it.
// A descriptor is a socket or a kernel handle (serial device); the socket
// library tells the two apart when asked to close one.
#include "platform/DescriptorSource.h"

#include <winsock2.h>
#include <windows.h>

void DescriptorSource::releaseDescriptor(intptr_t d) {
    if (::closesocket(static_cast<SOCKET>(d)) == 0) {
        return;
    }
    const int error = ::WSAGetLastError();
    if (error == WSAENOTSOCK || error == WSANOTINITIALISED) {
        ::CloseHandle(reinterpret_cast<HANDLE>(d));
    }
}
