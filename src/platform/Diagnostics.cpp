// Formats each diagnostic line and writes it whole where VELKKVT2_DIAGNOSTICS says.
#include "platform/Diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/SysUtil.h"

namespace {

// The lock of the writers: set before any code runs and never torn down, as
// the API worker reports its end while the library's globals are being
// destroyed (a std::mutex is neither on every system, and a heap one would be
// lost when the library unloads). Writing a line takes microseconds, so a
// writer that finds it taken yields until it is free: the standard library's
// blocking wait on an atomic keeps state of its own that process exit
// destroys on some systems.
constinit std::atomic_flag g_writing;

class WriteGuard {
public:
    WriteGuard() {
        while (g_writing.test_and_set(std::memory_order_acquire)) yieldThread();
    }
    ~WriteGuard() { g_writing.clear(std::memory_order_release); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
};
static_assert(std::is_trivially_destructible_v<std::atomic_flag>);

// Formats into `buf` and makes the text end in exactly one '\n'.
std::size_t formatLine(char (&buf)[Diagnostics::kMaxLine], const char* format, va_list args) {
    int n = std::vsnprintf(buf, sizeof buf - 1, format, args);
    std::size_t length = n < 0 ? 0 : static_cast<std::size_t>(n);
    if (length > sizeof buf - 2) length = sizeof buf - 2;
    buf[length++] = '\n';
    buf[length] = '\0';
    return length;
}

void emit(Diagnostics::Stream fallback, const char* format, va_list args) {
    char buf[Diagnostics::kMaxLine];
    std::size_t length = formatLine(buf, format, args);
    Diagnostics::write(buf, length, fallback);
}

bool writeAll(std::FILE* file, const char* text, std::size_t length) {
    bool ok = std::fwrite(text, 1, length, file) == length;
    return std::fflush(file) == 0 && ok;
}

}  // namespace

bool Diagnostics::write(const char* text, std::size_t length, Stream fallback) {
    WriteGuard guard;
    char path[kMaxPath];
    const char* where = readEnvironment(kVariable, path, sizeof path) ? path : "";
    if (*where == '\0') where = fallback == Stream::kErr ? "stderr" : "stdout";
    if (std::strcmp(where, "off") == 0) return true;
    if (std::strcmp(where, "stdout") == 0) return writeAll(stdout, text, length);
    if (std::strcmp(where, "stderr") == 0) return writeAll(stderr, text, length);
    std::FILE* file = std::fopen(where, "ab");
    if (file == nullptr) return false;
    bool ok = writeAll(file, text, length);
    return std::fclose(file) == 0 && ok;
}

void Diagnostics::line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(Stream::kOut, format, args);
    va_end(args);
}

void Diagnostics::errorLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(Stream::kErr, format, args);
    va_end(args);
}
