// Text file streams: line reading with CR/LF and long lines, writing lines,
// and closing through the shared source.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ASCIIFileInputStream.h"
#include "platform/ASCIIFileOutputStream.h"
#include "platform/FileStreamSource.h"

namespace {

// A temporary file holding bytes, rewound for reading.
FILE* fileWith(const std::string& bytes) {
    // tmpfile() makes a file that disappears when it is closed, so there is no path to clean up.
    FILE* f = std::tmpfile();
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Apart from going back to the start, this is the repositioning that C demands between
        // writing and reading on one stream.
        std::rewind(f);
    }
    return f;
}

// Collects lines until readLine() returns null. maxLength does not count the terminator, hence the
// one extra byte in the buffer.
std::vector<std::string> lines(const std::string& bytes, int maxLength) {
    FileStreamSource src(fileWith(bytes));
    ASCIIFileInputStream in(&src);
    std::vector<std::string> out;
    std::vector<char> buf(static_cast<size_t>(maxLength) + 1);
    while (char* line = in.readLine(buf.data(), maxLength)) {
        out.emplace_back(line);
        // Stops after 101 lines, so a readLine() that never reports the end fails the comparison
        // instead of hanging.
        if (out.size() > 100) {
            break;
        }
    }
    return out;
}

using V = std::vector<std::string>;

// A piece is handed out as soon as maxLength characters are read, before the next byte is looked
// at. With 4, "abcd\n" gives "abcd" and then an empty line from the newline left over, while
// "0123456789\n" ends with "89", which still has room to take in its newline.
TEST(FileStreamTest, ReadLineSplitsLines) {
    struct Case {
        const char* what;
        // A std::string can hold the NUL of the last case, which is built with an explicit length
        // of 6 for that reason.
        std::string bytes;
        int maxLength;
        V expected;
    } cases[] = {
        {"CRLF then no final newline", "ab\r\ncd", 100, V{"ab", "cd"}},
        {"empty line is an empty text", "a\n\nb\n", 100, V{"a", "", "b"}},
        {"long line in pieces", "0123456789\n", 4, V{"0123", "4567", "89"}},
        {"exact fit leaves an empty rest", "abcd\n", 4, V{"abcd", ""}},
        {"lone CR stays", "a\rb\n", 100, V{"a\rb"}},
        {"empty file", "", 100, V{}},
        {"NUL ends a line", std::string("ab\0cd\n", 6), 100, V{"ab", "cd"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, lines(c.bytes, c.maxLength)) << c.what;
    }
}

TEST(FileStreamTest, StreamsWithoutAFileDoNothing) {
    ASCIIFileInputStream noSource;
    char buf[8];
    uint8_t bytes[8];
    EXPECT_EQ(nullptr, noSource.readLine(buf, 7));
    EXPECT_EQ(-1, noSource.read(bytes, 0, 8));
    // A null buffer gives 0 even without a source, where a real buffer gives -1.
    EXPECT_EQ(0, noSource.read(nullptr, 0, 8));
    EXPECT_EQ(-1, noSource.available());
    EXPECT_FALSE(noSource.isInterruptible());
    ASCIIFileOutputStream out;
    EXPECT_FALSE(out.writeLine("x"));
    out.write(bytes, 0, 8);  // nothing to write to; must not crash
    out.flush();
}

TEST(FileStreamTest, WriteThenReadBack) {
    FILE* f = std::tmpfile();
    ASSERT_NE(nullptr, f);
    FileStreamSource src(f);
    ASCIIFileOutputStream out(&src);
    EXPECT_TRUE(out.writeLine("key=value"));
    EXPECT_FALSE(out.writeLine(nullptr));
    const uint8_t raw[] = {'x', 'y', 'z', '\n'};
    out.write(raw, 1, 3);
    out.flush();
    // Writer and reader share one FILE and therefore one position; without this the read would
    // start behind the text.
    std::rewind(f);
    ASCIIFileInputStream in(&src);
    uint8_t back[32] = {};
    // "key=value\n" has 10 bytes and "yz\n" has 3; the refused null line adds nothing.
    EXPECT_EQ(13, in.read(back, 0, 32));
    EXPECT_EQ("key=value\nyz\n", std::string(reinterpret_cast<char*>(back), 13));
    EXPECT_EQ(0, in.read(back, 0, 32)) << "end of file reads 0";
}

TEST(FileStreamTest, CloseClosesTheSharedSourceOnce) {
    FileStreamSource src(std::tmpfile());
    ASSERT_TRUE(src.isOpen());
    ASCIIFileOutputStream out(&src);
    ASCIIFileInputStream in(&src);
    out.close();
    EXPECT_FALSE(src.isOpen());
    EXPECT_EQ(nullptr, src.getFile());
    out.close();  // a second close changes nothing
    // The source was already closed through the other stream, so this too must be harmless.
    in.close();
    EXPECT_FALSE(src.isOpen());
    EXPECT_FALSE(out.writeLine("late"));
}

TEST(FileStreamTest, SourceIsBoundOnlyOnce) {
    FileStreamSource a;
    FileStreamSource b;
    ASCIIFileInputStream in(&a);
    // The first source stays, and the later call is ignored.
    in.setSource(&b);
    EXPECT_EQ(&a, in.getSource());
    ASCIIFileInputStream later;
    // A stream built without a source can still be given one.
    later.setSource(&b);
    EXPECT_EQ(&b, later.getSource());
}

}  // namespace
