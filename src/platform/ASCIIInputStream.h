// An input stream that also reads text lines (property files).
#pragma once

#include "platform/InputStream.h"

class ASCIIInputStream : public InputStream {
public:
    using InputStream::InputStream;
    // One line into buf (room for maxLength + 1 bytes) without its line end;
    // buf, or null when nothing could be read.
    virtual char* readLine(char* buf, int maxLength) = 0;
};
