// A stream source over a standard FILE stream (property files); owns the file.
#pragma once

#include <cstdio>

#include "platform/CriticalSection.h"
#include "platform/StreamSource.h"

class FileStreamSource : public StreamSource {
public:
    FileStreamSource() : file_(nullptr) {}
    explicit FileStreamSource(FILE* file) : file_(file) {}
    // Closes a file still held.
    ~FileStreamSource() override;

    void close() override;
    bool isOpen() override;
    FILE* getFile();
    // Replaces the pointer without closing the previous file.
    void setFile(FILE* file);

private:
    FILE* file_;
    CriticalSection lock_;
};
