/*
 * Writes diagnostic lines to standard error; both methods test the level before locking, then hold
 * the lock up to the newline so lines from different threads do not mix.
 */
#include "SimLog.h"

#include <cstdio>

void SimLog::print(int level, const char* format, ...) {
    if (!enabled(level)) return;
    std::lock_guard<std::mutex> g(lock_);
    std::fputs("kvt2sim: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void SimLog::frame(int level, const char* what, int connection, const uint8_t* bytes, int n) {
    if (!enabled(level) || bytes == nullptr) return;
    std::lock_guard<std::mutex> g(lock_);
    std::fprintf(stderr, "kvt2sim: [%d] %s %d bytes:", connection, what, n);
    // With n = 100, 64 bytes are shown, then an ellipsis.
    const int shown = n > 64 ? 64 : n;
    for (int i = 0; i < shown; ++i) std::fprintf(stderr, " %02X", bytes[i]);
    std::fputs(n > shown ? " ...\n" : "\n", stderr);
}
