// The sending side of an instrument's TCP connection; requests are written
// here while the listener thread reads the other side.
#pragma once

#include "platform/OutputStream.h"

class SocketOutputStream : public OutputStream {
public:
    using OutputStream::OutputStream;

    // Sends all length bytes (blocking). Null buf does nothing; a closed
    // source throws IOStreamClosedExc; a failure SocketIOExc.
    void write(const uint8_t* buf, int offset, int length) override;
    void flush() override {}
    bool isInterruptible() override { return true; }
    void close() override;
};
