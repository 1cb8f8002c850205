// The system resolver. Both systems offer the same lookup calls; Windows
// needs its socket library started first and has no inet_aton.
#include "platform/Resolver.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/WinSockState.h"
using NameLength = DWORD;
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
using NameLength = socklen_t;
static int ensureWinSock() {
    return 0;
}
#endif

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<const ResolverCalls*> g_calls{nullptr};

}  // namespace

const ResolverCalls* useResolverCalls(const ResolverCalls* calls) {
    return g_calls.exchange(calls);
}

bool resolveHostIPv4(const char* host, uint8_t address[4], char* canonical, int canonicalSize) {
    if (const ResolverCalls* calls = g_calls.load())
        return calls->resolveHostIPv4(host, address, canonical, canonicalSize);
    ensureWinSock();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    const bool found = getaddrinfo(host, nullptr, &hints, &result) == 0 && result != nullptr;
    if (found) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
        std::memcpy(address, &sin->sin_addr, 4);
        std::snprintf(canonical, static_cast<size_t>(canonicalSize), "%s",
                      result->ai_canonname != nullptr ? result->ai_canonname : host);
    }
    if (result != nullptr) {
        freeaddrinfo(result);
    }
    return found;
}

bool parseDottedIPv4(const char* text, uint8_t address[4]) {
    in_addr numeric{};
#ifdef _WIN32
    numeric.s_addr = ::inet_addr(text);
    if (numeric.s_addr == INADDR_NONE && std::strcmp(text, "255.255.255.255") != 0) {
        return false;
    }
#else
    if (inet_aton(text, &numeric) == 0) {
        return false;
    }
#endif
    std::memcpy(address, &numeric, 4);
    return true;
}

bool lookupHostName(const uint8_t address[4], char* name, int nameSize) {
    if (const ResolverCalls* calls = g_calls.load()) return calls->lookupHostName(address, name, nameSize);
    ensureWinSock();
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    std::memcpy(&sin.sin_addr, address, 4);
    return getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, name, static_cast<NameLength>(nameSize),
                       nullptr, 0, 0) == 0;
}
