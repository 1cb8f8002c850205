// The host-system calls of the kvt2 tool, for POSIX and for Windows.
#include "HostProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int fdOf(std::FILE* stream) {
    return _fileno(stream);
}
bool isTerminalFd(int fd) {
    return _isatty(fd) != 0;
}

constexpr char kSeparator = '\\';
constexpr const char* kProgramSuffix = ".exe";

// One argument as the C runtime of the started program will split it again.
std::string quoted(const std::string& arg) {
    // An empty argument must be quoted too, or it would vanish from the command line and shift
    // those after it.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. Two backslashes and a quote become 2 *
        // 2 + 1 = 5 backslashes and the quote, which reads back as the original three characters;
        // before other characters they go out unchanged.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Backslashes at the end stand before the closing quote, so they are doubled; otherwise the
    // last one would escape it.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}
#else
int fdOf(std::FILE* stream) {
    return fileno(stream);
}
bool isTerminalFd(int fd) {
    return isatty(fd) != 0;
}

constexpr char kSeparator = '/';
constexpr const char* kProgramSuffix = "";
#endif

}  // namespace

bool HostProcess::isTerminal(std::FILE* stream) {
    return isTerminalFd(fdOf(stream));
}

void HostProcess::setEnvironment(const char* name, const std::string& value, bool overwrite) {
    // A variable set to empty text still counts as set here on POSIX. On Windows an empty value
    // passed below removes the variable.
    if (!overwrite && std::getenv(name) != nullptr) return;
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

std::string HostProcess::programDirectory(const char* argv0) {
    std::string path;
    char exe[4096];
#ifdef _WIN32
    const DWORD len = ::GetModuleFileNameA(nullptr, exe, sizeof exe);
    // A path that does not fit returns the full buffer size, so that length is rejected as cut off
    // and argv0 is used instead.
    if (len > 0 && len < sizeof exe) path.assign(exe, len);
#else
    // readlink writes no terminator, so the path is built from the returned length. Where /proc is
    // absent it fails and argv0 takes over.
    const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len > 0) path.assign(exe, static_cast<size_t>(len));
#endif
    if (path.empty() && argv0 != nullptr) path = argv0;
    const size_t cut = path.find_last_of(kSeparator == '/' ? "/" : "\\/");
    // "/opt/bin/kvt2" gives "/opt/bin". A program directly under "/" gives an empty string, which
    // programFile turns back into "/" plus the name.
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
    return kCannotRun;
}

namespace {

// A size the environment gives ("COLUMNS=60"), 0 when none or not a number.
int sizeFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && v > 0 && v < 10000 ? static_cast<int>(v) : 0;
}

// The terminal's columns and lines, false when `stream` is no terminal.
bool terminalSize(std::FILE* stream, int& columns, int& lines) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fdOf(stream)));
    if (!isTerminalFd(fdOf(stream)) || !GetConsoleScreenBufferInfo(h, &info)) return false;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    lines = info.srWindow.Bottom - info.srWindow.Top + 1;
    return columns > 0;
#else
    winsize ws{};
    if (ioctl(fdOf(stream), TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return false;
    columns = ws.ws_col;
    lines = ws.ws_row;
    return true;
#endif
}

}  // namespace

int HostProcess::terminalColumns(std::FILE* stream, int fallback) {
    int columns = 0, lines = 0;
    if (terminalSize(stream, columns, lines)) return columns;
    const int fromEnvironment = sizeFromEnvironment("COLUMNS");
    return fromEnvironment > 0 ? fromEnvironment : fallback;
}

int HostProcess::terminalLines(std::FILE* stream) {
    int columns = 0, lines = 0;
    if (terminalSize(stream, columns, lines)) return lines;
    return sizeFromEnvironment("LINES");
}

namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
int lastSocketError() {
    return WSAGetLastError();
}
void closeSocket(Socket s) {
    closesocket(s);
}
bool setNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
// The socket errors that tell the outcomes of a connect apart.
constexpr int kPending = WSAEWOULDBLOCK, kPendingToo = WSAEINPROGRESS;
constexpr int kRefused = WSAECONNREFUSED, kTimedOut = WSAETIMEDOUT;
constexpr int kNetUnreachable = WSAENETUNREACH, kHostUnreachable = WSAEHOSTUNREACH;
// 1 writable, 0 time-out, -1 failure.
int waitWritable(Socket s, int timeoutMs) {
    fd_set write, fail;
    FD_ZERO(&write);
    FD_ZERO(&fail);
    FD_SET(s, &write);
    FD_SET(s, &fail);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int n = select(0, nullptr, &write, &fail, &tv);
    return n < 0 ? -1 : n == 0 ? 0 : 1;
}
std::string errorText(int error) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error), 0,
                   text, sizeof text, nullptr);
    std::string out(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out.empty() ? "socket error " + std::to_string(error) : out;
}
struct SocketLibrary {
    bool ok;
    SocketLibrary() {
        WSADATA data;
        ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~SocketLibrary() {
        if (ok) WSACleanup();
    }
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
int lastSocketError() {
    return errno;
}
void closeSocket(Socket s) {
    close(s);
}
bool setNonBlocking(Socket s) {
    const int flags = fcntl(s, F_GETFL, 0);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
constexpr int kPending = EINPROGRESS, kPendingToo = EINTR;
constexpr int kRefused = ECONNREFUSED, kTimedOut = ETIMEDOUT;
constexpr int kNetUnreachable = ENETUNREACH, kHostUnreachable = EHOSTUNREACH;
int waitWritable(Socket s, int timeoutMs) {
    pollfd p{s, POLLOUT, 0};
    int n;
    do {
        n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : n == 0 ? 0 : 1;
}
std::string errorText(int error) {
    return std::strerror(error);
}
struct SocketLibrary {
    bool ok = true;
};
#endif

bool connectPending(int error) {
    return error == kPending || error == kPendingToo;
}

HostProcess::Reach classify(int error, std::string& detail) {
    if (error == kRefused) return HostProcess::Reach::Refused;
    if (error == kTimedOut) return HostProcess::Reach::NoAnswer;
    detail = errorText(error);
    const bool unreachable = error == kNetUnreachable || error == kHostUnreachable;
    return unreachable ? HostProcess::Reach::Unreachable : HostProcess::Reach::Failed;
}

}  // namespace

namespace {

// One name lookup on a thread of its own, so that a resolver that does not
// answer cannot hold the caller past its time-out. Whoever is last to let go
// of it (the caller or the thread) frees the result.
class NameLookup {
public:
    ~NameLookup() {
        if (found_) freeaddrinfo(found_);
    }
    void run(const std::string& host, const std::string& service) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        std::lock_guard<std::mutex> g(lock_);
        found_ = rc == 0 ? found : nullptr;
        done_ = true;
        changed_.notify_all();
    }
    // The addresses found, nullptr when none; false when the lookup is still
    // running after `timeoutMs`.
    bool wait(int timeoutMs, addrinfo*& found) {
        std::unique_lock<std::mutex> g(lock_);
        if (!changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return done_; })) return false;
        found = found_;
        return true;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    addrinfo* found_ = nullptr;
};

}  // namespace

HostProcess::Reach HostProcess::tryConnect(const std::string& host, int port, int timeoutMs, std::string& detail) {
    static const SocketLibrary sockets;  // for the whole process: a lookup may outlive this call
    if (!sockets.ok) {
        detail = "the system's sockets cannot be started";
        return Reach::Failed;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto lookup = std::make_shared<NameLookup>();
    const std::string service = std::to_string(port);
    std::thread([lookup, host, service] { lookup->run(host, service); }).detach();
    addrinfo* found = nullptr;
    if (!lookup->wait(timeoutMs, found)) return Reach::NotResolvedInTime;
    if (found == nullptr) return Reach::NotResolved;
    const long used =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    timeoutMs = static_cast<int>(std::max(1L, timeoutMs - used));
    Reach result = Reach::Failed;
    Socket s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s == kNoSocket) {
        detail = errorText(lastSocketError());
    } else if (!setNonBlocking(s)) {
        detail = errorText(lastSocketError());
    } else if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) {
        result = Reach::Open;
    } else if (!connectPending(lastSocketError())) {
        result = classify(lastSocketError(), detail);
    } else {
        const int ready = waitWritable(s, timeoutMs);
        if (ready == 0) {
            result = Reach::NoAnswer;
        } else if (ready < 0) {
            detail = errorText(lastSocketError());
        } else {
            int error = 0;
            socklen_t len = sizeof error;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
            result = error == 0 ? Reach::Open : classify(error, detail);
        }
    }
    if (s != kNoSocket) closeSocket(s);
    return result;
}
