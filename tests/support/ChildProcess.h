// A program started by a test (kvt2, kvt2sim, a compiler, a C program): its
// standard output and standard error are collected (separately, or stderr
// folded into stdout), it can be sent a signal, every wait on it has a time
// limit, and it is killed when the object goes out of scope, so a failed
// assertion never leaves it running. POSIX only.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

class ChildProcess {
public:
    // `env` entries ("NAME=value") are added to the child's environment;
    // "NAME=" with nothing after it removes the variable.
    ChildProcess(const std::vector<std::string>& argv, bool mergeStderr = false,
                 const std::vector<std::string>& env = {}) {
        // Everything the child needs is prepared here: after fork it only
        // rearranges descriptors and calls execve.
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& change : env)
                replaced |= entry.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0;
            if (!replaced) environment.push_back(entry);
        }
        for (const std::string& change : env)
            if (change.find('=') + 1 != change.size()) environment.push_back(change);
        std::vector<char*> envp, args;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(mergeStderr ? out[1] : err[1], 2);
            close(out[0]);
            close(out[1]);
            close(err[0]);
            close(err[1]);
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, 0);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        readers_.emplace_back([this, fd = out[0]] { collect(fd, out_); });
        readers_.emplace_back([this, fd = err[0]] { collect(fd, err_); });
    }

    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        for (std::thread& t : readers_) t.join();
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int sig) {
        if (pid_ > 0 && !exited_) kill(pid_, sig);
    }

    // The exit code (128 + signal when killed by one), or -1 when the child is
    // still running after `timeoutMs`.
    int wait(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!exited_) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (r < 0 || std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The pipes close with the child (unless it left a child of its own).
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait_until(lock, end + std::chrono::seconds(1), [this] { return closed_ == 2; });
        return code_;
    }

    // Whether `text` appears in the output (stderr: the error stream) within `timeoutMs`.
    bool waitFor(const std::string& text, int timeoutMs, bool inStderr = false) {
        std::unique_lock<std::mutex> lock(lock_);
        const std::string& s = inStderr ? err_ : out_;
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return s.find(text) != std::string::npos; });
    }

    std::string out() {
        std::lock_guard<std::mutex> lock(lock_);
        return out_;
    }
    std::string err() {
        std::lock_guard<std::mutex> lock(lock_);
        return err_;
    }

private:
    void collect(int fd, std::string& into) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(lock_);
            into.append(buf, static_cast<size_t>(n));
            changed_.notify_all();
        }
        close(fd);
        std::lock_guard<std::mutex> lock(lock_);
        ++closed_;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
    std::mutex lock_;
    std::condition_variable changed_;
    std::string out_, err_;
    int closed_ = 0;
    std::vector<std::thread> readers_;
};

// A program run to its end by runToEnd.
struct ProcessRun {
    int exitCode;     // as ChildProcess::wait gives it: -1 when it outlived the limit
    std::string out;  // standard output (with stderr folded in when asked)
    std::string err;
    long long ms;  // how long it ran, from start to its end or to the limit
};

// Runs argv to its end, at most limitMs (then it is killed), and returns what it printed.
inline ProcessRun runToEnd(const std::vector<std::string>& argv, bool mergeStderr = false, int limitMs = 30000,
                           const std::vector<std::string>& env = {}) {
    const auto start = std::chrono::steady_clock::now();
    ChildProcess p(argv, mergeStderr, env);
    const int code = p.started() ? p.wait(limitMs) : -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return {code, p.out(), p.err(), ms.count()};
}
