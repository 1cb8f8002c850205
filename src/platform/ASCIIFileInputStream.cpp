// ASCIIFileInputStream: bytes and lines from a file source.
#include "platform/ASCIIFileInputStream.h"

#include <cstdio>

#include "platform/FileStreamSource.h"

namespace {

// Each call looks up the C FILE behind the stream's source anew, so nothing is cached here, and a
// source of another type counts as having no file. read() takes raw bytes and readLine() builds
// one terminated string. Both advance the same file position, so they can be mixed.
FILE* fileOf(StreamSource* src) {
    auto* fileSrc = dynamic_cast<FileStreamSource*>(src);
    return fileSrc != nullptr ? fileSrc->getFile() : nullptr;
}

}  // namespace

void ASCIIFileInputStream::close() {
    if (getSource() != nullptr) {
        getSource()->close();
    }
}

int ASCIIFileInputStream::read(uint8_t* buf, int offset, int length) {
    if (buf == nullptr) {
        return 0;
    }
    FILE* file = fileOf(getSource());
    if (file == nullptr) {
        return -1;
    }
    if (offset < 0 || length <= 0) {
        return 0;
    }
    return static_cast<int>(std::fread(buf + offset, 1, static_cast<size_t>(length), file));
}

char* ASCIIFileInputStream::readLine(char* buf, int maxLength) {
    if (buf == nullptr || maxLength < 0) {
        return nullptr;
    }
    FILE* file = fileOf(getSource());
    if (file == nullptr) {
        return nullptr;
    }
    int n = 0;
    while (n < maxLength) {
        int c = std::fgetc(file);
        if (c == EOF) {
            break;
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n' || c == '\0') {
            break;
        }
    }
    buf[n] = '\0';
    // A blank line still has n == 1 here, since its newline is stripped only below. Null therefore
    // means that no byte was stored, which is also the result for maxLength 0.
    if (n == 0) {
        return nullptr;
    }
    if (buf[n - 1] == '\n') {
        buf[--n] = '\0';
        // "A\r\n" goes from n = 3 to 2 and then to 1, leaving "A".
        if (n > 0 && buf[n - 1] == '\r') {
            buf[--n] = '\0';
        }
    }
    return buf;
}
