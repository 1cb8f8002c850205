// CriticalSection: a recursive lock on the standard library's mutex.
#include "platform/CriticalSection.h"

#include <system_error>

#include "platform/Exc.h"

void CriticalSection::enter() {
    try {
        mutex_.lock();
    } catch (const std::system_error&) {
        throw CriticalSectionExc();
    }
}

void CriticalSection::leave() {
    mutex_.unlock();
}

bool CriticalSection::tryEnter() {
    return mutex_.try_lock();
}
