// The receiving side of an instrument's TCP connection; the listener thread of
// a communication resource reads it.
#pragma once

#include "platform/InputStream.h"

class SocketInputStream : public InputStream {
public:
    using InputStream::InputStream;

    // One receive of at most length bytes: the count, -1 when the peer closed
    // the connection in order. IOStreamClosedExc on a closed source, a reset
    // connection or a local close during the call; other failures SocketIOExc.
    int read(uint8_t* buf, int offset, int length) override;
    // The amount cannot be told in advance: -1.
    int available() override { return -1; }
    bool isInterruptible() override { return true; }
    // Closes the source and with it the whole socket.
    void close() override;
};
