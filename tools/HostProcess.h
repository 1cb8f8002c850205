// What the kvt2 tool needs from the host system beyond the library: its
// standard streams, where its own program file lies, and starting a sibling
// program (kvt2sim, kvt2demo) with an argument vector, never through a shell.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class HostProcess {
public:
  // The library writes its diagnostic lines to standard output. This points
  // standard output at standard error and returns a stream on the original
  // standard output for the tool's results (stdout itself when that fails).
  static std::FILE* separateDiagnostics();
  // Whether a stream is an interactive terminal.
  static bool isTerminal(std::FILE* stream);
  // The folder of the running program ("." when unknown).
  static std::string programDirectory(const char* argv0);
  // Runs a program with the given arguments and returns its exit code, or
  // 127 when it cannot be started. (On POSIX the program replaces this one.)
  static int run(const std::string& path, const std::vector<std::string>& args);
  // The file name of a sibling program ("kvt2sim" -> "kvt2sim.exe" on Windows).
  static std::string programFile(const std::string& dir, const char* program);
};
