// Where `kvt2 serve` listens: "ADDR:PORT" with a numeric IPv4 address
// (127.0.0.1 unless the user names another) and a port 1..65535. Checked
// before the instruments are touched, so that a typing error, a port in use
// or an address this computer does not have is said in plain words.
#pragma once

#include <string>

class ListenAddress {
public:
    static constexpr const char* kDefault = "127.0.0.1:8050";

    // Throws std::runtime_error saying what is wrong with `text`.
    static ListenAddress parse(const std::string& text);

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    std::string text() const { return host_ + ":" + std::to_string(port_); }
    bool loopback() const { return host_.compare(0, 4, "127.") == 0; }

    // Tries a listening socket on the address and closes it again; throws
    // std::runtime_error naming the cause ("port 8050 on 127.0.0.1 is in use").
    void probe() const;

private:
    ListenAddress(std::string host, int port) : host_(std::move(host)), port_(port) {}
    std::string host_;
    int port_;
};
