// How long something a test timed took, in whole milliseconds of the steady
// clock: for the bounds of time-outs and waits.
#pragma once

#include <chrono>

namespace kvt2test {

inline long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kvt2test
