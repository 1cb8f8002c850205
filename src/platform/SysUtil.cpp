// System utilities every system shares: counters on std::atomic_ref.
#include "platform/SysUtil.h"

#include <atomic>

void sleepUs(unsigned us) {
    // The division drops the remainder: 1999 becomes 1 ms, and anything under 1000 becomes 0.
    sleepMs(static_cast<int>(us / 1000));
}

int32_t atomicExchange(int32_t* p, int32_t v) {
    return std::atomic_ref<int32_t>(*p).exchange(v);
}

int32_t atomicIncrement(int32_t* p) {
    // fetch_add yields the old value; adding 1 to it avoids a second read that another thread
    // could have changed.
    return std::atomic_ref<int32_t>(*p).fetch_add(1) + 1;
}

int32_t atomicDecrement(int32_t* p) {
    return std::atomic_ref<int32_t>(*p).fetch_sub(1) - 1;
}

int32_t atomicAdd(int32_t* p, int32_t n) {
    // No correction here, unlike the increment: with 5 stored and n = 3, it returns 5 and leaves
    // 8.
    return std::atomic_ref<int32_t>(*p).fetch_add(n);
}
