// The test-address allocator: addresses held at the same time differ, a held
// address is refused to a second taker, and a port in use or a failed connect
// names its holder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestAddress.h"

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
