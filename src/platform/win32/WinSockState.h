// The socket library's start-up state for the whole process. Every socket
// call of this system's back end first makes sure the library is started, so
// a connection made after a clean-up (finalize, then connect again) works.
#pragma once

#include <winsock2.h>

// Starts the socket library when it is not running; 0 or the system's code.
int ensureWinSock();
// The last socket error of the calling thread.
inline int lastSocketError() {
    return ::WSAGetLastError();
}
