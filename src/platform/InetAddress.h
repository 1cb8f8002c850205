// An IPv4 host address of an instrument: its resolved name and raw address
// bytes. The instrument client resolves the text the application hands it
// (host name or dotted address) into one of these before it connects.
#pragma once

#include <cstdint>

class InetAddress {
public:
    static constexpr int kHostNameSize = 256;
    static constexpr int kAddressSize = 8;
    static constexpr int kTextSize = 50;
    static constexpr int kIPv4Length = 4;

    // Empty: no name, address length 0.
    InetAddress();
    InetAddress(const InetAddress& other);
    InetAddress& operator=(const InetAddress& other);
    virtual ~InetAddress() = default;

    virtual const char* getHostName() const { return hostName_; }
    // The first four address bytes as "%d.%d.%d.%d" (kept in text_).
    virtual const char* getHostAddress();
    virtual const uint8_t* getAddress() const { return address_; }
    virtual int getAddressLength() const { return addressLength_; }
    virtual void assign(const InetAddress& other);

    // Null throws UnknownHostExc with an empty message; "" is 0.0.0.0.
    // A name that resolves neither by name nor as a dotted address throws
    // UnknownHostExc(host).
    static InetAddress getByName(const char* host);
    // Null bytes or length above 8 throw UnknownHostExc(""); an address the
    // resolver cannot look up throws UnknownHostExc("Invalid Address").
    static InetAddress getByAddress(const uint8_t* bytes, int length);
    static InetAddress getLocalHost();
    // 0.0.0.0 without a name and without any lookup.
    static InetAddress anyLocalAddress();

    // Keeps at most 255 characters; null changes nothing.
    void setHostName(const char* name);
    // Null bytes or length above 8 change nothing.
    void setAddress(const uint8_t* bytes, int length);

private:
    char hostName_[kHostNameSize];
    uint8_t address_[kAddressSize];
    int32_t addressLength_;
    char text_[kTextSize];
};
