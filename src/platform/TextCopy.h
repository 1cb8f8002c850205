// The one bounded copy of a NUL-terminated text into a fixed-size character
// field (names, identity and message texts, record fields): what does not fit
// is cut off, and the copy always ends in a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies at most dstSize - 1 characters of src, and never more than srcMax
// of them (src need not be terminated within srcMax), then a NUL. The bytes
// of dst after the NUL stay as they are. A null src gives the empty text;
// a null dst or a dstSize of 0 writes nothing. Returns the characters copied.
size_t copyText(char* dst, size_t dstSize, const char* src, size_t srcMax = SIZE_MAX);
