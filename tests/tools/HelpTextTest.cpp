// Wrapping kvt2's help to 80 columns: descriptions continue under their
// column, nothing is lost, short lines stay as they are.
#include "HelpText.h"
#include "TextParts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using kvt2test::lines;
using kvt2test::words;

}  // namespace

TEST(HelpTextTest, LongDescriptionsContinueUnderTheirColumn) {
    // The description starts at column 30, behind the option's name and value, and that is where
    // its continuation lines have to start.
    const std::string option =
        "  --timeout MS=2000           how long to wait for the instrument when connecting, in ms: resolving "
        "its name, the TCP connection and the KVT2 handshake together";
    const std::vector<std::string> out = lines(HelpText::wrap(option + "\n"));
    ASSERT_GE(out.size(), 2u);
    for (const std::string& l : out) EXPECT_LE(l.size(), 80u) << l;
    for (size_t i = 1; i < out.size(); ++i) {
        // Thirty spaces followed by a character that is no space pin the indent to exactly 30; the
        // first check alone would accept a deeper one.
        EXPECT_EQ(std::string(30, ' '), out[i].substr(0, 30)) << out[i];
        EXPECT_NE(' ', out[i][30]) << out[i];
    }
    // Comparing the words shows that wrapping changes only the white space: no word is lost,
    // repeated or split.
    EXPECT_EQ(words(option), words(HelpText::wrap(option)));
}

TEST(HelpTextTest, ParagraphsAndShortLinesKeepTheirShape) {
    const std::string text =
        "Usage: kvt2 scan [OPTIONS] host\n"
        "\n"
        "Forward and reflected power exist only where the library computes them: for a load of 25 to 100 ohm "
        "within -20 to 20 degrees.\n"
        "Example:\n"
        "  kvt2 scan 192.0.2.10 --freq 13.56M\n";
    const std::string wrapped = HelpText::wrap(text);
    const std::vector<std::string> out = lines(wrapped);
    EXPECT_EQ("Usage: kvt2 scan [OPTIONS] host", out[0]);
    EXPECT_EQ("", out[1]);
    // out[2] holds the start of the long paragraph and out[3] its first continuation, which begins
    // at column 0.
    EXPECT_EQ(0u, out[3].find_first_not_of(' ')) << out[3];  // a paragraph continues at its margin
    EXPECT_EQ("  kvt2 scan 192.0.2.10 --freq 13.56M", out.back());
    for (const std::string& l : out) EXPECT_LE(l.size(), 80u) << l;
    EXPECT_EQ(words(text), words(wrapped));
    EXPECT_EQ('\n', wrapped.back());
    // a word longer than the line stays whole
    const std::string path(100, 'x');
    // A line of 100 characters without a space has no place to break, so the 80 columns give way
    // and a path can still be copied whole.
    EXPECT_EQ(path + "\n", HelpText::wrap(path + "\n"));
}
