// Windows has no pseudo-terminals: the pair never opens, and its streams
// report a closed line. The simulated instrument's serial line is a POSIX
// facility; on this system it is reached over TCP only.
#include "platform/PseudoTerminal.h"

#include <cstring>

#include "platform/IOExc.h"

int PseudoTerminalInputStream::available() {
    throw IOStreamClosedExc();
}

int PseudoTerminalInputStream::read(uint8_t* buf, int offset, int length) {
    (void)offset;
    (void)length;
    if (buf == nullptr) {
        return 0;
    }
    throw IOStreamClosedExc();
}

void PseudoTerminalOutputStream::write(const uint8_t* buf, int offset, int length) {
    (void)offset;
    (void)length;
    if (buf == nullptr) {
        return;
    }
    throw IOStreamClosedExc();
}

bool PseudoTerminal::open() {
    return false;
}

void PseudoTerminal::close() {
    source_.close();
}
