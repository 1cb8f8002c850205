// A byte stream to read from (socket, serial line, file).
#pragma once

#include <cstdint>

#include "platform/Stream.h"

class InputStream : public Stream {
public:
    using Stream::Stream;
    // Bytes readable without blocking; -1 when the stream cannot tell.
    virtual int available() = 0;
    // Up to length bytes into buf + offset; the count read. End of data is
    // -1 for sockets, 0 for files.
    virtual int read(uint8_t* buf, int offset, int length) = 0;
};
