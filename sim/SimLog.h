// Diagnostic lines of the simulated instrument on standard error: connections
// at level 1, requests at level 2, raw frames at level 3. Silent at level 0.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>

class SimLog {
public:
    static constexpr int kConnections = 1;
    static constexpr int kRequests = 2;
    static constexpr int kFrames = 3;

    explicit SimLog(int level = 0) : level_(level) {}

    void setLevel(int level) { level_.store(level); }
    int level() const { return level_.load(); }
    bool enabled(int level) const { return level_.load() >= level; }

    void print(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void frame(int level, const char* what, int connection, const uint8_t* bytes, int n);

private:
    std::atomic<int> level_;
    std::mutex lock_;
};
