// The simulator of tests (tests/support/TestSim.h): it serves on its own test
// address, and a start on an address in use says which address, which port
// and who holds it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SimInstrument.h"
#include "TestSim.h"

TEST(TestSim, ServesOnItsOwnAddressAndAStartInUseNamesTheHolder) {
    kvt2test::TestSim sim;
    EXPECT_TRUE(sim->isRunning());
    EXPECT_EQ(sim->address(), sim.host());
    EXPECT_EQ(sim->port(), kvt2test::TestAddress::kInstrumentPort);

    SimInstrument second;
    try {
        kvt2test::startSim(second, sim.host(), sim.port());
        FAIL() << "a second simulator started on " << sim.endpoint();
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(sim.endpoint() + " is in use, held by pid "), std::string::npos) << message;
        EXPECT_NE(message.find("(TestSim.ServesOnItsOwnAddressAndAStartInUseNamesTheHolder)"), std::string::npos)
            << message;
    }
    EXPECT_FALSE(second.isRunning());

    // Switched off and on: a fresh instrument on the same address.
    sim.renew();
    EXPECT_TRUE(sim->isRunning());
    EXPECT_EQ(sim->address(), sim.host());
}
