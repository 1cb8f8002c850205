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

// Every number is checked before the simulator uses it, and the message names
// what is allowed. A double out of an integer's range (the drift period) was
// converted regardless, which is undefined: the sanitizer tree aborts on it.
TEST(SimMainTest, RefusesOutOfRangeValuesNamingTheRange) {
    kvt2test::TestAddress addr;  // where a value taken by mistake would serve
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--drift", "0,1e20"}, "period MS of --drift A,MS must be a whole number in 1..86400000 ms, not '1e20'"},
        {{"--drift", "5,0"}, "in 1..86400000 ms"},
        {{"--drift", "5,2.5"}, "in 1..86400000 ms"},
        {{"--drift", "1e300,1000"}, "amplitude A of --drift A,MS must be a number in 0..1000000 ohms"},
        {{"--drift", "nan,1000"}, "in 0..1000000 ohms, not 'nan'"},
        {{"--drift", "5"}, "give --drift A,MS, not '5'"},
        {{"--load", "50,inf"}, "reactance X of --load R,X must be a number in -1000000..1000000 ohms"},
        {{"--load", "-1,0"}, "resistance R of --load R,X must be a number in 0..1000000 ohms"},
        {{"--power", "1e400"}, "--power W must be a number in 0..1000000 W, not '1e400'"},
        {{"--power", "nan"}, "in 0..1000000 W"},
        {{"--noise", "2"}, "--noise REL must be a number in 0..1, not '2'"},
        {{"--noise", "-0.1"}, "in 0..1"},
        {{"--rate", "600001"}, "--rate MS must be a whole number in 1..600000 ms"},
        {{"--rate", "99999999999999999999"}, "in 1..600000 ms"},
        {{"--port", "70000"}, "--port P must be a whole number in 0..65535"},
        {{"--seed", "-1"}, "--seed N must be a whole number in 0..2147483647"},
        {{"--log", "4"}, "--log LEVEL must be a whole number in 0..3"},
        {{"--fault", "delay=600001"}, "MS of --fault delay=MS must be a whole number in 0..600000 ms"},
        {{"--fault", "close-after=1e20"}, "in 0..1000000000 frames"},
        {{"--fault", "nak=34,4,0"}, "CODE of --fault nak must be a whole number in 1..255"},
        {{"--fault", "nak=300,4,1"}, "CLASS of --fault nak must be a whole number in 0..255"},
        {{"--fault", "nak=34,4,1,256"}, "COUNT of --fault nak must be a whole number in 0..255"},
        {{"--fault", "garbage=0"}, "in 1..1000000"},
        {{"--fault", "oversize=7"}, "in 8..65535 bytes"},
        {{"--fault", "corrupt=2000000"}, "in 1..1000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> argv = {kProgram, "--addr", addr.host(), "--log", "0"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess sim(argv);
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.wait(5000), 2);
        const std::string err = sim.err();
        const std::string first = err.substr(0, err.find('\n'));
        EXPECT_EQ(first.rfind("kvt2sim: ", 0), 0u) << err;
        EXPECT_NE(first.find(c.message), std::string::npos) << err;
    }
}

// The largest values are taken, and the program says once where it listens
// (the server used to log the same line to standard error as well).
TEST(SimMainTest, TakesTheLimitsAndAnnouncesItsAddressOnce) {
    kvt2test::TestAddress addr;
    ChildProcess sim({kProgram, "--addr", addr.host(), "--port", "0", "--drift", "1e6,86400000", "--load", "1e6,-1e6",
                      "--power", "1e6", "--noise", "1", "--rate", "600000", "--seed", "2147483647"},
                     true);
    ASSERT_TRUE(sim.started());
    ASSERT_TRUE(sim.waitFor("kvt2sim listening on " + addr.host() + ":", 10000)) << sim.out();
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(5000), 0) << sim.out();
    const std::string out = sim.out();
    size_t lines = 0;
    for (size_t at = out.find("listening"); at != std::string::npos; at = out.find("listening", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << out;
}
