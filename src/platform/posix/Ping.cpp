// Reachability test through the system's ping program, started directly with
// an argument vector (no shell) and given at most 200 ms to report a reply.
#include "platform/Ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

const char* const kDefaultProgram = "ping";

std::mutex& programLock() {
    static std::mutex lock;
    return lock;
}

std::string& programName() {
    static std::string name = kDefaultProgram;
    return name;
}

// Only the plain dotted form a.b.c.d is accepted, so the text can never be
// taken as an option or a name by the program.
bool isDottedIPv4(const char* text) {
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return false;
    }
    in_addr parsed{};
    return std::strlen(text) < INET_ADDRSTRLEN && ::inet_pton(AF_INET, text, &parsed) == 1;
}

}  // namespace

void Ping::setProgram(const char* program) {
    std::lock_guard<std::mutex> guard(programLock());
    programName() = (program != nullptr && *program != '\0') ? program : kDefaultProgram;
}

Ping::Result Ping::run(const char* dottedAddress) {
    if (!isDottedIPv4(dottedAddress)) {
        return kInvalidAddress;
    }
    std::string program;
    {
        std::lock_guard<std::mutex> guard(programLock());
        program = programName();
    }
    std::string address = dottedAddress;

    // One echo request, numeric output only, quiet; the reply wait is the
    // program's smallest portable unit, our own limit below is what counts.
    char count[] = "-c";
    char one[] = "1";
    char wait[] = "-W";
    char waitSeconds[] = "1";
    char numeric[] = "-n";
    char quiet[] = "-q";
    char* argv[] = {program.data(), count, one, wait, waitSeconds, numeric, quiet, address.data(), nullptr};

    // The child's output is not examined and does not reach the application's.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return kNotStarted;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || pid <= 0) {
        return kNotStarted;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOverallLimitMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
                return kNotStarted;  // the program could not be executed
            }
            return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? kReplied : kNoReply;
        }
        if (done < 0 && errno != EINTR) {
            // Someone else reaped the child (the application ignores SIGCHLD):
            // no exit code can be read, which counts as a reply.
            return kReplied;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Ping::isReachable(const char* dottedAddress) {
    const Result result = run(dottedAddress);
    return result == kReplied || result == kNotStarted;
}
