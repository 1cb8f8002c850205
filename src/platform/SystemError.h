// The calling thread's last system error code (what the exports leave for the
// application after a failure) and the system's message text for a code.
#pragma once

#include <cstdint>

class SystemError {
public:
    // Per thread; 0 until set.
    static uint32_t getLast();
    static void setLast(uint32_t code);
    // Writes the system's text for code into out (cut to outSize - 1, always
    // terminated) and returns its length; empty (0) when the system has none.
    static int messageText(uint32_t code, char* out, int outSize);
};
