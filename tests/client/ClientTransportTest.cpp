// The transport of one connection as one object: it opens the socket, the
// communication resource and the interface together, fails whole, and
// closes everything when it goes, with nothing left open on the instrument.
#include <gtest/gtest.h>

#include <memory>

#include "SimInstrument.h"
#include "TestSim.h"
#include "client/ClientTransport.h"
#include "client/VelkKVT2Client.h"
#include "platform/CriticalSection.h"
#include "velkcomm/VCIdentityObj.h"

namespace {

constexpr int kWaitMs = 5000;

VCT_identity libraryIdentity() {
    VCT_identity id;
    VCIdentityObj::libraryIdentity(id);
    return id;
}

}  // namespace

TEST(ClientTransportTest, DroppingTheTransportClosesTheConnection) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    kvt2test::startSim(sim, addr.host(), VelkKVT2Client::kTcpPort);
    CriticalSection stateLock;
    {
        std::unique_ptr<ClientTransport> t =
            ClientTransport::tcp(addr.c_str(), VelkKVT2Client::kTcpPort, VelkKVT2Client::kFifoCapacity);
        ASSERT_TRUE(sim.waitForConnections(1, kWaitMs));
        EXPECT_EQ(nullptr, t->deviceClient()) << "no device client before open()";
        t->open(libraryIdentity(), stateLock);
        EXPECT_NE(nullptr, t->deviceClient());
    }
    EXPECT_TRUE(sim.waitForConnections(0, kWaitMs)) << sim.openConnections() << " still open";
}

TEST(ClientTransportTest, ClosingTheInterfaceFirstLeavesATeardownThatStillWorks) {
    kvt2test::TestAddress addr;
    SimInstrument sim;
    kvt2test::startSim(sim, addr.host(), VelkKVT2Client::kTcpPort);
    CriticalSection stateLock;
    std::unique_ptr<ClientTransport> t =
        ClientTransport::tcp(addr.c_str(), VelkKVT2Client::kTcpPort, VelkKVT2Client::kFifoCapacity);
    t->open(libraryIdentity(), stateLock);
    ASSERT_TRUE(sim.waitForConnections(1, kWaitMs));
    // What a disconnect does while a request may wait for its reply.
    t->closeInterface();
    t->closeInterface();
    t.reset();
    EXPECT_TRUE(sim.waitForConnections(0, kWaitMs)) << sim.openConnections() << " still open";
}

TEST(ClientTransportTest, ARefusedConnectionThrowsAndLeavesNothing) {
    kvt2test::TestAddress addr;
    // Nobody listens on this address.
    EXPECT_ANY_THROW(ClientTransport::tcp(addr.c_str(), VelkKVT2Client::kTcpPort, VelkKVT2Client::kFifoCapacity));
    EXPECT_ANY_THROW(ClientTransport::serial("/nonexistent/port", VelkKVT2Client::kFifoCapacity));
}
