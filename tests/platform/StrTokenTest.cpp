// StrToken: forward splitting keeps empty tokens; reverse splitting ends with the first token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/StrToken.h"

namespace {

// Each case is split by StrToken and the collected tokens are compared with the expected list. The
// helpers take the text by value because the tokenizer gets a writable pointer into it, and they
// copy each token into a std::string so the results outlive that buffer. The third constructor
// argument matches the direction: false before next(), true before prev().
std::vector<std::string> forward(std::string text, const char* delims) {
    std::vector<std::string> out;
    StrToken tok(text.data(), delims, false);
    for (char* t = tok.next(); t != nullptr; t = tok.next()) {
        out.emplace_back(t);
    }
    return out;
}

std::vector<std::string> reverse(std::string text, const char* delims) {
    std::vector<std::string> out;
    StrToken tok(text.data(), delims, true);
    for (char* t = tok.prev(); t != nullptr; t = tok.prev()) {
        out.emplace_back(t);
        // The longest expected list has three tokens, so only a runaway split gets to 21.
        if (out.size() > 20) {
            break;  // a split that never ends fails below instead of hanging
        }
    }
    return out;
}

using V = std::vector<std::string>;

// An empty token is kept at the front and in the middle, but not after a trailing delimiter:
// "a,b," gives two tokens.
TEST(StrTokenTest, ForwardSplits) {
    struct Case {
        const char* text;
        const char* delims;
        V expected;
    } cases[] = {
        {"a,,b", ",", V{"a", "", "b"}},
        {"a,b,", ",", V{"a", "b"}},
        {",a", ",", V{"", "a"}},
        {"", ",", V{}},
        {"abc", ",", V{"abc"}},
        {"k=v=w", "=", V{"k", "v", "w"}},
        {"1;2 3", "; ", V{"1", "2", "3"}},
        {"a,b", "", V{"a,b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, forward(c.text, c.delims)) << c.text;
    }
}

// The empty token before a leading delimiter is still returned, so "/a" gives "a", then "", then
// null.
TEST(StrTokenTest, ReverseSplits) {
    struct Case {
        const char* text;
        V expected;
    } cases[] = {
        {"a/b/c", V{"c", "b", "a"}}, {"abc", V{"abc"}}, {"/a", V{"a", ""}}, {"a//b", V{"b", "", "a"}}, {"", V{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, reverse(c.text, "/")) << c.text;
    }
}

TEST(StrTokenTest, NullTextAndLongDelimiterList) {
    StrToken tok(nullptr, ",", false);
    EXPECT_EQ(nullptr, tok.next());
    StrToken rtok(nullptr, ",", true);
    EXPECT_EQ(nullptr, rtok.prev());
    // Only the first 20 delimiters count: the 21st ('z') is not one.
    EXPECT_EQ((V{"a", "bzc"}), forward("a;bzc", ";;;;;;;;;;;;;;;;;;;;z"));
}

}  // namespace
