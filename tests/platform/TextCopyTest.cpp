// The bounded text copy: what fits is copied, the rest cut, a NUL always
// ends the copy and nothing past the destination's size is written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/TextCopy.h"

namespace {

constexpr char kFill = '#';
constexpr size_t kGuard = 4;

}  // namespace

TEST(TextCopy, CutsToTheFieldAndAlwaysEndsInANul) {
    struct Case {
        const char* what;
        const char* src;
        size_t dstSize;
        size_t srcMax;
        const char* expected;  // null: nothing written
    } cases[] = {
        {"fits", "abc", 8, SIZE_MAX, "abc"},
        {"fills the field exactly", "abcdefg", 8, SIZE_MAX, "abcdefg"},
        {"one too long is cut", "abcdefgh", 8, SIZE_MAX, "abcdefg"},
        {"much too long is cut", "abcdefghijklmnop", 4, SIZE_MAX, "abc"},
        {"empty text", "", 8, SIZE_MAX, ""},
        {"field of one byte holds the NUL", "abc", 1, SIZE_MAX, ""},
        {"field of no bytes is left alone", "abc", 0, SIZE_MAX, nullptr},
        {"null text gives the empty text", nullptr, 8, SIZE_MAX, ""},
        {"source bound below the field", "abcdef", 8, 3, "abc"},
        {"source bound above the field", "abcdef", 4, 5, "abc"},
        {"source bound of zero", "abc", 8, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buf[32];
        std::memset(buf, kFill, sizeof buf);
        const size_t n = copyText(buf, c.dstSize, c.src, c.srcMax);
        if (c.expected == nullptr) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(buf[0], kFill);
            continue;
        }
        EXPECT_EQ(std::string(buf), c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
        // The bytes after the NUL, inside and past the field, are untouched.
        for (size_t k = n + 1; k < c.dstSize + kGuard; ++k) EXPECT_EQ(buf[k], kFill) << k;
    }
}

TEST(TextCopy, ReadsNoFurtherThanTheSourceBound) {
    // A field that fills its size without a terminator: the copy stops at the
    // bound instead of running into the bytes after it.
    const char field[4] = {'w', 'x', 'y', 'z'};
    char buf[16];
    EXPECT_EQ(copyText(buf, sizeof buf, field, sizeof field), 4u);
    EXPECT_STREQ(buf, "wxyz");
}

TEST(TextCopy, NullDestinationWritesNothing) {
    EXPECT_EQ(copyText(nullptr, 8, "abc"), 0u);
}
