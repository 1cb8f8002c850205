// The reachability test: what each outcome of the ping program means for a
// connect, the 200 ms limit, and that only a dotted address is ever handed on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "TestAddress.h"
#include "platform/Ping.h"
#include "Elapsed.h"
#include "ReadFile.h"

namespace {

// A directory of small stand-in ping programs, each recording its arguments.
class FakePing {
public:
    FakePing() {
        unsetenv(Ping::kSeamVariable);  // the real path, whatever the harness set
    }
    ~FakePing() { Ping::setProgram(nullptr); }
    // Writes a program whose body is the given shell text; returns its path.
    std::string make(const std::string& name, const std::string& body) {
        const std::string path = dir_.file(name);
        std::ofstream out(path);
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile() << "'\n" << body << "\n";
        out.close();
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string argsFile() const { return dir_.file("args"); }
    bool ran() const { return access(argsFile().c_str(), F_OK) == 0; }
    std::string args() const { return kvt2test::readFile(argsFile()); }
    void forget() const { unlink(argsFile().c_str()); }

private:
    kvt2test::TempDir dir_;
};

using kvt2test::msSince;

}  // namespace

TEST(PingTest, OutcomesOfTheProgramDecideReachability) {
    FakePing fake;
    struct Case {
        const char* what;
        std::string program;
        Ping::Result result;
        bool reachable;
    };
    const Case cases[] = {
        {"exit code 0 is a reply", fake.make("replies", "exit 0"), Ping::kReplied, true},
        {"another exit code is no reply", fake.make("silent", "exit 1"), Ping::kNoReply, false},
        {"still running at the limit fails", fake.make("slow", "exec sleep 5"), Ping::kTimedOut, false},
        {"a program that cannot be started does not stop the connect", "/nonexistent/kvt2-ping", Ping::kNotStarted,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ping::setProgram(c.program.c_str());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Ping::run(kvt2test::kDocumentationAddress), c.result);
        // Whatever the program does, the test ends shortly after 200 ms.
        EXPECT_LT(msSince(start), 4000);  // not the stand-in's 5 s
        EXPECT_EQ(Ping::isReachable(kvt2test::kDocumentationAddress), c.reachable);
    }
}

TEST(PingTest, OneEchoRequestToTheAddressAsLastArgument) {
    FakePing fake;
    Ping::setProgram(fake.make("replies", "exit 0").c_str());
    ASSERT_EQ(Ping::run(kvt2test::kDocumentationAddress), Ping::kReplied);
    EXPECT_EQ(fake.args(), std::string("-c\n1\n-W\n1\n-n\n-q\n") + kvt2test::kDocumentationAddress + "\n");
}

TEST(PingTest, OnlyDottedAddressesAreHandedToTheProgram) {
    FakePing fake;
    Ping::setProgram(fake.make("replies", "exit 0").c_str());
    const char* const refused[] = {
        nullptr,        "",      "localhost", "-c",          "-f 127.0.0.1", "127.0.0.1; touch /tmp/x",
        "127.0.0.1 -f", "1.2.3", "256.1.1.1", "127.0.0.1\n", " 127.0.0.1",   "::1",
    };
    for (const char* address : refused) {
        SCOPED_TRACE(address != nullptr ? address : "(null)");
        fake.forget();
        EXPECT_EQ(Ping::run(address), Ping::kInvalidAddress);
        EXPECT_FALSE(Ping::isReachable(address));
        // The result alone would not show that nothing had been started.
        EXPECT_FALSE(fake.ran());
    }
}

TEST(PingTest, RealProgramReachesLoopbackWhenInstalled) {
    unsetenv(Ping::kSeamVariable);
    Ping::setProgram(nullptr);
    const Ping::Result result = Ping::run("127.0.0.1");
    if (result == Ping::kNotStarted) {
        GTEST_SKIP() << "no ping program on this machine";
    }
    EXPECT_EQ(result, Ping::kReplied);
}

// The test seam: VELKKVT2_PING=skip takes a valid address as answered without
// starting anything; any other value, or none, runs the program.
TEST(PingTest, SkipSeamStartsNothingAndStillRefusesBadAddresses) {
    FakePing fake;
    Ping::setProgram(fake.make("silent", "exit 1").c_str());
    struct Case {
        const char* value;  // null: unset
        Ping::Result result;
        bool ran;
    };
    const Case cases[] = {
        {"skip", Ping::kReplied, false},
        {"SKIP", Ping::kNoReply, true},
        {"", Ping::kNoReply, true},
        {nullptr, Ping::kNoReply, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr) {
            setenv(Ping::kSeamVariable, c.value, 1);
        } else {
            unsetenv(Ping::kSeamVariable);
        }
        fake.forget();
        EXPECT_EQ(Ping::run(kvt2test::kDocumentationAddress), c.result);
        EXPECT_EQ(fake.ran(), c.ran);
        fake.forget();
        EXPECT_EQ(Ping::run("127.0.0.1; touch /tmp/x"), Ping::kInvalidAddress);
        EXPECT_FALSE(fake.ran());
    }
    unsetenv(Ping::kSeamVariable);
}
