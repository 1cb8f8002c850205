// TCP connections to an instrument over loopback: address lookup, connect and
// its failures, reading and writing, the ways a connection ends, options, and
// the listening socket the simulated instrument uses.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "TempDir.h"
#include "TestAddress.h"
#include "platform/Exc.h"
#include "platform/IOExc.h"
#include "platform/InetAddress.h"
#include "platform/Ping.h"
#include "platform/ServerSocket.h"
#include "platform/Socket.h"
#include "platform/SocketAddress.h"
#include "platform/WinSock.h"
#include "HexBytes.h"

namespace {

using kvt2test::hexOf;

// The longest a test waits for another thread to finish. It is reached only on failure, since
// wait_for returns once the result is there.
constexpr auto kBound = std::chrono::seconds(5);

// A connected pair on a test address: the client Socket and the accepted peer.
struct Pair {
    // Destruction runs upwards through these members: both connected sockets go before the
    // listening one, and the address is released last.
    kvt2test::TestAddress address;
    ServerSocket server;
    std::unique_ptr<Socket> client;
    std::unique_ptr<Socket> peer;

    Pair() {
        // Port 0 lets the system choose a free port, which getLocalPort() then reports to the
        // client.
        server.bind(address.c_str(), 0);
        // Client and server can share one thread, because the system completes the connection for
        // a listening socket before accept() is called. The accept below then picks it up without
        // waiting.
        client = std::make_unique<Socket>(InetAddress::getByName(address.c_str()), server.getLocalPort());
        peer = server.accept();
    }
};

// Sends by size, so NUL bytes are kept. A closed socket shows up as an exception from write, not
// as a result.
void send(Socket& s, const std::string& bytes) {
    s.getOutputStream()->write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, static_cast<int>(bytes.size()));
}

// TCP keeps no message boundaries, so the bytes of one send may arrive in several reads, and the
// loop collects them. It stops at n bytes or at the end of the stream, where read gives -1 and the
// result stays short. As n is not cut to the buffer, it must be at most 256.
std::string receive(Socket& s, int n) {
    std::string out;
    uint8_t buf[256];
    while (static_cast<int>(out.size()) < n) {
        const int got = s.getInputStream()->read(buf, 0, n - static_cast<int>(out.size()));
        if (got <= 0) {
            break;
        }
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(got));
    }
    return out;
}

}  // namespace

TEST(SocketTest, AddressLookup) {
    InetAddress local = InetAddress::getByName("127.0.0.1");
    // An ASSERT because the next line reads four bytes through the pointer.
    ASSERT_EQ(local.getAddressLength(), 4);
    EXPECT_EQ(hexOf(local.getAddress(), 4), "7F 00 00 01");
    EXPECT_STREQ(local.getHostAddress(), "127.0.0.1");
    EXPECT_STREQ(InetAddress::getLocalHost().getHostAddress(), "127.0.0.1");

    InetAddress empty = InetAddress::getByName("");
    EXPECT_EQ(empty.getAddressLength(), 4);
    EXPECT_STREQ(empty.getHostAddress(), "0.0.0.0");

    InetAddress any = InetAddress::anyLocalAddress();
    EXPECT_EQ(any.getAddressLength(), 4);
    EXPECT_STREQ(any.getHostName(), "");
    EXPECT_STREQ(any.getHostAddress(), "0.0.0.0");

    // The copy keeps every field.
    InetAddress copy = local;
    EXPECT_STREQ(copy.getHostName(), local.getHostName());
    EXPECT_STREQ(copy.getHostAddress(), "127.0.0.1");
    EXPECT_EQ(InetAddress().getAddressLength(), 0);
}

TEST(SocketTest, AddressLookupFailures) {
    try {
        InetAddress::getByName(nullptr);
        FAIL() << "null host accepted";
    } catch (const UnknownHostExc& e) {
        // The message is the host name that failed, so a null name leaves it empty.
        EXPECT_STREQ(e.getMessage(), "");
    }
    try {
        // The top-level name .invalid is reserved and never resolves.
        InetAddress::getByName("no-such-host.invalid");
        FAIL() << "unresolvable host accepted";
    } catch (const UnknownHostExc& e) {
        EXPECT_STREQ(e.getMessage(), "no-such-host.invalid");
    }
    // Nine elements, the last five zero, so that the row with length 9 stays inside the array.
    const uint8_t bytes[9] = {127, 0, 0, 1};
    struct Case {
        const char* what;
        const uint8_t* bytes;
        int length;
        const char* message;
    };
    // Null bytes and lengths above 8 are refused with an empty message. A length of 6 passes that
    // limit but is no IPv4 address, and gets a text of its own.
    const Case cases[] = {
        {"null bytes", nullptr, 4, ""},
        {"longer than 8", bytes, 9, ""},
        {"not an IPv4 length", bytes, 6, "Invalid Address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            InetAddress::getByAddress(c.bytes, c.length);
            ADD_FAILURE() << "accepted";
        } catch (const UnknownHostExc& e) {
            EXPECT_STREQ(e.getMessage(), c.message);
        }
    }
    EXPECT_STREQ(InetAddress::getByAddress(bytes, 4).getHostAddress(), "127.0.0.1");
}

TEST(SocketTest, SetAddressAndNameKeepTheirBounds) {
    InetAddress a;
    const uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Nine bytes are over the limit of 8, and the call leaves the address as it was, with length
    // 0. It does not throw.
    a.setAddress(bytes, 9);
    EXPECT_EQ(a.getAddressLength(), 0);
    // Only the limit counts here: 8 is accepted although getByAddress takes no length but 4 for
    // IPv4.
    a.setAddress(bytes, 8);
    EXPECT_EQ(a.getAddressLength(), 8);
    a.setAddress(nullptr, 4);
    EXPECT_EQ(a.getAddressLength(), 8);
    const std::string longName(400, 'h');
    a.setHostName(longName.c_str());
    // The name is cut to 255 characters, and the null name that follows leaves it unchanged.
    EXPECT_EQ(std::strlen(a.getHostName()), 255u);
    a.setHostName(nullptr);
    EXPECT_EQ(std::strlen(a.getHostName()), 255u);

    SocketAddress sa(kvt2test::kDocumentationAddress, 10050);
    EXPECT_EQ(sa.getPort(), 10050);
    EXPECT_STREQ(sa.getInetAddress().getHostAddress(), kvt2test::kDocumentationAddress);
    // A null host makes an address of length 0 here, while InetAddress::getByName(nullptr) throws.
    SocketAddress none(nullptr, 7);
    EXPECT_EQ(none.getInetAddress().getAddressLength(), 0);
    EXPECT_THROW(SocketAddress("no-such-host.invalid", 1), UnknownHostExc);
}

TEST(SocketTest, BytesTravelBothWays) {
    startWinSock();
    Pair pair;
    ASSERT_NE(pair.peer, nullptr);
    EXPECT_TRUE(pair.client->isOpen());
    EXPECT_TRUE(pair.client->isClient());
    EXPECT_FALSE(pair.peer->isClient());
    // Connecting does not count as binding: the client was never given a local address.
    EXPECT_FALSE(pair.client->isBound());
    // On the client, getAddress() describes the remote end, so its port is the one the server
    // listens on.
    EXPECT_EQ(pair.client->getAddress().getPort(), pair.server.getLocalPort());
    EXPECT_STREQ(pair.peer->getAddress().getInetAddress().getHostAddress(), "127.0.0.1");

    send(*pair.client, std::string("\x00\x08\x02\x05\x04\x07\x02\x00\x00\x00", 10));
    const std::string got = receive(*pair.peer, 10);
    EXPECT_EQ(hexOf(reinterpret_cast<const uint8_t*>(got.data()), static_cast<int>(got.size())),
              "00 08 02 05 04 07 02 00 00 00");
    send(*pair.peer, "reply");
    EXPECT_EQ(receive(*pair.client, 5), "reply");

    // Null buffers do nothing.
    EXPECT_EQ(pair.client->getInputStream()->read(nullptr, 0, 4), 0);
    EXPECT_NO_THROW(pair.client->getOutputStream()->write(nullptr, 0, 4));
    // A socket stream gives no count of waiting bytes. The answer is -1 even on an open
    // connection, so callers cannot poll with it as they can on the serial port.
    EXPECT_EQ(pair.client->getInputStream()->available(), -1);
    stopWinSock();
}

TEST(SocketTest, ConnectOnAnOpenSocketLeavesTheConnectionIntact) {
    Pair pair;
    EXPECT_THROW(pair.client->connect(SocketAddress(pair.address.c_str(), pair.server.getLocalPort())),
                 IOStreamAlreadyOpenExc);
    // Shows that the refused connect did not replace or close the descriptor in use.
    send(*pair.client, "still");
    EXPECT_EQ(receive(*pair.peer, 5), "still");
}

TEST(SocketTest, PeerClosingInOrderEndsTheStream) {
    Pair pair;
    send(*pair.peer, "ab");
    pair.peer->close();
    // Bytes sent before the close are still delivered. Only when they have been read does the next
    // read report the end with -1.
    EXPECT_EQ(receive(*pair.client, 2), "ab");
    uint8_t buf[8];
    EXPECT_EQ(pair.client->getInputStream()->read(buf, 0, 8), -1);
}

TEST(SocketTest, PeerResettingMakesReadThrowClosed) {
    Pair pair;
    // Closing with a zero linger time resets the connection.
    linger hard{1, 0};
    // An ASSERT because without this option the close would be an orderly one, and the read would
    // return -1 where the test expects an exception.
    ASSERT_TRUE(pair.peer->setOption(SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard));
    pair.peer->close();
    uint8_t buf[8];
    EXPECT_THROW(pair.client->getInputStream()->read(buf, 0, 8), IOStreamClosedExc);
}

TEST(SocketTest, ClosingOneStreamClosesTheSocket) {
    Pair pair;
    // Both streams and the socket share one connection, so closing the input stream also ends
    // writing.
    pair.client->getInputStream()->close();
    EXPECT_FALSE(pair.client->isOpen());
    EXPECT_TRUE(pair.client->isClosed());
    const uint8_t byte = 1;
    EXPECT_THROW(pair.client->getOutputStream()->write(&byte, 0, 1), IOStreamClosedExc);
    uint8_t buf[1];
    EXPECT_THROW(pair.client->getInputStream()->read(buf, 0, 1), IOStreamClosedExc);
    // Closing again is harmless; the peer sees the end of the stream.
    EXPECT_NO_THROW(pair.client->close());
    // The close was orderly, so the peer gets -1 and not the exception that a reset causes.
    EXPECT_EQ(pair.peer->getInputStream()->read(buf, 0, 1), -1);
}

TEST(SocketTest, CloseFromAnotherThreadEndsABlockedRead) {
    Pair pair;
    std::promise<void> entered;
    auto reader = std::async(std::launch::async, [&] {
        uint8_t buf[16];
        // Set before the read, as nothing can be signalled from inside it; the short sleep below
        // covers the gap.
        entered.set_value();
        try {
            pair.client->getInputStream()->read(buf, 0, 16);
            return std::string("returned");
        } catch (const IOStreamClosedExc&) {
            return std::string("closed");
        }
    });
    entered.get_future().wait();
    // The reader may not be inside recv yet; closing before or during the
    // call must give the same answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pair.client->close();
    ASSERT_EQ(reader.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reader.get(), "closed");
}

TEST(SocketTest, ReconnectAfterClose) {
    kvt2test::TestAddress addr;
    ServerSocket server;
    server.bind(addr.c_str(), 0);
    Socket client;
    EXPECT_FALSE(client.isOpen());
    const SocketAddress where(addr.c_str(), server.getLocalPort());
    client.connect(where);
    // Takes the first connection off the queue, so that the second accept gets the new one.
    auto first = server.accept();
    client.close();
    // The same object connects again after its close, and the bytes sent below must travel over
    // the new connection.
    client.connect(where);
    auto second = server.accept();
    ASSERT_NE(second, nullptr);
    send(client, "again");
    EXPECT_EQ(receive(*second, 5), "again");
}

TEST(SocketTest, ConnectFailures) {
    kvt2test::TestAddress addr;
    // Nobody listens on this port: the connection is refused and the socket
    // stays closed.
    ServerSocket probe;
    // Binding to port 0 and closing again yields the number of a port on which nobody listens any
    // more.
    probe.bind(addr.c_str(), 0);
    const int port = probe.getLocalPort();
    probe.close();
    Socket refused;
    try {
        refused.connect(SocketAddress(addr.c_str(), port));
        FAIL() << "connected to a closed port";
    } catch (const SocketIOExc& e) {
        // Only the start of the message is compared, since the error code follows it.
        EXPECT_EQ(std::string(e.getMessage()).rfind("TCP/IP Client connect (WSA code=", 0), 0u) << e.getMessage();
    }
    EXPECT_FALSE(refused.isOpen());

    // Adopted sockets do not connect.
    SocketStreamSource none;
    Socket adopted(none);
    EXPECT_FALSE(adopted.isClient());
    // A socket built from a source is not a client and refuses to connect, whatever address it is
    // given.
    EXPECT_THROW(adopted.connect(SocketAddress(addr.c_str(), port)), IOExc);
}

TEST(SocketTest, UnansweredReachabilityTestStopsTheConnect) {
    kvt2test::TestAddress addr;
    kvt2test::TempDir dir;
    struct Case {
        const char* what;
        const char* body;  // null: the program does not exist
        bool connects;
    };
    // Only a test that runs and gets no answer stops the connect. If ping cannot be started at
    // all, nothing is known about the host, and the connect goes ahead.
    const Case cases[] = {
        {"child still running after 200 ms", "exec sleep 5", false},
        {"no reply", "exit 1", false},
        {"reply", "exit 0", true},
        {"ping cannot be started", nullptr, true},
    };
    ServerSocket server;
    server.bind(addr.c_str(), 0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string program = dir.file("missing");
        if (c.body != nullptr) {
            // The counter gives each script its own file name, so no row overwrites the program of
            // an earlier one.
            program = dir.file("ping" + std::to_string(n++));
            // The temporary stream is closed at the end of this statement. That matters because a
            // file still open for writing cannot be executed.
            std::ofstream(program) << "#!/bin/sh\n" << c.body << "\n";
            // A new file has no execute permission, and without it every row would behave like the
            // ping that cannot be started.
            chmod(program.c_str(), 0755);
        }
        // The program is a static setting that applies to every later connect, hence the reset
        // with null after the loop.
        Ping::setProgram(program.c_str());
        Socket client;
        const auto start = std::chrono::steady_clock::now();
        try {
            client.connect(SocketAddress(addr.c_str(), server.getLocalPort()));
            EXPECT_TRUE(c.connects);
            EXPECT_TRUE(client.isOpen());
            auto peer = server.accept();
            EXPECT_NE(peer, nullptr);
        } catch (const SocketIOExc& e) {
            EXPECT_FALSE(c.connects) << e.getMessage();
            // The text differs from that of a refused connection, so callers can tell an
            // unreachable host from a closed port.
            EXPECT_EQ(std::string(e.getMessage()).rfind("TCP/IP Client not found (WSA code=", 0), 0u) << e.getMessage();
            EXPECT_FALSE(client.isOpen());
        }
        // the 200 ms limit, not the 5 s the stand-in would take
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    }
    Ping::setProgram(nullptr);
}

TEST(SocketTest, Options) {
    Pair pair;
    Socket& s = *pair.client;
    EXPECT_TRUE(s.setReceiveTimeout(1500));
    EXPECT_EQ(s.getReceiveTimeout(), 1500);
    EXPECT_TRUE(s.setSendTimeout(2000));
    EXPECT_EQ(s.getSendTimeout(), 2000);
    EXPECT_TRUE(s.setTcpNoDelay(true));
    EXPECT_EQ(s.getTcpNoDelay(), 1);
    EXPECT_TRUE(s.setTcpNoDelay(false));
    EXPECT_EQ(s.getTcpNoDelay(), 0);
    EXPECT_TRUE(s.setReceiveBufferSize(65536));
    // At least, not exactly: Linux doubles the size asked for to make room for its own bookkeeping
    // and reports the doubled value.
    EXPECT_GE(s.getReceiveBufferSize(), 65536);
    EXPECT_TRUE(s.setSendBufferSize(32768));
    EXPECT_GE(s.getSendBufferSize(), 32768);
    int keep = 0;
    // Carries the buffer size in and the size of the stored value out.
    int len = sizeof keep;
    EXPECT_TRUE(s.getOption(SO_KEEPALIVE, reinterpret_cast<char*>(&keep), &len));
    EXPECT_EQ(len, static_cast<int>(sizeof keep));

    // Without a descriptor every option reports failure.
    s.close();
    EXPECT_FALSE(s.setTcpNoDelay(true));
    // The getter returns -1 for failure because 0 already means that the option is off. Time-outs
    // and buffer sizes report failure as 0.
    EXPECT_EQ(s.getTcpNoDelay(), -1);
    EXPECT_FALSE(s.setReceiveTimeout(10));
    EXPECT_EQ(s.getReceiveTimeout(), 0);
    EXPECT_EQ(s.getSendBufferSize(), 0);
    EXPECT_FALSE(s.getOption(SO_KEEPALIVE, reinterpret_cast<char*>(&keep), &len));
}

TEST(SocketTest, ServerSocketCloseReleasesAWaitingAccept) {
    kvt2test::TestAddress addr;
    ServerSocket server;
    server.bind(addr.c_str(), 0);
    EXPECT_TRUE(server.isOpen());
    EXPECT_GT(server.getLocalPort(), 0);
    EXPECT_THROW(server.bind(addr.c_str(), 0), IOStreamAlreadyOpenExc);
    auto waiter = std::async(std::launch::async, [&] { return server.accept(); });
    // Confirms that accept is really waiting, so the close below is what releases it.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    server.close();
    ASSERT_EQ(waiter.wait_for(kBound), std::future_status::ready);
    // A closed server gives accept a null result and no exception, both for a call already waiting
    // and for one made afterwards. Callers must check for null before using the peer.
    EXPECT_EQ(waiter.get(), nullptr);
    EXPECT_FALSE(server.isOpen());
    EXPECT_EQ(server.accept(), nullptr);

    // The port can be bound again at once, and a bad address is refused.
    server.bind(addr.c_str(), 0);
    EXPECT_TRUE(server.isOpen());
    ServerSocket bad;
    // A bad local address is reported as SocketIOExc, not as the UnknownHostExc of a client's
    // lookup.
    EXPECT_THROW(bad.bind("not-an-address", 0), SocketIOExc);
    EXPECT_FALSE(bad.isOpen());
}

TEST(SocketTest, ServerSocketCloseReleasesEveryWaitingAcceptThenTheDescriptor) {
    kvt2test::TestAddress addr;
    ServerSocket server;
    server.bind(addr.c_str(), 0);
    // Saved before the close, after which getLocalPort() returns 0.
    const int port = server.getLocalPort();
    auto first = std::async(std::launch::async, [&] { return server.accept(); });
    auto second = std::async(std::launch::async, [&] { return server.accept(); });
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // One close has to release both waiting calls, not just one of them.
    server.close();
    EXPECT_EQ(server.getLocalPort(), 0);
    ASSERT_EQ(first.wait_for(kBound), std::future_status::ready);
    ASSERT_EQ(second.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    // Both waits are over: the listening descriptor is gone, so nothing
    // answers on the port any more and it can be bound again.
    Socket refused;
    EXPECT_THROW(refused.connect(SocketAddress(addr.c_str(), port)), SocketIOExc);
    // Binds the old port number explicitly, which works only if the earlier listening descriptor
    // is really gone.
    server.bind(addr.c_str(), port);
    Socket client(InetAddress::getByName(addr.c_str()), port);
    EXPECT_NE(server.accept(), nullptr);
}

TEST(SocketTest, ServerSocketServesSeveralClients) {
    kvt2test::TestAddress addr;
    ServerSocket server;
    server.bind(addr.c_str(), 0);
    const InetAddress where = InetAddress::getByName(addr.c_str());
    // Both clients connect before the first accept; the server's queue holds them until then.
    Socket a(where, server.getLocalPort());
    Socket b(where, server.getLocalPort());
    auto peerA = server.accept();
    auto peerB = server.accept();
    ASSERT_NE(peerA, nullptr);
    ASSERT_NE(peerB, nullptr);
    send(a, "A");
    send(b, "B");
    // The operands may be evaluated in either order, but each reads from its own connection, so
    // the text is AB either way. It also shows that the connections are accepted in the order in
    // which they were made.
    EXPECT_EQ(receive(*peerA, 1) + receive(*peerB, 1), "AB");
}
