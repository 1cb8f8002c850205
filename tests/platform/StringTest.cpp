// String: buffers, comparison, searches, slicing and case conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/String.h"

namespace {

// These tests pin down how String treats its three kinds of storage: no buffer at all, a buffer it
// owns, and a caller's buffer it wraps. An owned buffer grows to take a longer text, while a
// wrapped one keeps its size and cuts the text. Operations with an output String follow the same
// split, and they leave the output alone when the requested range is empty or invalid. Searches
// return an index, or -1 when nothing matches.
TEST(StringTest, BufferlessAndEmptyStringsDiffer) {
    String none;
    String empty("");
    EXPECT_FALSE(none == "");
    EXPECT_TRUE(none != "");
    EXPECT_TRUE(empty == "");
    // c_str() gives a readable empty text even without a buffer, so getData() is what tells the
    // two states apart.
    EXPECT_STREQ("", none.c_str());
    EXPECT_EQ(nullptr, none.getData());
    EXPECT_EQ(0, none.length());
    EXPECT_FALSE(empty.equals(static_cast<const char*>(nullptr)));
    // Copying must not turn a missing buffer into an empty text.
    String copyOfNone(none);
    EXPECT_EQ(nullptr, copyOfNone.getData());
}

TEST(StringTest, WrappedBufferTruncatesAndIsNotFreed) {
    char buf[10];
    // The fill leaves no NUL in the buffer, so the one that ends the text below has to come from
    // assign().
    std::memset(buf, 'z', sizeof buf);
    {
        String w(buf, sizeof buf);
        // Ten bytes hold nine characters and the NUL, so "j" and everything after it is cut.
        w.assign("abcdefghijklmnopqrst");  // 20 characters
        EXPECT_STREQ("abcdefghi", w.c_str());
        EXPECT_FALSE(w.isOwned());
        EXPECT_EQ(10, w.getCapacity());
    }
    EXPECT_STREQ("abcdefghi", buf);  // still ours after the wrapper is gone
}

TEST(StringTest, OwnedBufferOnlyGrows) {
    String s("a long initial text");
    int cap = s.getCapacity();
    // A shorter text reuses the buffer, so the capacity stays the same.
    s = "ab";
    EXPECT_STREQ("ab", s.c_str());
    EXPECT_EQ(cap, s.getCapacity());
    s.assign("0123456789012345678901234567890123456789");
    EXPECT_EQ(40, s.length());
    // Forty characters need at least 41 bytes, because the capacity includes the NUL.
    EXPECT_GT(s.getCapacity(), 40);
    s.assign("x", -1);
    s.assign(nullptr, 3);
    EXPECT_EQ(40, s.length()) << "null or negative assign changes nothing";
}

// Source and destination share one buffer in each step, so text must not be overwritten before it
// has been read. The steps build on each other: "hello", "ello", "llo", "llollo".
TEST(StringTest, AssignFromItselfKeepsTheText) {
    String s("hello");
    s = s;
    EXPECT_STREQ("hello", s.c_str());
    s.assign(s.c_str() + 1);
    EXPECT_STREQ("ello", s.c_str());
    s.substring(s, 1, -1);
    EXPECT_STREQ("llo", s.c_str());
    s.concat(s, s);
    EXPECT_STREQ("llollo", s.c_str());
}

// A start of -1 means "from the end" for the backward searches, but makes the forward indexOf()
// fail. A backward search for a string returns the index of the last character of the match: "ll"
// covers 2 and 3 in "hello", so the answer is 3.
TEST(StringTest, Searches) {
    String hello("hello");
    String text("  x");
    String trailing("x  ");
    String blanks("\t ");
    // The searches run while the table is being built, so only the label tells which one a failure
    // belongs to.
    struct Case {
        const char* what;
        int got;
        int expected;
    } cases[] = {
        {"indexOf lo", hello.indexOf(String("lo"), 0), 3},
        {"indexOf ll", hello.indexOf(String("ll"), 0), 2},
        {"indexOf from past match", hello.indexOf(String("he"), 1), -1},
        {"indexOf window past end", hello.indexOf(String("loX"), 0), -1},
        {"indexOf empty needle", hello.indexOf(String(""), 2), 2},
        {"indexOf negative from", hello.indexOf(String("h"), -1), -1},
        {"indexOf from beyond capacity", hello.indexOf('h', 100), -1},
        {"indexOf bufferless needle", hello.indexOf(String(), 0), -1},
        {"indexOf char", hello.indexOf('l', 0), 2},
        {"indexOf char from 3", hello.indexOf('l', 3), 3},
        {"lastIndexOf char", hello.lastIndexOf('l', -1), 3},
        {"lastIndexOf char from 2", hello.lastIndexOf('l', 2), 2},
        {"lastIndexOf char beyond end", hello.lastIndexOf('h', 99), 0},
        {"lastIndexOf string ends at occurrence", hello.lastIndexOf(String("ll"), -1), 3},
        {"lastIndexOf string he", hello.lastIndexOf(String("he"), -1), 1},
        {"lastIndexOf window before start", hello.lastIndexOf(String("xh"), -1), -1},
        {"findFirstOf", hello.findFirstOf(String("ol"), 0), 2},
        {"findFirstOf none", hello.findFirstOf(String("xyz"), 0), -1},
        {"findFirstNotOf set", text.findFirstNotOf(blanks, 0), 2},
        {"findFirstNotOf char", text.findFirstNotOf(' ', 0), 2},
        {"findLastNotOf set", trailing.findLastNotOf(blanks, -1), 0},
        {"findLastNotOf char", trailing.findLastNotOf(' ', -1), 0},
        {"findLastOf", hello.findLastOf(String("he"), -1), 1},
        {"empty text", String("").indexOf('a', 0), -1},
        {"bufferless text", String().lastIndexOf('a', -1), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.got) << c.what;
    }
}

// The end index is exclusive, -1 stands for the end of the text, and an end past the text is cut
// back to it.
TEST(StringTest, SubstringLeftAndConcat) {
    String xyz("xyz");
    EXPECT_STREQ("yz", xyz.substring(1, -1).c_str());
    EXPECT_STREQ("y", xyz.substring(1, 2).c_str());
    EXPECT_STREQ("xyz", xyz.substring(0, 99).c_str());
    String out("keep");
    // The start lies after the end, so the range is empty and the earlier "keep" shows that
    // nothing was written.
    xyz.substring(out, 2, 1);
    EXPECT_STREQ("keep", out.c_str()) << "an empty range leaves the output unchanged";
    xyz.substring(out, -1, 2);
    EXPECT_STREQ("keep", out.c_str());

    EXPECT_STREQ("xy", xyz.left(2).c_str());
    EXPECT_STREQ("xyz", xyz.left(10).c_str());
    xyz.left(out, -1);
    EXPECT_STREQ("keep", out.c_str());

    EXPECT_STREQ("xyz", (String("") + xyz).c_str());
    EXPECT_STREQ("xyzab", (xyz + String("ab")).c_str());
    String small(4);  // smaller than the result: an owned output grows
    xyz.concat(small, String("abcdef"));
    EXPECT_STREQ("xyzabcdef", small.c_str());
    // Five bytes hold four characters and the NUL, so "xyzabc" is cut to "xyza".
    char buf[5];
    String wrapped(buf, sizeof buf);
    xyz.concat(wrapped, String("abc"));
    EXPECT_STREQ("xyza", wrapped.c_str()) << "a wrapped output keeps what fits";
}

TEST(StringTest, CaseConversionAndComparison) {
    EXPECT_TRUE(String("XYZ").equalsIgnoreCase("xyz"));
    EXPECT_FALSE(String("XYZ").equalsIgnoreCase("xy"));
    EXPECT_FALSE(String("XYZ").equals("xyz"));
    EXPECT_STREQ("mixed 1!", String("MiXeD 1!").toLower().c_str());
    EXPECT_STREQ("MIXED 1!", String("MiXeD 1!").toUpper().c_str());
    // The wrapped output has room for three characters and the NUL.
    char buf[4];
    String wrapped(buf, sizeof buf);
    String("ABCDEF").toLower(wrapped);
    EXPECT_STREQ("abc", wrapped.c_str());
    char one[1] = {'q'};
    String tiny(one, 1);
    String("AB").toLower(tiny);
    EXPECT_EQ('q', one[0]) << "nothing is copied into a buffer below 2 bytes";
}

// The limit here is the capacity and not the text length: charAt() gives 0 from index cap on, and
// copyTo() with room for 64 bytes returns cap, though the text has two characters. The check needs
// a capacity of at most 64.
TEST(StringTest, CharAtAndCopyToStayInsideTheBuffer) {
    String s("ab");
    int cap = s.getCapacity();
    EXPECT_EQ('a', s.charAt(0));
    EXPECT_EQ(0, s.charAt(-1));
    EXPECT_EQ(0, s.charAt(cap));
    char out[64];
    EXPECT_EQ(cap, s.copyTo(out, 64));
    EXPECT_EQ(2, s.copyTo(out, 2));
    EXPECT_EQ(0, s.copyTo(nullptr, 2));
}

}  // namespace
