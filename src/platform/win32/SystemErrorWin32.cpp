// The last system error on Windows: the thread's own last-error value
// (GetLastError/SetLastError), and its text from the system message table
// through FormatMessageA, language neutral with the default sublanguage.
#include <windows.h>

#include <cstring>

#include "platform/SystemError.h"

namespace {
constexpr DWORD kLanguageNeutralDefault = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);  // 0x400
constexpr int kMessageLimit = 255;
}  // namespace

uint32_t SystemError::getLast() {
    return static_cast<uint32_t>(::GetLastError());
}

void SystemError::setLast(uint32_t code) {
    ::SetLastError(static_cast<DWORD>(code));
}

int SystemError::messageText(uint32_t code, char* out, int outSize) {
    if (out == nullptr || outSize <= 0) {
        return 0;
    }
    std::memset(out, 0, static_cast<size_t>(outSize));
    if (code == 0) {
        return 0;  // no error: no text, as on every system
    }
    char text[kMessageLimit + 1];
    std::memset(text, 0, sizeof text);
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     static_cast<DWORD>(code), kLanguageNeutralDefault, text, kMessageLimit, nullptr);
    if (n == 0) {
        return 0;  // the system has no message for this code
    }
    text[kMessageLimit] = '\0';
    const size_t len = std::strlen(text);
    const size_t keep = len < static_cast<size_t>(outSize - 1) ? len : static_cast<size_t>(outSize - 1);
    std::memcpy(out, text, keep);
    out[keep] = '\0';
    return static_cast<int>(keep);
}
