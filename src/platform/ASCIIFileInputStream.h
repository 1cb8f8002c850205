// Reads bytes and text lines from a file source (property files).
#pragma once

#include "platform/ASCIIInputStream.h"

class ASCIIFileInputStream : public ASCIIInputStream {
public:
    ASCIIFileInputStream() = default;
    explicit ASCIIFileInputStream(StreamSource* source) : ASCIIInputStream(source) {}

    void close() override;
    bool isInterruptible() override { return false; }
    int available() override { return -1; }
    // 0 for null buf or at end of file; -1 without a file.
    int read(uint8_t* buf, int offset, int length) override;
    // Stops after a newline or NUL, at end of file, or after maxLength bytes
    // (a longer line comes in pieces); drops the newline and a CR before it.
    char* readLine(char* buf, int maxLength) override;
};
