// The standard runtime's text for an errno value (Windows back end).
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Exc.h"

namespace {

constexpr int kErrnoTextMax = 127;
constexpr const char* kUnknownErrnoFormat = "Unknown error std error string for code %d";

// The runtime's strerror keeps one buffer per thread; the lock only keeps
// the copy below from racing another thread's call on older runtimes.
std::mutex& textLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

char* errnoText(int errnoValue, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) {
        return out;
    }
    const int limit = outSize - 1 < kErrnoTextMax ? outSize - 1 : kErrnoTextMax;
    char text[256];
    text[0] = '\0';
    {
        std::lock_guard<std::mutex> guard(textLock());
        const char* s = std::strerror(errnoValue);
        std::snprintf(text, sizeof text, "%s", s != nullptr ? s : "");
    }
    if (text[0] == '\0' || std::strncmp(text, "Unknown error", 13) == 0) {
        std::snprintf(text, sizeof text, kUnknownErrnoFormat, errnoValue);
    }
    std::snprintf(out, static_cast<size_t>(limit) + 1, "%s", text);
    return out;
}
