/*
 * Keeps one delay that failed() raises and wait() sleeps out against a steady-clock deadline,
 * unaffected by changes to the system time.
 */
#include "ReconnectBackoff.h"

#include <algorithm>
#include <chrono>
#include <thread>

void ReconnectBackoff::failed() {
    // Successive failures give 1000, 2000, 4000, 8000, then 10000 instead of 16000.
    waitMs_ = std::min(waitMs_ * 2, kLongestMs);
}

bool ReconnectBackoff::wait(const std::atomic<bool>& stop) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_);
    while (!stop) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // The last step shrinks to the time left, so the 50 ms step does not lengthen the wait.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
    return false;
}
