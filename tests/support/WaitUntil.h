// Waits in tests: until a condition holds, with a generous upper limit, so a
// loaded machine makes a test slower but not red. No test sleeps a fixed time
// for something to happen.
#pragma once

#include <chrono>
#include <thread>
#include <utility>

namespace kvt2test {

// The limit for things that should happen at once on an idle machine.
inline constexpr std::chrono::milliseconds kGenerousLimit{10000};

// Polls cond every 2 ms until it is true (returns true) or limit passes
// (returns false after one last look).
template <typename Cond>
bool waitUntil(Cond&& cond, std::chrono::milliseconds limit = kGenerousLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return static_cast<bool>(cond());
}

// The same with the limit in milliseconds, for callers that count in int.
template <typename Cond>
bool waitUntil(Cond&& cond, int limitMs) {
    return waitUntil(std::forward<Cond>(cond), std::chrono::milliseconds(limitMs));
}

}  // namespace kvt2test
