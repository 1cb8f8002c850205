// The last system error on POSIX: a per-thread code of our own (errno is
// changed by every library call), and the C library's texts for errno values.
#include <cstdio>
#include <cstring>

#include "platform/SystemError.h"

namespace {

thread_local uint32_t t_lastError = 0;

// Largest errno value the C library describes; anything above has no text.
constexpr uint32_t kErrnoMax = 4095;

[[maybe_unused]] const char* pickText(int rc, const char* buf) {
    return rc == 0 ? buf : nullptr;
}
[[maybe_unused]] const char* pickText(const char* text, const char*) {
    return text;
}

}  // namespace

uint32_t SystemError::getLast() {
    return t_lastError;
}

void SystemError::setLast(uint32_t code) {
    t_lastError = code;
}

int SystemError::messageText(uint32_t code, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) {
        return 0;
    }
    out[0] = '\0';
    if (code == 0 || code > kErrnoMax) {
        return 0;
    }
    char buf[256];
    buf[0] = '\0';
    const char* text = pickText(strerror_r(static_cast<int>(code), buf, sizeof buf), buf);
    if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0) {
        return 0;
    }
    int n = std::snprintf(out, static_cast<size_t>(outSize), "%s", text);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return n < outSize ? n : outSize - 1;
}
