// The reachability test made before connecting to an instrument: one echo
// request to its numeric IPv4 address through the system's ping program
// (100 ms to wait for the reply, 200 ms in all). A test that runs and does not
// report success in time stops the connect; a test that cannot be started at
// all does not. The address never reaches a shell and is never taken as an
// option: it must be a dotted IPv4 text.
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

    // Runs the test and returns what happened.
    static Result run(const char* dottedAddress);
    // The connect rule: replied or not started.
    static bool isReachable(const char* dottedAddress);

    // The program to start (looked up on PATH unless it contains a '/');
    // null restores "ping". For tests and unusual installations.
    static void setProgram(const char* program);

    // Four decimal numbers 0..255 separated by dots, nothing else.
    static bool isDottedIPv4(const char* text);

private:
    // The program set by setProgram (or the default), read under its lock.
    static std::string program();
};
