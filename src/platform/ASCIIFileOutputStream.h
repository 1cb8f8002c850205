// Writes bytes and text lines to a file source (property files).
#pragma once

#include "platform/ASCIIOutputStream.h"

class ASCIIFileOutputStream : public ASCIIOutputStream {
public:
    ASCIIFileOutputStream() = default;
    explicit ASCIIFileOutputStream(StreamSource* source) : ASCIIOutputStream(source) {}

    void close() override;
    bool isInterruptible() override { return false; }
    void flush() override;
    void write(const uint8_t* buf, int offset, int length) override;
    bool writeLine(const char* text) override;
};
