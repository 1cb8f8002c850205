// The Windows back end of the platform layer: loopback connections through
// Windows Sockets, the reachability test's address rule, serial device names,
// system message texts, and the socket library's restart after a clean-up.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/IOExc.h"
#include "platform/InputStream.h"
#include "platform/OutputStream.h"
#include "platform/Ping.h"
#include "platform/SerialPort.h"
#include "platform/ServerSocket.h"
#include "platform/Socket.h"
#include "platform/SystemError.h"
#include "platform/WinSock.h"

namespace {

using Clock = std::chrono::steady_clock;

// A program that cannot be started: the connect rule lets the connection go
// ahead, so loopback tests do not depend on how fast the system's ping is.
class NoPing {
public:
    NoPing() { Ping::setProgram("C:\\kvt2-no-such-dir\\no-ping.exe"); }
    ~NoPing() { Ping::setProgram(nullptr); }
};

struct LoopbackPair {
    ServerSocket server;
    std::unique_ptr<Socket> client;
    std::unique_ptr<Socket> peer;

    void open() {
        server.bind("127.0.0.1", 0);
        ASSERT_NE(0, server.getLocalPort());
        auto accepted = std::async(std::launch::async, [this] { return server.accept(); });
        client = std::make_unique<Socket>(InetAddress::getByName("127.0.0.1"), server.getLocalPort());
        ASSERT_EQ(std::future_status::ready, accepted.wait_for(std::chrono::seconds(5)));
        peer = accepted.get();
        ASSERT_NE(nullptr, peer);
    }
};

}  // namespace

TEST(Win32PlatformTest, PingTakesOnlyDottedAddresses) {
    const char* refused[] = {"",           "localhost",  "-n 5 127.0.0.1", "127.0.0.1 -t", "127.0.0.1&calc",
                             "1.2.3",      "1.2.3.4.5",  "256.1.1.1",      "1..2.3",       "0x7f.0.0.1",
                             " 127.0.0.1", "1234.1.1.1", "010.0.0.1"};
    for (const char* text : refused) {
        EXPECT_EQ(Ping::kInvalidAddress, Ping::run(text)) << "'" << text << "'";
        EXPECT_FALSE(Ping::isReachable(text)) << "'" << text << "'";
    }
    EXPECT_EQ(Ping::kInvalidAddress, Ping::run(nullptr));
    NoPing noPing;  // accepted forms reach the (missing) program
    for (const char* text : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.0.0.10"}) {
        EXPECT_EQ(Ping::kNotStarted, Ping::run(text)) << text;
    }
}

TEST(Win32PlatformTest, PingThatCannotStartCountsAsReachable) {
    NoPing noPing;
    EXPECT_EQ(Ping::kNotStarted, Ping::run("127.0.0.1"));
    EXPECT_TRUE(Ping::isReachable("127.0.0.1"));
}

TEST(Win32PlatformTest, SystemPingEndsWithinItsLimit) {
    const auto start = Clock::now();
    const Ping::Result result = Ping::run("127.0.0.1");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // A cold start of the program may miss the 200 ms limit; either way the
    // test ends promptly and never reports an address problem.
    EXPECT_TRUE(result == Ping::kReplied || result == Ping::kTimedOut || result == Ping::kNotStarted) << result;
    EXPECT_LT(ms, 2000);
}

TEST(Win32PlatformTest, LoopbackRoundTripAndOrderlyClose) {
    NoPing noPing;
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.open());
    const uint8_t request[] = {0x00, 0x08, 0x02, 0x05, 0x04, 0x07, 0x02, 0x00, 0x00, 0x00};
    pair.client->getOutputStream()->write(request, 0, sizeof request);
    uint8_t got[16] = {0};
    int total = 0;
    while (total < static_cast<int>(sizeof request)) {
        const int n = pair.peer->getInputStream()->read(got, total, static_cast<int>(sizeof got) - total);
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(0, std::memcmp(request, got, sizeof request));

    EXPECT_TRUE(pair.client->setReceiveTimeout(1500));
    EXPECT_EQ(1500, pair.client->getReceiveTimeout());
    EXPECT_TRUE(pair.client->setTcpNoDelay(true));
    EXPECT_EQ(1, pair.client->getTcpNoDelay());

    pair.peer->close();
    EXPECT_EQ(-1, pair.client->getInputStream()->read(got, 0, 1)) << "orderly end of stream";
}

TEST(Win32PlatformTest, CloseFromAnotherThreadEndsABlockedRead) {
    NoPing noPing;
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.open());
    auto reader = std::async(std::launch::async, [&] {
        uint8_t b[4];
        try {
            pair.client->getInputStream()->read(b, 0, sizeof b);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            return std::string("closed");
        } catch (const Exc& e) {
            return std::string("other: ") + e.getMessage();
        }
    });
    EXPECT_EQ(std::future_status::timeout, reader.wait_for(std::chrono::milliseconds(100))) << "read must block";
    pair.client->close();
    ASSERT_EQ(std::future_status::ready, reader.wait_for(std::chrono::seconds(5)));
    EXPECT_EQ("closed", reader.get());
    EXPECT_FALSE(pair.client->isOpen());
    const uint8_t one = 1;
    EXPECT_THROW(pair.client->getOutputStream()->write(&one, 0, 1), IOStreamClosedExc);
}

TEST(Win32PlatformTest, RefusedConnectionReportsTheSocketError) {
    NoPing noPing;
    int port = 0;
    {
        ServerSocket probe;
        probe.bind("127.0.0.1", 0);
        port = probe.getLocalPort();
    }  // nobody listens there any more
    Socket socket;
    try {
        socket.connect(SocketAddress(InetAddress::getByName("127.0.0.1"), port));
        FAIL() << "connect succeeded";
    } catch (const SocketIOExc& e) {
        EXPECT_STREQ("TCP/IP Client connect (WSA code=10061)", e.getMessage());
    }
    EXPECT_FALSE(socket.isOpen());
}

TEST(Win32PlatformTest, SocketsWorkAgainAfterTheLibraryIsStopped) {
    startWinSock();
    stopWinSock();
    stopWinSock();  // a second clean-up is harmless
    NoPing noPing;
    LoopbackPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.open());
    EXPECT_TRUE(pair.client->isOpen());
}

TEST(Win32PlatformTest, SerialDeviceNames) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM3", "\\\\.\\COM3"},               // the usual form
        {"COM12", "\\\\.\\COM12"},  {"", ""},  // no name: no device
        {"..\\..\\secret.txt", ""},            // would leave the device namespace
        {"C:\\file", ""},           {"COM1/x", ""}, {"GLOBALROOT\\Device\\Null", ""},
    };
    for (const Case& c : cases) {
        char out[SerialPort::kPathSize];
        SerialPort::devicePathFor(c.name, out, sizeof out);
        EXPECT_STREQ(c.path, out) << c.name;
    }
    SerialPort none(nullptr, 0, 0);
    EXPECT_STREQ("", none.getDevicePath());
    EXPECT_EQ(SerialPort::kCannotOpen, none.open(9600, 8, 0, 0, 0));
    EXPECT_EQ(16, none.getInQueueSize());
    SerialPort absent("COM250", 64, 64);
    EXPECT_EQ(SerialPort::kCannotOpen, absent.open(9600, 8, 0, 0, 0));
    EXPECT_FALSE(absent.isOpen());
    EXPECT_THROW(absent.purge(true, false), IOStreamClosedExc);
}

TEST(Win32PlatformTest, SystemMessageTexts) {
    char out[256];
    EXPECT_GT(SystemError::messageText(2, out, sizeof out), 0) << "file not found has a system text";
    EXPECT_NE('\0', out[0]);
    EXPECT_EQ(0, SystemError::messageText(0, out, sizeof out));
    EXPECT_STREQ("", out);
    EXPECT_EQ(0, SystemError::messageText(0x1FFFFFFu, out, sizeof out)) << "no text for an unknown code";
    EXPECT_STREQ("", out);
    char small[6];
    EXPECT_EQ(5, SystemError::messageText(2, small, sizeof small));
    EXPECT_EQ('\0', small[5]);
}

// The library's last error is the thread's own Windows last-error value, so
// an application may read it with GetLastError as well.
TEST(Win32PlatformTest, LastErrorIsTheThreadsWindowsLastError) {
    SystemError::setLast(40);
    EXPECT_EQ(40u, ::GetLastError());
    ::SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(static_cast<uint32_t>(ERROR_ACCESS_DENIED), SystemError::getLast());
    // Per thread: another thread starts without this thread's value. (Any
    // system call may change the value, so it is read before the join.)
    uint32_t seenThere = 1;
    std::thread other([&seenThere] {
        seenThere = SystemError::getLast();
        SystemError::setLast(7);
    });
    other.join();
    EXPECT_NE(static_cast<uint32_t>(ERROR_ACCESS_DENIED), seenThere);
}
