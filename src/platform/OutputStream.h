// A byte stream to write to (socket, serial line, file). Failures are exceptions.
#pragma once

#include <cstdint>

#include "platform/Stream.h"

class OutputStream : public Stream {
public:
    using Stream::Stream;
    virtual void flush() = 0;
    virtual void write(const uint8_t* buf, int offset, int length) = 0;
};
