// ASCIIFileOutputStream: bytes and lines to a file source.
#include "platform/ASCIIFileOutputStream.h"

#include <cstdio>

#include "platform/FileStreamSource.h"

namespace {

// Output goes to the C FILE that the stream's source holds at the moment of the call; without one,
// writes do nothing and writeLine() returns false. Bytes pass through the C library's buffer, so
// flush() or close() is what pushes them on to the system.
FILE* fileOf(StreamSource* src) {
    auto* fileSrc = dynamic_cast<FileStreamSource*>(src);
    return fileSrc != nullptr ? fileSrc->getFile() : nullptr;
}

}  // namespace

void ASCIIFileOutputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}

void ASCIIFileOutputStream::flush() {
    FILE* file = fileOf(getSource());
    if (file != nullptr) {
        std::fflush(file);
    }
}

void ASCIIFileOutputStream::write(const uint8_t* buf, int offset, int length) {
    FILE* file = fileOf(getSource());
    if (buf == nullptr || file == nullptr || offset < 0 || length <= 0) {
        return;
    }
    std::fwrite(buf + offset, 1, static_cast<size_t>(length), file);
}

bool ASCIIFileOutputStream::writeLine(const char* text) {
    FILE* file = fileOf(getSource());
    if (text == nullptr || file == nullptr) {
        return false;
    }
    // Success means that the C library accepted the text; an error in writing out its buffer may
    // show only later.
    return std::fprintf(file, "%s\n", text) >= 0;
}
