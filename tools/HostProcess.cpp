// The host-system calls of the kvt2 tool, for POSIX and for Windows.
#include "HostProcess.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int fdOf(std::FILE* stream) { return _fileno(stream); }
int dupFd(int fd) { return _dup(fd); }
int dup2Fd(int from, int to) { return _dup2(from, to); }
int closeFd(int fd) { return _close(fd); }
std::FILE* streamOn(int fd) { return _fdopen(fd, "w"); }
bool isTerminalFd(int fd) { return _isatty(fd) != 0; }

constexpr char kSeparator = '\\';
constexpr const char* kProgramSuffix = ".exe";

// One argument as the C runtime of the started program will split it again.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}
#else
int fdOf(std::FILE* stream) { return fileno(stream); }
int dupFd(int fd) { return dup(fd); }
int dup2Fd(int from, int to) { return dup2(from, to); }
int closeFd(int fd) { return close(fd); }
std::FILE* streamOn(int fd) { return fdopen(fd, "w"); }
bool isTerminalFd(int fd) { return isatty(fd) != 0; }

constexpr char kSeparator = '/';
constexpr const char* kProgramSuffix = "";
#endif

}  // namespace

std::FILE* HostProcess::separateDiagnostics() {
  std::fflush(stdout);
  const int data = dupFd(fdOf(stdout));
  if (data < 0) return stdout;
  std::FILE* out = streamOn(data);
  if (!out) {
    closeFd(data);
    return stdout;
  }
  if (dup2Fd(fdOf(stderr), fdOf(stdout)) < 0) {
    std::fclose(out);
    return stdout;
  }
  return out;
}

bool HostProcess::isTerminal(std::FILE* stream) { return isTerminalFd(fdOf(stream)); }

std::string HostProcess::programDirectory(const char* argv0) {
  std::string path;
  char exe[4096];
#ifdef _WIN32
  const DWORD len = ::GetModuleFileNameA(nullptr, exe, sizeof exe);
  if (len > 0 && len < sizeof exe) path.assign(exe, len);
#else
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len > 0) path.assign(exe, static_cast<size_t>(len));
#endif
  if (path.empty() && argv0 != nullptr) path = argv0;
  const size_t cut = path.find_last_of(kSeparator == '/' ? "/" : "\\/");
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string HostProcess::programFile(const std::string& dir, const char* program) {
  return dir + kSeparator + program + kProgramSuffix;
}

int HostProcess::run(const std::string& path, const std::vector<std::string>& args) {
#ifdef _WIN32
  std::vector<std::string> texts;
  texts.push_back(quoted(path));
  for (const std::string& a : args) texts.push_back(quoted(a));
  std::vector<const char*> argv;
  for (const std::string& t : texts) argv.push_back(t.c_str());
  argv.push_back(nullptr);
  const intptr_t rc = _spawnv(_P_WAIT, path.c_str(), argv.data());
  if (rc >= 0) return static_cast<int>(rc);
#else
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
#endif
  std::fprintf(stderr, "kvt2: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
  return 127;
}
