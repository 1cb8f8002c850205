// System utilities on POSIX: sleeping, ids, priorities, the monotonic clock,
// thread names.
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/SysUtil.h"
#include "platform/TextCopy.h"

namespace {

constexpr size_t kSystemThreadNameMax = 15;  // plus the terminating NUL

// The calling thread's level, kept because ordinary (SCHED_OTHER) threads
// have no settable static priority without privileges.
thread_local int t_priorityLevel = kPriorityNormal;

}  // namespace

void sleepMs(int ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    struct timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {}
}

void yieldThread() {
    sched_yield();
}

uint32_t getCurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

uint32_t getCurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

bool setCurrentThreadPriority(int level) {
    switch (level) {
        case kPriorityLowest:
        case kPriorityBelowNormal:
        case kPriorityAboveNormal:
        case kPriorityHighest:
            break;
        default:
            level = kPriorityNormal;
            break;
    }
    // Map the five levels onto the scheduling policy's range when it has one;
    // the default policy ignores static priorities, so its request succeeds.
    int policy = 0;
    struct sched_param param;
    std::memset(&param, 0, sizeof param);
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) {
        return false;
    }
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        int lo = sched_get_priority_min(policy);
        int hi = sched_get_priority_max(policy);
        param.sched_priority = lo + (hi - lo) * (level - kPriorityLowest) / (kPriorityHighest - kPriorityLowest);
        if (pthread_setschedparam(pthread_self(), policy, &param) != 0) {
            return false;
        }
    }
    t_priorityLevel = level;
    return true;
}

int getCurrentThreadPriority() {
    return t_priorityLevel;
}

uint64_t getTickCountMs() {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

void setCurrentThreadName(const char* name) {
    if (name == nullptr) {
        return;
    }
    char shortName[kSystemThreadNameMax + 1];
    std::memset(shortName, 0, sizeof shortName);
    copyText(shortName, sizeof shortName, name);
    pthread_setname_np(pthread_self(), shortName);
}

bool readEnvironment(const char* name, char* out, std::size_t size) {
    const char* value = std::getenv(name);
    if (value == nullptr || size == 0) return false;
    std::size_t length = std::strlen(value);
    if (length >= size) return false;
    std::memcpy(out, value, length + 1);
    return true;
}

// A POSIX library is never told that the process is ending: its threads are
// still there to be stopped when its destructors run.
bool isProcessEnding() {
    return false;
}
