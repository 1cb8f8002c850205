/*
 * Covers the conversions between property text and values: lists such as "2{0,2}", flags and
 * numbers. A list in memory is a row of fixed-width character slots, which textToList fills and
 * listToText reads back. The tests concentrate on malformed text, on limits of count and width,
 * and on the fallback values given for unusable input.
 */
#include "velkcomm/VCPropText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4;

std::vector<std::string> slots(const char* out, int n) {
    std::vector<std::string> v;
    // Each slot is read as a C string up to its NUL, so only slots that textToList has filled may
    // be read.
    for (int i = 0; i < n; ++i) v.emplace_back(out + i * kWidth);
    return v;
}

TEST(VCPropTextTest, TextToList) {
    struct Case {
        const char* what;
        const char* text;
        int maxCount;
        int expected;
        std::vector<std::string> elements;
    };
    // The result is the smallest of the written count, the elements present and maxCount: "3{1,4}"
    // gives 2, and "3{7,8,9}" with maxCount 2 gives 2. Missing braces or a missing or negative
    // count give 0. A slot of 4 holds 3 characters plus the NUL, so "abcdef" becomes "abc".
    const std::vector<Case> cases = {
        {"count larger than the elements", "3{1,4}", 5, 2, {"1", "4"}},
        {"more elements than the count", "2{0,1,2}", 5, 2, {"0", "1"}},
        {"no braces", "2", 5, 0, {}},
        {"opening brace only", "2{0,1", 5, 0, {}},
        {"empty list", "0{}", 5, 0, {}},
        {"count limited by maxCount", "3{7,8,9}", 2, 2, {"7", "8"}},
        {"single element", "1{12}", 5, 1, {"12"}},
        {"over-wide element cut to the slot", "2{abcdef,x}", 5, 2, {"abc", "x"}},
        {"negative count", "-2{1,2}", 5, 0, {}},
        {"no count digits", "{1,2}", 5, 0, {}},
    };
    for (const auto& c : cases) {
        // The filler 'Z' marks untouched bytes, and the extra byte at index 20 stands guard behind
        // five slots. With maxCount 2 the guard is index 8, the first byte of the third slot.
        std::vector<char> out(static_cast<size_t>(5 * kWidth + 1), 'Z');
        const int n = textToList(c.text, c.maxCount, kWidth, out.data());
        EXPECT_EQ(c.expected, n) << c.what;
        // After a wrong count the slots are not read, since an unfilled one holds only 'Z' and no
        // NUL to stop at.
        if (n == c.expected) {
            EXPECT_EQ(c.elements, slots(out.data(), n)) << c.what;
        }
        EXPECT_EQ('Z', out[static_cast<size_t>(c.maxCount < 5 ? c.maxCount * kWidth : 5 * kWidth)])
            << c.what << ": wrote past the slots";
    }
}

TEST(VCPropTextTest, TextToListRefusesBadArguments) {
    char out[8];
    EXPECT_EQ(0, textToList(nullptr, 2, kWidth, out));
    EXPECT_EQ(0, textToList("1{1}", 2, kWidth, nullptr));
    EXPECT_EQ(0, textToList("1{1}", 2, 0, out));
    EXPECT_EQ(0, textToList("1{1}", 0, kWidth, out));
}

TEST(VCPropTextTest, ListToTextAndBack) {
    EXPECT_STREQ("0{}", listToText(nullptr, 0, kWidth).c_str());
    const char two[2 * kWidth] = {'0', 0, 0, 0, '2', 0, 0, 0};
    EXPECT_STREQ("2{0,2}", listToText(two, 2, kWidth).c_str());
    // A full slot without terminator is read only up to the slot's width.
    const char full[2 * kWidth] = {'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    // Reading accepts all 4 characters of a slot, one more than textToList stores, so a full slot
    // must not run on into the next.
    EXPECT_STREQ("2{abcd,e}", listToText(full, 2, kWidth).c_str());

    char back[3 * kWidth] = {};
    EXPECT_EQ(2, textToList(listToText(two, 2, kWidth).c_str(), 3, kWidth, back));
    EXPECT_STREQ("0", back);
    EXPECT_STREQ("2", back + kWidth);
}

TEST(VCPropTextTest, Flags) {
    const struct {
        const char* text;
        // Only the exact lower-case word counts as true; other case, a trailing space, "1", empty
        // text and null all give false.
        bool expected;
    } cases[] = {{"true", true},   {"false", false}, {"TRUE", false}, {"1", false},
                 {"true ", false}, {"", false},      {nullptr, false}};
    for (const auto& c : cases) EXPECT_EQ(c.expected, textToFlag(c.text)) << (c.text ? c.text : "null");
    EXPECT_STREQ("true", flagToText(true));
    EXPECT_STREQ("false", flagToText(false));
}

TEST(VCPropTextTest, Numbers) {
    EXPECT_STREQ("-5", intToText(-5).c_str());
    EXPECT_STREQ("4294967295", uintToText(4294967295u).c_str());
    // Doubles are written with six decimals, so -0.000001 still shows its last digit.
    EXPECT_STREQ("1.500000", doubleToText(1.5).c_str());
    EXPECT_STREQ("-0.000001", doubleToText(-0.000001).c_str());
    // Parsing takes the leading number and ignores what follows; text with no number at the start
    // gives 0, as does null for textToInt.
    EXPECT_EQ(12, textToInt("12abc"));
    EXPECT_EQ(0, textToInt("abc"));
    EXPECT_EQ(0, textToInt(nullptr));
    EXPECT_DOUBLE_EQ(2.5, textToDouble("2.5x"));
    EXPECT_DOUBLE_EQ(0.0, textToDouble("x"));
}

}  // namespace
