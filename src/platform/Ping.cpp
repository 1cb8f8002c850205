// The reachability test's shared parts: the program to start and the check
// of the address text. Starting and timing the program is the system's own.
#include "platform/Ping.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kDottedMax = 15;  // "255.255.255.255"

std::mutex& programLock() {
    static std::mutex lock;
    return lock;
}

std::string& programName() {
    static std::string name = Ping::kDefaultProgram;
    return name;
}

}  // namespace

void Ping::setProgram(const char* program) {
    std::lock_guard<std::mutex> guard(programLock());
    programName() = (program != nullptr && *program != '\0') ? program : kDefaultProgram;
}

std::string Ping::program() {
    std::lock_guard<std::mutex> guard(programLock());
    return programName();
}

Ping::Result Ping::run(const char* dottedAddress) {
    if (!isDottedIPv4(dottedAddress)) {
        return kInvalidAddress;
    }
    if (skippedForTests()) {
        return kReplied;
    }
    return runProgram(dottedAddress);
}

// Read at every test, so the variable takes effect however early or late the
// harness sets it; the library itself never sets it.
bool Ping::skippedForTests() {
    const char* value = std::getenv(kSeamVariable);
    return value != nullptr && std::strcmp(value, kSeamSkip) == 0;
}

bool Ping::isReachable(const char* dottedAddress) {
    const Result result = run(dottedAddress);
    return result == kReplied || result == kNotStarted;
}

// The text can never be taken as an option, a name or a second argument by
// the program; a leading zero (octal to some parsers) is refused.
bool Ping::isDottedIPv4(const char* text) {
    if (text == nullptr) {
        return false;
    }
    const size_t len = std::strlen(text);
    if (len == 0 || len > kDottedMax) {
        return false;
    }
    int parts = 0;
    int digits = 0;
    int value = 0;
    for (size_t i = 0; i <= len; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (digits == 1 && value == 0) {
                return false;  // a leading zero would read as octal
            }
            value = value * 10 + (c - '0');
            if (++digits > 3 || value > 255) {
                return false;
            }
        } else if (c == '.' || c == '\0') {
            if (digits == 0) {
                return false;
            }
            ++parts;
            digits = 0;
            value = 0;
        } else {
            return false;
        }
    }
    return parts == 4;
}
