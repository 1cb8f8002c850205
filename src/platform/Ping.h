// The reachability test made before connecting to an instrument: one echo
// request to its numeric IPv4 address through the system's ping program
// (100 ms to wait for the reply, 200 ms in all). A test that runs and does not
// report success in time stops the connect; a test that cannot be started at
// all does not. The address never reaches a shell and is never taken as an
// option: it must be a dotted IPv4 text.
//
// Test seam: with the environment variable VELKKVT2_PING set to "skip" when a
// test runs, a valid address counts as answered and no program is started.
// The test harness sets it for suites that connect over loopback but are not
// about reachability, so that they do not depend on the system's ping being
// installed and fast. Unset or any other value, the test runs as described.
#pragma once

#include <string>

class Ping {
public:
    static constexpr int kReplyWaitMs = 100;
    static constexpr int kOverallLimitMs = 200;
    static constexpr const char* kDefaultProgram = "ping";

    enum Result {
        kReplied,        // the program ended in time with exit code 0
        kNoReply,        // it ended in time with another code
        kTimedOut,       // still running at the limit: ended by us
        kNotStarted,     // the program could not be started
        kInvalidAddress  // not a dotted IPv4 text: nothing was run
    };

    static constexpr const char* kSeamVariable = "VELKKVT2_PING";
    static constexpr const char* kSeamSkip = "skip";

    // Runs the test and returns what happened (kReplied without running
    // anything when the seam above says "skip").
    static Result run(const char* dottedAddress);
    // The connect rule: replied or not started.
    static bool isReachable(const char* dottedAddress);

    // The program to start (looked up on PATH unless it contains a '/');
    // null restores "ping". For tests and unusual installations.
    static void setProgram(const char* program);

    // Four decimal numbers 0..255 separated by dots, nothing else.
    static bool isDottedIPv4(const char* text);

private:
    // Starts the program and times it: the system's own part.
    static Result runProgram(const char* dottedAddress);
    // VELKKVT2_PING=skip in the environment.
    static bool skippedForTests();
    // The program set by setProgram (or the default), read under its lock.
    static std::string program();
};
