// The standard runtime's text for an errno value (POSIX back end).
#include <cstdio>
#include <cstring>

#include "platform/Exc.h"

namespace {

constexpr int kErrnoTextMax = 127;
constexpr const char* kUnknownErrnoFormat = "Unknown error std error string for code %d";

// strerror_r comes in two flavours; both are handled through overloads.
[[maybe_unused]] const char* pickText(int rc, const char* buf) {
    return rc == 0 ? buf : nullptr;
}
// The GNU strerror_r returns the text itself, which need not be in buf, so the second argument is
// ignored.
[[maybe_unused]] const char* pickText(const char* text, const char*) {
    return text;
}

}  // namespace

char* errnoText(int errnoValue, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) {
        return out;
    }
    char buf[256];
    buf[0] = '\0';
    const char* text = pickText(strerror_r(errnoValue, buf, sizeof buf), buf);
    // Leaves room for the terminator: outSize 64 gives 63 characters, outSize 256 gives the cap of
    // 127.
    int limit = outSize - 1 < kErrnoTextMax ? outSize - 1 : kErrnoTextMax;
    // A failed lookup, an empty text and the library's own wording for unknown codes all get the
    // same fixed wording with the number. 13 is the length of the compared prefix.
    if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0) {
        char unknown[128];
        std::snprintf(unknown, sizeof unknown, kUnknownErrnoFormat, errnoValue);
        std::snprintf(out, static_cast<size_t>(limit) + 1, "%s", unknown);
    } else {
        std::snprintf(out, static_cast<size_t>(limit) + 1, "%s", text);
    }
    return out;
}
