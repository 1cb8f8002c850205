// The kvt2sim program: serves until SIGTERM or SIGINT and then exits cleanly,
// takes its faults from the command line and refuses bad arguments.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DeviceStack.h"
#include "TestAddress.h"
#include "WaitUntil.h"
#include "device/KVTCAttnCfgClass.h"
#include "platform/Exc.h"

namespace {

const std::string kProgram = std::string(KVT2_BINARY_DIR) + "/kvt2sim";

// kvt2sim with args, as a child with a kill guard.
std::vector<std::string> simCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Connects and reads the attenuation; the exchange status and NAK code.
bool readAttenuation(const char* address, int& status, int& nak) {
    try {
        DeviceStack stack;
        if (stack.open(address, 10050) != 1) return false;
        VCPacket cmd(100), reply(100);
        KVTCAttnCfgClass attn(1);
        attn.buildGetAll(cmd);
        status = stack.client->exchange(cmd, reply, 3000, nak);
        return true;
    } catch (const std::runtime_error&) {
        return false;  // not listening yet
    } catch (const Exc&) {
        return false;  // the connection failed on the way
    }
}

bool readAttenuationEventually(const char* address, int& status, int& nak) {
    return kvt2test::waitUntil([&] { return readAttenuation(address, status, nak); });
}

}  // namespace

TEST(SimMainTest, ServesUntilTerminated) {
    kvt2test::TestAddress addr;
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ChildProcess sim(
            simCommand({"--addr", addr.host(), "--port", "10050", "--log", "0", "--fault", "nak=34,4,21,1"}));
        ASSERT_TRUE(sim.started()) << kProgram;
        int status = 0, nak = 0;
        ASSERT_TRUE(readAttenuationEventually(addr.c_str(), status, nak))
            << sim.err() << "\n"
            << addr.host() << " is held by " << kvt2test::TestAddress::holderOf(addr.host());
        EXPECT_EQ(status, 1);
        EXPECT_EQ(nak, 21);  // the fault from the command line, once
        ASSERT_TRUE(readAttenuation(addr.c_str(), status, nak));
        EXPECT_EQ(nak, 1);
        sim.signal(sig);
        EXPECT_EQ(sim.wait(15000), 0) << sim.err();
    }
}

TEST(SimMainTest, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> bad = {
        {"--port", "70000"},    {"--port"},    {"--load", "50"}, {"--rate", "0"}, {"--fault", "nak=34,4,0"},
        {"--fault", "explode"}, {"--unknown"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        ChildProcess sim(simCommand(args));
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.wait(15000), 2);
    }
    // an address that cannot be bound ends the program with 1
    ChildProcess sim(simCommand({"--addr", kvt2test::kDocumentationAddress, "--log", "0"}));
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(sim.wait(15000), 1);
}
