// Start-up and clean-up of the Windows socket library. Started once for the
// process; a clean-up releases it, and the next socket use starts it again.
#include "platform/WinSock.h"

#include <mutex>

#include "platform/IOExc.h"
#include "platform/win32/WinSockState.h"

namespace {

// Winsock 2.2: name lookup through getaddrinfo needs it.
constexpr WORD kWinSockVersion = MAKEWORD(2, 2);
constexpr const char* kWinSockContext = "WinSock v1.1";

std::mutex& stateLock() {
    static std::mutex lock;
    return lock;
}

bool g_started = false;

int startLocked() {
    if (g_started) {
        return 0;
    }
    WSADATA data;
    const int rc = ::WSAStartup(kWinSockVersion, &data);
    if (rc != 0) {
        return rc;
    }
    g_started = true;
    return 0;
}

}  // namespace

int ensureWinSock() {
    std::lock_guard<std::mutex> guard(stateLock());
    return startLocked();
}

void startWinSock() {
    std::lock_guard<std::mutex> guard(stateLock());
    const int rc = startLocked();
    if (rc != 0) {
        throw SocketIOExc(kWinSockContext, rc);
    }
}

void stopWinSock() {
    std::lock_guard<std::mutex> guard(stateLock());
    if (!g_started) {
        return;
    }
    g_started = false;
    if (::WSACleanup() != 0) {
        throw SocketIOExc(kWinSockContext, ::WSAGetLastError());
    }
}
