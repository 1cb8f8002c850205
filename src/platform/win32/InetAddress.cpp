// IPv4 host addresses resolved through the system resolver (Windows Sockets).
#include "platform/InetAddress.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>

#include "platform/Exc.h"
#include "platform/win32/WinSockState.h"

InetAddress InetAddress::getByName(const char* host) {
    if (host == nullptr) {
        throw UnknownHostExc("");
    }
    if (*host == '\0') {
        static const uint8_t kAny[kIPv4Length] = {0, 0, 0, 0};
        return getByAddress(kAny, kIPv4Length);
    }

    ensureWinSock();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) == 0 && result != nullptr) {
        InetAddress found;
        const addrinfo* first = result;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(first->ai_addr);
        found.setAddress(reinterpret_cast<const uint8_t*>(&sin->sin_addr), kIPv4Length);
        found.setHostName(first->ai_canonname != nullptr ? first->ai_canonname : host);
        // The list is freed only after the address and name have been handed over, because both
        // may point into it.
        freeaddrinfo(result);
        return found;
    }
    if (result != nullptr) {
        freeaddrinfo(result);
    }

    // Not a name the resolver knows: perhaps a dotted address in a form the
    // name lookup does not take.
    in_addr numeric{};
    numeric.s_addr = ::inet_addr(host);
    if (numeric.s_addr != INADDR_NONE || std::strcmp(host, "255.255.255.255") == 0) {
        try {
            return getByAddress(reinterpret_cast<const uint8_t*>(&numeric), kIPv4Length);
        } catch (const UnknownHostExc&) {
            // reported below with the host text
        }
    }
    throw UnknownHostExc(host);
}

InetAddress InetAddress::getByAddress(const uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 0 || length > kAddressSize) {
        throw UnknownHostExc("");
    }
    // A length within the limits but other than four bytes gets its own message, unlike a null
    // pointer or an out-of-range length.
    if (length != kIPv4Length) {
        throw UnknownHostExc("Invalid Address");
    }
    ensureWinSock();
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    std::memcpy(&sin.sin_addr, bytes, kIPv4Length);
    char name[NI_MAXHOST] = {0};
    // With flags 0, an address that has no registered name yields its dotted text instead of an
    // error.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, name, sizeof name, nullptr, 0,
                    0) != 0) {
        throw UnknownHostExc("Invalid Address");
    }
    InetAddress found;
    found.setAddress(bytes, kIPv4Length);
    found.setHostName(name);
    return found;
}
