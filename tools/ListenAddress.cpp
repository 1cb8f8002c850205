/*
 * Turns ADDRESS:PORT text into a checked address and tries out whether a listener can be opened on
 * it. The constructor is private and parse() calls it only after checking both parts, so probe()
 * can convert host and port without checking them again. The trial socket is closed before probe()
 * returns, so the port is not reserved for the caller.
 */
#include "ListenAddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// "a.b.c.d" with four decimal numbers 0..255 and nothing else
bool dottedQuad(const std::string& s) {
    int parts = 0;
    std::size_t i = 0;
    // The <= gives the end of the text a pass of its own: "1.2.3." arrives there with no digits
    // and is refused, as is an empty text.
    while (i <= s.size()) {
        std::size_t digits = 0;
        int v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) v = v * 10 + (s[i++] - '0'), ++digits;
        // The scan takes up to four digits so that a fourth is noticed: "1234" is refused here,
        // and v cannot grow beyond 9999.
        if (digits == 0 || digits > 3 || v > 255) return false;
        ++parts;
        if (i == s.size()) break;
        if (s[i] != '.' || parts == 4) return false;
        ++i;
    }
    return parts == 4;
}

// Whether something accepts connections at `a` (a local address: a refusal
// comes back at once).
bool answers(const sockaddr_in& a) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return true;  // cannot tell: take the port as taken
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return connected;
}

}  // namespace

ListenAddress ListenAddress::parse(const std::string& text) {
    // Splits at the last colon; in "a:b:80" the host is "a:b", which dottedQuad() refuses.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        throw std::runtime_error("--listen " + text + ": give ADDRESS:PORT, e.g. " + kDefault);
    const std::string host = text.substr(0, colon), port = text.substr(colon + 1);
    if (!dottedQuad(host))
        throw std::runtime_error("--listen " + text + ": '" + host + "' is not a numeric IPv4 address");
    // Length and digits are checked before std::stoi runs, so it sees at most 99999 and cannot
    // throw.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) < 1 || std::stoi(port) > 65535)
        throw std::runtime_error("--listen " + text + ": the port must be a number 1..65535");
    return ListenAddress(host, std::stoi(port));
}

void ListenAddress::probe() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error(std::string("cannot open a socket: ") + std::strerror(errno));
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
    // Holds errno from the failed bind or listen, since close() and the connect in answers() may
    // overwrite it.
    int err = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) err = errno;
    close(fd);
    if (err == EADDRINUSE && !answers(a)) {
        // Only the remains of closed connections (TIME_WAIT of a server
        // that just stopped, which the web server's own bind accepts)
        // hold the port: nobody listens there.
        err = 0;
    }
    if (err == 0) return;
    const std::string where = text();
    if (err == EADDRINUSE)
        throw std::runtime_error("cannot listen on " + where + ": port " + std::to_string(port_) +
                                 " is in use (another kvt2 serve? give --listen ADDR:PORT)");
    if (err == EADDRNOTAVAIL)
        throw std::runtime_error("cannot listen on " + where + ": " + host_ + " is not an address of this computer");
    if (err == EACCES)
        throw std::runtime_error("cannot listen on " + where + ": port " + std::to_string(port_) +
                                 " needs privileges; choose one above 1023");
    throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(err));
}
