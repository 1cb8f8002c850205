// The library as a C application sees it: the public header compiles as C99
// and C11, a C program links against the shared library and gets the
// expected texts, exits cleanly with a connection open, and the library
// exports exactly the 21 functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "SimInstrument.h"
#include "TempDir.h"
#include "TestSim.h"
#include "TextParts.h"

namespace {

const std::string kSource = KVT2_SOURCE_DIR;
const std::string kBinary = KVT2_BINARY_DIR;

#if defined(__SANITIZE_ADDRESS__)
const std::string kSanitize = " -fsanitize=address,undefined";
#elif defined(__SANITIZE_THREAD__)
const std::string kSanitize = " -fsanitize=thread";
#else
const std::string kSanitize = "";
#endif

// A child that runs longer than this is ended (TERM, then KILL 5 s later):
// a compiler or program that hangs fails the test instead of stalling it.
constexpr int kChildLimitSeconds = 120;

// Runs a command without a shell's help for anything but the redirection of
// its output and the time limit, and returns its exit status (124 when the
// limit ended it) and output.
int run(const std::string& cmd, std::string& out) {
    out.clear();
    const std::string limited = "timeout -k 5 " + std::to_string(kChildLimitSeconds) + " " + cmd + " 2>&1";
    FILE* p = popen(limited.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string systemText(int code) {
    return std::strerror(code);
}

// Process exit stops the API worker first ("api--> Stopped gracefully.") and
// then the connections, whose scanners may still report an empty poll in
// between ("issueCmd  hostNak 23"); nothing else follows the worker's line.
void expectTheWorkerStopsLast(const std::string& text) {
    const std::string stopped = "api--> Stopped gracefully.\n";
    const size_t at = text.rfind(stopped);
    ASSERT_NE(at, std::string::npos) << text;
    std::istringstream rest(text.substr(at + stopped.size()));
    for (std::string line; std::getline(rest, line);) EXPECT_EQ(line, "issueCmd  hostNak 23") << text;
}

}  // namespace

TEST(CInterface, HeaderCompilesAsStrictC) {
    for (const char* std : {"c99", "c11"}) {
        SCOPED_TRACE(std);
        std::string out;
        std::string cmd = std::string("cc -std=") + std + " -pedantic -Wall -Wextra -Werror -c -o /dev/null -I" +
                          kSource + "/include " + kSource + "/tests/api/c/kvt2_c_program.c";
        EXPECT_EQ(run(cmd, out), 0) << out;
    }
}

// Builds the C program into a fresh directory; empty on failure.
std::string buildProgram(const kvt2test::TempDir& dir) {
    std::string exe = dir.file("kvt2_c_program");
    std::string out;
    std::string build = "cc -std=c99 -Wall -Werror" + kSanitize + " -I" + kSource + "/include -o " + exe + " " +
                        kSource + "/tests/api/c/kvt2_c_program.c -L" + kBinary + " -lVelkKVT2API -Wl,-rpath," + kBinary;
    if (run(build, out) != 0) {
        ADD_FAILURE() << out;
        return "";
    }
    return exe;
}

TEST(CInterface, CProgramSeesRevisionFrameAndTexts) {
    kvt2test::TempDir dir;
    std::string exe = buildProgram(dir);
    ASSERT_FALSE(exe.empty());
    std::string out;
    ASSERT_EQ(run(exe, out), 0) << out;
    // A failed frame leaves its status as the last system error, whose text
    // is the system's own.
    const std::string expected =
        "sizeof KVT2_Revision 264\n"
        "sizeof KVT2_SystemInfo 388\n"
        "sizeof KVT_attn 4\n"
        "sizeof KVT2_AvgConfig 8\n"
        "sizeof KVT2_StdConfig 20\n"
        "sizeof KVT2_Fundamental 72\n"
        "sizeof KVT2_State 12\n"
        "sizeof VCT_datetime 16\n"
        "sizeof KVT2_DatasetHeader 24\n"
        "sizeof KVT2_Measurement 72\n"
        "sizeof KVT2_ErrorInfo 260\n"
        "offsetof KVT2_Revision.build 260\n"
        "offsetof KVT2_SystemInfo.thirdText 260\n"
        "offsetof KVT2_Fundamental.StateFreq 56\n"
        "offsetof KVT2_DatasetHeader.fundStatus 20\n"
        "offsetof KVT2_Measurement.reflectedPower 64\n"
        "revision 0x2000002 VelkKVT2API 3.6 20210420\n"
        "never connected 0x2000003 (not connected)\n"
        "text 0x0 -> 0x2 \"" +
        systemText(2) +
        "\"\n"
        "handle 7 0x2000010\n"
        "text 0x0 -> 0xF \"" +
        systemText(15) +
        "\"\n"
        "measurements 0x2000002 1\n"
        "text 0x2000002 -> 0x2000002 \"VelkKVT2 Error, No error - successful operation.\"\n"
        "text 0x2000089 -> 0x2000089 \"VelkKVT2 Error, Std configuration not initialized. Please call "
        "kvt2dll_initStdConfig to initialize the configuration.\"\n"
        "text 0x3000000 -> 0x200008C \"VelkKVT2 Error, Undefined.\"\n"
        "finalize 0x2000002\n"
        // Process exit stops the API worker before the library goes.
        "api--> Stopped gracefully.\n";
    EXPECT_EQ(out, expected);
}

TEST(CInterface, ProcessExitWithAnOpenScanningConnection) {
    kvt2test::TestSim sim;
    kvt2test::TempDir dir;
    std::string exe = buildProgram(dir);
    ASSERT_FALSE(exe.empty());
    std::string out;
    // The program returns from main while connected and scanning.
    EXPECT_EQ(run(exe + " " + sim.host(), out), 0) << out;
    EXPECT_NE(out.find("measurements 3\n"), std::string::npos) << out;
    expectTheWorkerStopsLast(out);
    EXPECT_TRUE(sim->waitForConnections(0, 15000));
    sim.stop();
}

// VELKKVT2_DIAGNOSTICS moves the library's lines away from a C program's
// standard output: to standard error, to a file, or nowhere.
TEST(CInterface, DiagnosticLinesFollowTheVariable) {
    kvt2test::TestSim sim;
    kvt2test::TempDir dir;
    std::string exe = buildProgram(dir);
    ASSERT_FALSE(exe.empty());
    const std::string log = dir.file("diagnostics.log");
    struct Case {
        const char* what;
        std::string variable;
        bool inOutput;
    } cases[] = {
        {"off", "off", false},
        {"a file", log, false},
        {"stdout", "stdout", true},
    };
    for (const Case& c : cases) {
        std::string out;
        // the program's own stderr is merged into `out` by run()
        EXPECT_EQ(run("env VELKKVT2_DIAGNOSTICS='" + c.variable + "' " + exe + " " + sim.host(), out), 0)
            << c.what << "\n"
            << out;
        EXPECT_NE(out.find("measurements 3\n"), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(c.inOutput, kvt2test::contains(out, "api--> Stopped gracefully.\n")) << c.what << "\n" << out;
        EXPECT_EQ(c.inOutput, kvt2test::contains(out, "starting TCPIP Communication\n")) << c.what << "\n" << out;
    }
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0u, text.find("starting TCPIP Communication\n")) << text;
    expectTheWorkerStopsLast(text);
    std::remove(log.c_str());
    EXPECT_TRUE(sim->waitForConnections(0, 15000));
    sim.stop();
}

TEST(CInterface, LibraryExportsExactlyTheTwentyOneFunctions) {
    std::string out;
    ASSERT_EQ(run("nm -D --defined-only " + kBinary + "/libVelkKVT2API.so", out), 0) << out;
    std::set<std::string> found;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string addr, type, name;
        fields >> addr >> type >> name;
        if (!name.empty()) found.insert(name);
    }
    const std::set<std::string> expected = {
        "kvt2dll_getDLLRevision",      "kvt2dll_connectTCPIP",    "kvt2dll_disconnect",
        "kvt2dll_getKVT2Revision",     "kvt2dll_initAttenuation", "kvt2dll_setAttenuation",
        "kvt2dll_getAttenuation",      "kvt2dll_setAvgConfig",    "kvt2dll_getAvgConfig",
        "kvt2dll_initStdConfig",       "kvt2dll_setStdConfig",    "kvt2dll_getStdConfig",
        "kvt2dll_startScan",           "kvt2dll_stopScan",        "kvt2dll_getStdNumMeasurements",
        "kvt2dll_getStdSingleDataset", "kvt2dll_setSystemTime",   "kvt2dll_getSystemTime",
        "kvt2dll_getSystemInfo",       "kvt2dll_getLastError",    "kvt2dll_finalize",
    };
    EXPECT_EQ(found, expected);
}
