// The test-address allocator: addresses held at the same time differ, a held
// address is refused to a second taker, and a port in use or a failed connect
// names its holder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestAddress.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "ChildProcess.h"
#endif

TEST(TestAddress, AddressesHeldTogetherDifferAndAreLoopback) {
    std::vector<kvt2test::TestAddress> held(50);
    std::set<std::string> hosts;
    for (const auto& a : held) {
        EXPECT_EQ(a.host().rfind("127.", 0), 0u) << a.host();
        EXPECT_NE(a.host(), "127.0.0.1");
        EXPECT_EQ(a.endpoint(), a.host() + ":10050");
        hosts.insert(a.host());
    }
    EXPECT_EQ(hosts.size(), held.size());
}

TEST(TestAddress, TheHolderIsNamedAndTheNoteGoesWithTheAddress) {
    std::string host;
    {
        kvt2test::TestAddress a;
        host = a.host();
        const std::string message = kvt2test::TestAddress::inUseMessage(host, 10050);
        EXPECT_EQ(message.rfind(host + ":10050 is in use, held by pid ", 0), 0u) << message;
        EXPECT_NE(message.find("(TestAddress.TheHolderIsNamedAndTheNoteGoesWithTheAddress)"), std::string::npos)
            << message;
    }
    EXPECT_EQ(kvt2test::TestAddress::holderOf(host), "no test process of this project");
}

TEST(TestAddress, MovedAddressKeepsTheLock) {
    kvt2test::TestAddress a;
    const std::string host = a.host();
    kvt2test::TestAddress b(std::move(a));
    EXPECT_EQ(b.host(), host);
    EXPECT_TRUE(a.host().empty());
    // Still held: a note of this process is there.
    EXPECT_NE(kvt2test::TestAddress::holderOf(host).find("pid "), std::string::npos);
}

TEST(TestAddress, AFailedConnectNamesAddressPortAndHolder) {
    kvt2test::TestAddress a;
    const std::string message = kvt2test::TestAddress::connectFailedMessage(a.host(), 10050, "refused");
    EXPECT_EQ(message.rfind("cannot connect to " + a.host() + ":10050 (refused); the address is held by pid ", 0), 0u)
        << message;
    EXPECT_NE(message.find("(TestAddress.AFailedConnectNamesAddressPortAndHolder)"), std::string::npos) << message;
}

#ifndef _WIN32
TEST(TestAddress, AProgramTheTestStartedDoesNotKeepTheAddress) {
    std::unique_ptr<ChildProcess> child;
    std::string host;
    {
        kvt2test::TestAddress a;
        host = a.host();
        child =
            std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sh", "-c", "echo running; exec sleep 30"});
        ASSERT_TRUE(child->waitFor("running", 10000)) << child->err();
    }
    // Released, with the program still running: the address can be taken again.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(kvt2test::TestAddress::kLockPort);
    ASSERT_EQ(inet_pton(AF_INET, host.c_str(), &sa.sin_addr), 1);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << host << " is still held";
    ::close(s);
}
#endif
