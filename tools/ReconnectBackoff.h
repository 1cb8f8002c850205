// How long a tool waits before it tries an instrument again after losing it:
// half a second at first, twice as long after each failed try, never more
// than ten seconds, so a rebooting instrument is back within seconds and a
// missing one costs almost nothing.
#pragma once

#include <atomic>

class ReconnectBackoff {
public:
    static constexpr int kFirstMs = 500;
    static constexpr int kLongestMs = 10000;

    // The wait before the next try.
    int nextMs() const { return waitMs_; }
    // A try failed: the next wait doubles (up to the longest).
    void failed();
    // Connected again: the next loss starts with the first wait.
    void reset() { waitMs_ = kFirstMs; }
    // Waits nextMs(), in short steps so that `stop` ends the wait early;
    // returns false when it did.
    bool wait(const std::atomic<bool>& stop) const;

private:
    int waitMs_ = kFirstMs;
};
