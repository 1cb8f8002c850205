// The socket options the connection sets, by the system's level and name.
// Included by each back end's socket calls after its own socket headers,
// which define the constants (the same names on every system).
#pragma once

#include "platform/SocketCalls.h"

inline bool socketOptionName(SocketOptionKind option, int* level, int* name) {
    switch (option) {
        case kOptNoDelay:
            *level = IPPROTO_TCP;
            *name = TCP_NODELAY;
            return true;
        case kOptSendBuffer:
            *level = SOL_SOCKET;
            *name = SO_SNDBUF;
            return true;
        case kOptReceiveBuffer:
            *level = SOL_SOCKET;
            *name = SO_RCVBUF;
            return true;
    }
    return false;
}

inline int socketTimeoutName(SocketTimeoutKind which) {
    return which == kSendTimeout ? SO_SNDTIMEO : SO_RCVTIMEO;
}
