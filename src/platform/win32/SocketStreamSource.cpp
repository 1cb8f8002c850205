// The socket's descriptor owner: closing shuts the connection down and
// cancels the calls pending on it, so a receive or send in progress on
// another thread returns.
#include "platform/SocketStreamSource.h"

#include <winsock2.h>
#include <windows.h>

SocketStreamSource::~SocketStreamSource() { close(); }

void SocketStreamSource::interruptUsers(intptr_t d) {
    const SOCKET s = static_cast<SOCKET>(d);
    ::shutdown(s, SD_BOTH);
    ::CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
}
