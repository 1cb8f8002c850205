#include "TestAddress.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <process.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvt2test {

namespace {

// Test addresses are 127.S.T.U with S in [kFirstSecond, kFirstSecond + kSeconds)
// and T, U in 1..254: far from 127.0.0.1 and from anything a person types.
constexpr int kFirstSecond = 64;
constexpr int kSeconds = 64;
constexpr int kTries = 4096;

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket s) {
    closesocket(s);
}
int processId() {
    return _getpid();
}
bool processAlive(int pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return false;
    DWORD code = 0;
    bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return alive;
}
void startSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
#else
using Socket = int;
const Socket kNoSocket = -1;
void closeSocket(Socket s) {
    ::close(s);
}
int processId() {
    return static_cast<int>(::getpid());
}
bool processAlive(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}
void startSockets() {}
#endif

sockaddr_in socketAddress(const std::string& host, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    return sa;
}

// A TCP socket bound to host:port, or kNoSocket. reuse sets SO_REUSEADDR, as
// the servers under test do, so a connection in TIME_WAIT does not count.
Socket bindTo(const std::string& host, int port, bool reuse) {
#ifdef _WIN32
    Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
#else
    // Not inherited by the programs a test starts: the hold ends with the test.
    Socket s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    if (s == kNoSocket) return kNoSocket;
    if (reuse) {
        int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    }
#ifdef _WIN32
    else {
        BOOL on = TRUE;
        ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    }
#endif
    sockaddr_in sa = socketAddress(host, port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        closeSocket(s);
        return kNoSocket;
    }
    return s;
}

// The notes of one network namespace: a test inside a private one (CI) and
// one outside may hold the same address at once, each in its own network.
std::string networkName() {
#ifdef _WIN32
    return "net";
#else
    struct stat ns {};
    if (::stat("/proc/self/ns/net", &ns) != 0) return "net";
    return "net-" + std::to_string(static_cast<unsigned long long>(ns.st_ino));
#endif
}

std::filesystem::path notePath(const std::string& host) {
    std::error_code ec;
    static const std::string network = networkName();
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / "kvt2-test-addresses" / network;
    std::filesystem::create_directories(dir, ec);
    return dir / host;
}

std::string currentTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr) return std::string(info->test_suite_name()) + "." + info->name();
    return "outside a test case";
}

std::string addressAt(unsigned index) {
    const unsigned perSecond = 254u * 254u;
    index %= kSeconds * perSecond;
    std::ostringstream s;
    s << "127." << kFirstSecond + index / perSecond << '.' << 1 + index % perSecond / 254 << '.' << 1 + index % 254;
    return s.str();
}

}  // namespace

TestAddress::TestAddress() {
    startSockets();
    std::random_device device;
    std::mt19937 random(device() ^ static_cast<unsigned>(processId()) ^
                        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const unsigned start = random();
    for (int i = 0; i < kTries; ++i) {
        const std::string host = addressAt(start + static_cast<unsigned>(i));
        Socket lock = bindTo(host, kLockPort, false);
        if (lock == kNoSocket) continue;  // another test process holds it
        // The instrument port itself must be free too (nothing else on the
        // machine listens there).
        Socket probe = bindTo(host, kInstrumentPort, true);
        if (probe == kNoSocket) {
            closeSocket(lock);
            continue;
        }
        closeSocket(probe);
        host_ = host;
        lock_ = static_cast<intptr_t>(lock);
        std::ofstream(notePath(host_), std::ios::trunc) << processId() << ' ' << currentTestName() << '\n';
        return;
    }
    throw std::runtime_error("no free test address: " + std::to_string(kTries) + " addresses of 127." +
                             std::to_string(kFirstSecond) + ".0.0/10 tried, each held on port " +
                             std::to_string(kLockPort) + " by another process or busy on port " +
                             std::to_string(kInstrumentPort));
}

TestAddress::~TestAddress() {
    release();
}

TestAddress::TestAddress(TestAddress&& other) noexcept : host_(std::move(other.host_)), lock_(other.lock_) {
    other.lock_ = -1;
    other.host_.clear();
}

TestAddress& TestAddress::operator=(TestAddress&& other) noexcept {
    if (this != &other) {
        release();
        host_ = std::move(other.host_);
        lock_ = other.lock_;
        other.lock_ = -1;
        other.host_.clear();
    }
    return *this;
}

void TestAddress::release() {
    if (lock_ == -1) return;
    std::error_code ec;
    std::filesystem::remove(notePath(host_), ec);
    closeSocket(static_cast<Socket>(lock_));
    lock_ = -1;
}

std::string TestAddress::endpoint() const {
    return host_ + ":" + std::to_string(kInstrumentPort);
}

std::string TestAddress::holderOf(const std::string& host) {
    std::ifstream note(notePath(host));
    int pid = 0;
    std::string test;
    if (note >> pid && processAlive(pid)) {
        std::getline(note >> std::ws, test);
        return "pid " + std::to_string(pid) + " (" + test + ")";
    }
    return "no test process of this project";
}

std::string TestAddress::inUseMessage(const std::string& host, int port) {
    return host + ":" + std::to_string(port) + " is in use, held by " + holderOf(host);
}

std::string TestAddress::connectFailedMessage(const std::string& host, int port, const std::string& reason) {
    return "cannot connect to " + host + ":" + std::to_string(port) + " (" + reason + "); the address is held by " +
           holderOf(host);
}

}  // namespace kvt2test
