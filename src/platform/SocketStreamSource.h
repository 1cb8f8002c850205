// Owns the descriptor of one TCP connection to an instrument; both socket
// streams read and write through it. Closing shuts the connection down in both
// directions, which also ends a receive another thread is blocked in.
#pragma once

#include <cstdint>

#include "platform/DescriptorSource.h"

class SocketStreamSource : public DescriptorSource {
public:
    SocketStreamSource() = default;
    explicit SocketStreamSource(intptr_t socket) : DescriptorSource(socket) {}
    ~SocketStreamSource() override;

    // Stores the descriptor only when none is held.
    void setSocket(intptr_t socket) { setDescriptor(socket); }
    intptr_t getSocket() { return getDescriptor(); }

protected:
    void interruptUsers(intptr_t d) override;
};
