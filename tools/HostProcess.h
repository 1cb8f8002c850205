// What the kvt2 tool needs from the host system beyond the library: its
// standard streams, its environment, where its own program file lies,
// starting a sibling program (kvt2sim, kvt2demo) with an argument vector,
// never through a shell, and a look at an instrument's address before the
// library connects to it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class HostProcess {
public:
    // Whether a stream is an interactive terminal.
    static bool isTerminal(std::FILE* stream);
    // Sets an environment variable of this process; with `overwrite` false a
    // variable that is already set keeps its value.
    static void setEnvironment(const char* name, const std::string& value, bool overwrite);
    // The folder of the running program ("." when unknown).
    static std::string programDirectory(const char* argv0);
    // The exit code of a program that could not be started.
    static constexpr int kCannotRun = 127;
    // Runs a program with the given arguments and returns its exit code, or
    // kCannotRun when it cannot be started. (On POSIX the program replaces this one.)
    static int run(const std::string& path, const std::vector<std::string>& args);
    // The columns and lines of the terminal `stream` writes to; else the
    // environment's COLUMNS and LINES; else `fallback` (0 for lines).
    static int terminalColumns(std::FILE* stream, int fallback);
    static int terminalLines(std::FILE* stream);
    // The file name of a sibling program ("kvt2sim" -> "kvt2sim.exe" on Windows).
    static std::string programFile(const std::string& dir, const char* program);

    // What became of one TCP connection attempt.
    enum class Reach { Open, NotResolved, NotResolvedInTime, Refused, NoAnswer, Unreachable, Failed };
    // Resolves `host` (a name or an IPv4 address) and opens a TCP connection to
    // `port`, waiting at most `timeoutMs` for both together; the connection is
    // closed again at once. `detail` gets the system's text for Unreachable
    // and Failed.
    static Reach tryConnect(const std::string& host, int port, int timeoutMs, std::string& detail);
};
