// The short lists configuration objects keep in property files ("2{0,2}"):
// a text from a file split into fixed-width slots. Input: the number of
// slots, the slot width, then the text. Every slot stays within its width
// and ends in a NUL; lists of plain elements read back what listToText wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "velkcomm/VCPropText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int maxCount = data[0] % 16;
    const int width = data[1] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);  // cut at a NUL by the reader

    // Exactly the slots, so a write past the last one is caught.
    std::vector<char> out(static_cast<size_t>(maxCount * width) + 1, '\x7F');
    const int stored = textToList(text.c_str(), maxCount, width, maxCount * width > 0 ? out.data() : nullptr);
    FUZZ_CHECK(stored >= 0 && stored <= maxCount);
    FUZZ_CHECK(out[static_cast<size_t>(maxCount * width)] == '\x7F');
    if (stored == 0) return 0;
    FUZZ_CHECK(width > 0);

    bool plain = true;
    for (int i = 0; i < stored; ++i) {
        const char* slot = out.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
        FUZZ_CHECK(std::memchr(slot, '\0', static_cast<size_t>(width)) != nullptr);
        if (*slot == '\0' || std::strpbrk(slot, ",{}") != nullptr) plain = false;
    }
    if (!plain) return 0;

    // Written out and read again, a list of plain elements is the same list.
    const String written = listToText(out.data(), stored, width);
    std::vector<char> back(static_cast<size_t>(stored * width), '\0');
    FUZZ_CHECK(textToList(written.c_str(), stored, width, back.data()) == stored);
    for (int i = 0; i < stored; ++i) {
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(width);
        FUZZ_CHECK(std::strcmp(out.data() + at, back.data() + at) == 0);
    }
    return 0;
}
