// The calling thread's last system error code.
#include "platform/SystemError.h"

namespace {
thread_local uint32_t t_lastError = 0;
}

uint32_t SystemError::getLast() { return t_lastError; }

void SystemError::setLast(uint32_t code) { t_lastError = code; }
