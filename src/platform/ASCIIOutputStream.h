// An output stream that also writes text lines (property files).
#pragma once

#include "platform/OutputStream.h"

class ASCIIOutputStream : public OutputStream {
public:
    using OutputStream::OutputStream;
    // The text and a newline; true on success.
    virtual bool writeLine(const char* text) = 0;
};
