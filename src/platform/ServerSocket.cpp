// Listening TCP socket of the simulated instrument: what every system
// shares.
#include "platform/ServerSocket.h"

namespace {
constexpr intptr_t kNone = -1;
}

ServerSocket::ServerSocket() : descriptor_(kNone), wakeRead_(kNone), wakeWrite_(kNone), users_(0), localPort_(0) {}

bool ServerSocket::isOpen() {
    CSLock guard(lock_);
    return descriptor_ != kNone;
}
