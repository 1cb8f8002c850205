// System utilities on Windows: sleeping, ids, priorities, the tick clock,
// thread names and interlocked counters.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "platform/SysUtil.h"
#include "platform/win32/ProcessState.h"

namespace {

constexpr int kThreadNameMax = 255;

// SetThreadDescription exists from Windows 10 1607 on; looked up at run time
// so the library still loads on older systems.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn threadDescriptionFn() {
    static const SetThreadDescriptionFn fn = [] {
        HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
        FARPROC p = kernel != nullptr ? ::GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(p));
    }();
    return fn;
}

}  // namespace

// Negative times become 0: cast to DWORD, -1 would be INFINITE and the thread would never wake.
void sleepMs(int ms) {
    ::Sleep(ms <= 0 ? 0 : static_cast<DWORD>(ms));
}

// Sleep(0) gives up the rest of the time slice to a ready thread and returns at once when there is
// none.
void yieldThread() {
    ::Sleep(0);
}

uint32_t getCurrentThreadId() {
    return static_cast<uint32_t>(::GetCurrentThreadId());
}

uint32_t getCurrentProcessId() {
    return static_cast<uint32_t>(::GetCurrentProcessId());
}

bool setCurrentThreadPriority(int level) {
    int priority = THREAD_PRIORITY_NORMAL;
    switch (level) {
        case kPriorityLowest:
            priority = THREAD_PRIORITY_LOWEST;
            break;
        case kPriorityBelowNormal:
            priority = THREAD_PRIORITY_BELOW_NORMAL;
            break;
        case kPriorityAboveNormal:
            priority = THREAD_PRIORITY_ABOVE_NORMAL;
            break;
        case kPriorityHighest:
            priority = THREAD_PRIORITY_HIGHEST;
            break;
        // Level 0 and levels outside -2 to 2 end here, so a call with 7 sets normal priority
        // instead of failing.
        default:
            priority = THREAD_PRIORITY_NORMAL;
            break;
    }
    return ::SetThreadPriority(::GetCurrentThread(), priority) != 0;
}

int getCurrentThreadPriority() {
    const int priority = ::GetThreadPriority(::GetCurrentThread());
    switch (priority) {
        case THREAD_PRIORITY_LOWEST:
            return kPriorityLowest;
        case THREAD_PRIORITY_BELOW_NORMAL:
            return kPriorityBelowNormal;
        case THREAD_PRIORITY_ABOVE_NORMAL:
            return kPriorityAboveNormal;
        case THREAD_PRIORITY_HIGHEST:
            return kPriorityHighest;
        // Values without a level of their own, such as time critical or the error return, read as
        // normal.
        default:
            return kPriorityNormal;
    }
}

// The performance counter rather than the tick count: the tick count moves
// in steps of the timer interrupt (about 16 ms), too coarse for the library's
// millisecond waits.
uint64_t getTickCountMs() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        // 0 stands for no usable counter and sends later calls to GetTickCount64.
        return ::QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
    }();
    LARGE_INTEGER now;
    if (frequency == 0 || !::QueryPerformanceCounter(&now)) {
        return static_cast<uint64_t>(::GetTickCount64());
    }
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    const uint64_t f = static_cast<uint64_t>(frequency);
    // Whole seconds and the remainder are scaled apart, so ticks * 1000 cannot overflow. With f =
    // 10,000,000 and 25,000,000 ticks: 2 * 1000 + 5,000,000 * 1000 / 10,000,000 = 2500 ms.
    return (ticks / f) * 1000u + (ticks % f) * 1000u / f;
}

void setCurrentThreadName(const char* name) {
    SetThreadDescriptionFn fn = threadDescriptionFn();
    if (name == nullptr || fn == nullptr) {
        return;
    }
    wchar_t wide[kThreadNameMax + 1];
    std::memset(wide, 0, sizeof wide);
    for (int i = 0; i < kThreadNameMax && name[i] != '\0'; ++i) {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
        // becomes 0x00E9, not 0xFFE9. The loop stops after 255 characters, so the last element
        // stays the terminator.
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    }
    fn(::GetCurrentThread(), wide);
}

namespace {
std::atomic<bool> g_processEnding{false};
}

void markProcessEnding() {
    g_processEnding.store(true);
}

bool isProcessEnding() {
    return g_processEnding.load();
}

// True means the whole value and its terminator fitted: a value of 10 characters needs a size of
// at least 11.
bool readEnvironment(const char* name, char* out, std::size_t size) {
    if (size == 0 || size > 0x7FFFFFFF) return false;
    DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(size));
    // 0: unset; n >= size: the size it would need, nothing copied.
    return n != 0 && n < size;
}
