// IPv4 host addresses resolved through the system resolver.
#include "platform/InetAddress.h"

#include <cstdio>
#include <cstring>

#include "platform/Exc.h"
#include "platform/Resolver.h"
#include "platform/TextCopy.h"

// Holds an address and its name in fixed arrays and fills them through static lookups. getByName
// asks the resolver first, then tries the text as a dotted address and passes it to getByAddress,
// which accepts it only if the reverse lookup succeeds. getHostAddress formats into the object
// itself, so its pointer lives as long as the object and threads sharing one must not call it at
// the same time.
InetAddress::InetAddress() : addressLength_(0) {
    std::memset(hostName_, 0, sizeof hostName_);
    std::memset(address_, 0, sizeof address_);
    std::memset(text_, 0, sizeof text_);
}

InetAddress::InetAddress(const InetAddress& other) : InetAddress() {
    assign(other);
}

InetAddress& InetAddress::operator=(const InetAddress& other) {
    assign(other);
    return *this;
}

void InetAddress::assign(const InetAddress& other) {
    if (this == &other) {
        return;
    }
    std::memcpy(hostName_, other.hostName_, sizeof hostName_);
    std::memcpy(address_, other.address_, sizeof address_);
    addressLength_ = other.addressLength_;
    std::memcpy(text_, other.text_, sizeof text_);
}

const char* InetAddress::getHostAddress() {
    std::snprintf(text_, sizeof text_, "%u.%u.%u.%u", unsigned(address_[0]), unsigned(address_[1]),
                  unsigned(address_[2]), unsigned(address_[3]));
    return text_;
}

void InetAddress::setHostName(const char* name) {
    if (name == nullptr) {
        return;
    }
    std::memset(hostName_, 0, sizeof hostName_);
    copyText(hostName_, sizeof hostName_, name);
}

void InetAddress::setAddress(const uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 0 || length > kAddressSize) {
        return;
    }
    // Clearing first keeps bytes of an earlier, longer address from staying behind a shorter one.
    std::memset(address_, 0, sizeof address_);
    std::memcpy(address_, bytes, static_cast<size_t>(length));
    addressLength_ = length;
}

InetAddress InetAddress::getByName(const char* host) {
    if (host == nullptr) {
        throw UnknownHostExc("");
    }
    if (*host == '\0') {
        static const uint8_t kAny[kIPv4Length] = {0, 0, 0, 0};
        // Unlike anyLocalAddress, this path includes the reverse lookup, so it can throw and the
        // result carries the name found.
        return getByAddress(kAny, kIPv4Length);
    }

    InetAddress found;
    char canonical[kHostNameSize] = {0};
    if (resolveHostIPv4(host, found.address_, canonical, sizeof canonical)) {
        // The resolver wrote straight into address_, bypassing setAddress, so the length has to be
        // set by hand.
        found.addressLength_ = kIPv4Length;
        found.setHostName(canonical);
        return found;
    }

    // Not a name the resolver knows: perhaps a dotted address in a form the
    // name lookup does not take.
    uint8_t numeric[kIPv4Length] = {0};
    if (parseDottedIPv4(host, numeric)) {
        try {
            return getByAddress(numeric, kIPv4Length);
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
    // Lengths 0 to 8 other than 4 end here: 6 gives "Invalid Address", while 9 was already refused
    // above with the empty text.
    if (length != kIPv4Length) {
        throw UnknownHostExc("Invalid Address");
    }
    char name[kHostNameSize] = {0};
    if (!lookupHostName(bytes, name, sizeof name)) {
        throw UnknownHostExc("Invalid Address");
    }
    InetAddress found;
    found.setAddress(bytes, kIPv4Length);
    found.setHostName(name);
    return found;
}

InetAddress InetAddress::getLocalHost() {
    // Takes the full path of getByName, so it can throw UnknownHostExc too.
    return getByName("127.0.0.1");
}

InetAddress InetAddress::anyLocalAddress() {
    static const uint8_t kAny[kIPv4Length] = {0, 0, 0, 0};
    InetAddress any;
    any.setAddress(kAny, kIPv4Length);
    return any;
}
