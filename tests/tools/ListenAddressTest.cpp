// Where kvt2 serve listens: a typing error, a port in use and an address
// this computer does not have are each said in plain words.
#include "ListenAddress.h"
#include "TestAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns the outcome of a call into text: the message of the std::runtime_error it throws, or ""
// when it returns normally. Exceptions of other types pass through to gtest.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ListenAddressTest, ParsesAddressAndPortAndNamesWhatIsWrong) {
    const ListenAddress d = ListenAddress::parse(ListenAddress::kDefault);
    EXPECT_EQ("127.0.0.1", d.host());
    EXPECT_EQ(8050, d.port());
    EXPECT_TRUE(d.loopback());
    EXPECT_FALSE(ListenAddress::parse("0.0.0.0:80").loopback());
    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"8050", "give ADDRESS:PORT"},
        {"localhost:8050", "not a numeric IPv4 address"},
        {"192.0.2.256:8050", "not a numeric IPv4 address"},
        {"127.0.0:8050", "not a numeric IPv4 address"},
        {"127.0.0.1.5:8050", "not a numeric IPv4 address"},
        {"1270.0.0.1:8050", "not a numeric IPv4 address"},
        {":8050", "not a numeric IPv4 address"},
        {"127.0.0.1:", "port must be a number 1..65535"},
        {"127.0.0.1:0", "port must be a number 1..65535"},
        {"127.0.0.1:65536", "port must be a number 1..65535"},
        {"127.0.0.1:80a", "port must be a number 1..65535"},
        {"127.0.0.1:-1", "port must be a number 1..65535"},
    };
    for (const auto& c : bad) {
        // The parsed value is dropped, as the message is what counts. A text that is wrongly
        // accepted gives "", in which find() returns npos, so that fails below too.
        const std::string why = failure([&] { ListenAddress::parse(c.text); });
        EXPECT_NE(std::string::npos, why.find(c.says)) << c.text << ": " << why;
    }
}

TEST(ListenAddressTest, ProbeTellsAPortInUseFromAnAddressNotHere) {
    kvt2test::TestAddress addr;
    const ListenAddress here = ListenAddress::parse(addr.host() + ":8050");
    // The probe must also leave nothing bound: the bind below takes the same address and port and
    // would fail if the probe still held them.
    EXPECT_EQ("", failure([&] { here.probe(); }));
    // someone listens there
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(8050);
    inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, listen(fd, 1));
    const std::string inUse = failure([&] { here.probe(); });
    // Closed before the expectation, with the message already taken, so the listener is gone
    // whatever the result.
    close(fd);
    EXPECT_NE(std::string::npos, inUse.find("port 8050 is in use")) << inUse;
    const std::string notHere =
        failure([] { ListenAddress::parse(std::string(kvt2test::kDocumentationAddress) + ":8050").probe(); });
    EXPECT_NE(std::string::npos, notHere.find("is not an address of this computer")) << notHere;
}

TEST(ListenAddressTest, ConnectionsLeftByAServerThatJustStoppedDoNotHoldThePort) {
    // a server as the web server makes it (port reuse only), one
    // connection that the server closes first, then the server goes: the
    // port keeps a TIME_WAIT entry, and nobody listens
    kvt2test::TestAddress addr;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(8050);
    inet_pton(AF_INET, addr.c_str(), &a.sin_addr);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    ASSERT_EQ(0, bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, listen(server, 1));
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // One thread can do this: the kernel completes the handshake from the backlog of listen(), so
    // connect() returns before accept() is called.
    ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a));
    const int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    close(accepted);  // the server's side closes first: its end waits in TIME_WAIT
    char byte;
    // A return of 0 is the orderly end of the stream. Waiting for it proves that the server's FIN
    // has arrived before the client closes, which fixes who closed first.
    EXPECT_EQ(0, recv(client, &byte, 1, 0));
    close(client);
    close(server);
    // On Linux a plain bind with no reuse option is refused while the TIME_WAIT entry lasts, so an
    // empty text here shows that the probe tells such an entry from a listener.
    const std::string why = failure([&] { ListenAddress::parse(addr.host() + ":8050").probe(); });
    EXPECT_EQ("", why);
}
