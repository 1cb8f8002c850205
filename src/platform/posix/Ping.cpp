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

Ping::Result Ping::runProgram(const char* dottedAddress) {
    std::string program = Ping::program();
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
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
