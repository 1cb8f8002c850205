// The bounded text copy used wherever a text goes into a fixed-size field.
#include "platform/TextCopy.h"

#include <cstring>

size_t copyText(char* dst, size_t dstSize, const char* src, size_t srcMax) {
    if (dst == nullptr || dstSize == 0) {
        return 0;
    }
    size_t n = 0;
    if (src != nullptr) {
        const size_t limit = dstSize - 1 < srcMax ? dstSize - 1 : srcMax;
        n = strnlen(src, limit);
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
    return n;
}
