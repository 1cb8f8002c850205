// Properties: parsing rules, replacement order, capacity, lookups, and the
// store/load round trip through a real file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ASCIIFileInputStream.h"
#include "platform/Exc.h"
#include "platform/FileStreamSource.h"
#include "platform/IOExc.h"
#include "platform/Properties.h"
#include "ReadFile.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens the table into pairs in entry order, so that one comparison checks keys, values, order
// and count.
Pairs entries(Properties& p) {
    Pairs out;
    for (int i = 0; i < p.getCount(); ++i) {
        Properties::Entry* e = p.getEntry(i);
        out.emplace_back(e->key->c_str(), e->value->c_str());
    }
    return out;
}

void parseText(Properties& p, const std::string& text, bool clearFirst = true) {
    FILE* f = std::tmpfile();
    // A fatal assertion returns from this helper only; the calling test goes on with the table
    // unchanged.
    ASSERT_NE(nullptr, f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    FileStreamSource src(f);
    ASCIIFileInputStream in(&src);
    p.load(&in, clearFirst);
}

std::string tempPath(const char* name) {
    // The process id keeps test runs that share a temporary directory from using the same file.
    return testing::TempDir() + "kvt2_props_" + std::to_string(getpid()) + "_" + name;
}

// Properties writes text files: CR LF line ends on Windows.
const auto readFile = kvt2test::readTextFile;

// The expected results show the order of steps. A line is split at its first '=', and each half is
// then trimmed by itself: "b=2=3" gives the value "2=3", and "ke#y=v" keeps its value although '#'
// stands before the '='.
TEST(PropertiesTest, ParsingRules) {
    struct Case {
        const char* what;
        std::string text;
        // In order of first appearance: after x=1, y=2, x=5 the key x still comes first, now with
        // 5.
        Pairs expected;
    } cases[] = {
        {"blanks, comment, empty line, second '=', key alone", "a = 1\n# comment\n\nb=2=3\nc\n",
         Pairs{{"a", "1"}, {"b", "2"}, {"c", ""}}},
        {"a later line replaces the value in place", "x=1\ny=2\nx=5\n", Pairs{{"x", "5"}, {"y", "2"}}},
        {"line of spaces is skipped", "   \t \nk=v\n", Pairs{{"k", "v"}}},
        {"inline comment keeps the spaces before it", "name = abc  # note\n", Pairs{{"name", "abc  "}}},
        {"comment inside the key", "ke#y=v\n", Pairs{{"ke", "v"}}},
        {"empty key is dropped", "=v\n  = w\n", Pairs{}},
        {"CRLF lines", "a=1\r\nb=2\r\n", Pairs{{"a", "1"}, {"b", "2"}}},
        {"value with tabs trimmed", "t=\t x y \t\n", Pairs{{"t", "x y"}}},
        {"keys are case-sensitive", "K=1\nk=2\n", Pairs{{"K", "1"}, {"k", "2"}}},
    };
    for (const auto& c : cases) {
        Properties p;
        parseText(p, c.text);
        EXPECT_EQ(c.expected, entries(p)) << c.what;
    }
}

TEST(PropertiesTest, OverlongLinesArriveInPieces) {
    // A line longer than 1023 characters is read as several lines; no byte is
    // written past the line buffer.
    std::string key(1500, 'k');
    Properties p;
    parseText(p, key + "=v\nz=1\n");
    Pairs got = entries(p);
    ASSERT_EQ(3u, got.size());
    // The first piece holds no '=', so it becomes a key with an empty value.
    EXPECT_EQ(std::string(1023, 'k'), got[0].first);
    EXPECT_EQ("", got[0].second);
    // 1500 - 1023 = 477 letters are left for the second piece, which also holds the '=' and so
    // receives the value.
    EXPECT_EQ(std::string(477, 'k'), got[1].first) << "the rest of the line up to '='";
    EXPECT_EQ("v", got[1].second);
    EXPECT_EQ((std::pair<std::string, std::string>{"z", "1"}), got[2]);
}

TEST(PropertiesTest, MergeOrReplaceOnLoad) {
    Properties p;
    parseText(p, "a=1\nb=2\n");
    // With false the table is kept: b changes in place and c is added at the end.
    parseText(p, "b=3\nc=4\n", false);
    EXPECT_EQ((Pairs{{"a", "1"}, {"b", "3"}, {"c", "4"}}), entries(p));
    parseText(p, "d=5\n", true);
    EXPECT_EQ((Pairs{{"d", "5"}}), entries(p));
}

TEST(PropertiesTest, CapacityLimitsNewKeysOnly) {
    Properties p(2);
    EXPECT_TRUE(p.putProperty("a", "1"));
    EXPECT_TRUE(p.putProperty("b", "2"));
    EXPECT_FALSE(p.putProperty("c", "3"));
    // A full table still takes a new value for a key it already holds.
    EXPECT_TRUE(p.putProperty("a", "9"));
    EXPECT_EQ((Pairs{{"a", "9"}, {"b", "2"}}), entries(p));
    // Unlike putProperty(), which returns false, load() gives no sign that the key did not fit.
    parseText(p, "x=1\n", false);
    EXPECT_EQ(2, p.getCount()) << "a parsed key beyond the capacity is dropped";

    p.setCapacity(2);
    EXPECT_EQ(0, p.getCount()) << "setCapacity empties the table even when unchanged";
    // A capacity of 0 is accepted and refuses every key, and the table can be enlarged again
    // afterwards.
    p.setCapacity(0);
    EXPECT_FALSE(p.putProperty("a", "1"));
    p.setCapacity(3);
    EXPECT_TRUE(p.putProperty("a", "1"));
    EXPECT_EQ(3, p.getCapacity());
}

TEST(PropertiesTest, LookupsAndUpdates) {
    Properties p;
    p.putProperty("TCPIP.Port", "10050");
    EXPECT_STREQ("10050", p.getProperty(String("TCPIP.Port")).c_str());
    EXPECT_STREQ("dflt", p.getProperty("missing", "dflt").c_str());
    EXPECT_STREQ("dflt", p.getProperty(String("missing"), String("dflt")).c_str());
    // Without a default a missing key throws, and the message is the key itself.
    EXPECT_THROW(p.getProperty(String("missing")), PropNotFoundExc);
    try {
        p.getProperty(String("Attn.Voltage"));
        FAIL() << "expected PropNotFoundExc";
    } catch (const PropNotFoundExc& e) {
        EXPECT_STREQ("Attn.Voltage", e.getMessage());
    }
    String out;
    p.getProperty(out, "TCPIP.Port", "0");
    EXPECT_STREQ("10050", out.c_str());
    EXPECT_STREQ("pre:10050", p.getPropertyWithPrefix("pre:", "TCPIP.Port", "x").c_str());

    // The last argument says whether a missing key may be created: false throws, true adds it. For
    // a key that exists, as two lines below, false is enough.
    EXPECT_THROW(p.setProperty("nokey", "1", false), PropNotFoundExc);
    p.setProperty("nokey", "1", true);
    p.setProperty("TCPIP.Port", "1", false);
    EXPECT_EQ((Pairs{{"TCPIP.Port", "1"}, {"nokey", "1"}}), entries(p));
    EXPECT_EQ(nullptr, p.getEntry(-1));
    // The table has two entries here, so 2 is the first index past the end.
    EXPECT_EQ(nullptr, p.getEntry(2));
    EXPECT_EQ(nullptr, p.findEntry(nullptr));
    // A null key is refused, while a null value is stored as an empty text. The casts pick the
    // const char* overload.
    EXPECT_FALSE(p.putProperty(static_cast<const char*>(nullptr), "v"));
    EXPECT_TRUE(p.putProperty("nullvalue", static_cast<const char*>(nullptr)));
    // The default stays unused, because the key exists even though its value is empty.
    EXPECT_STREQ("", p.getProperty("nullvalue", "x").c_str());
}

// Blanks at the ends go first and the comment is cut afterwards, so a blank in front of '#'
// survives: "v # c" becomes "v ".
TEST(PropertiesTest, Trim) {
    Properties p;
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b \t", "a b"}, {"\t\t", ""}, {"# c", ""}, {"v # c", "v "}, {"", ""}, {"x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.out, p.trim(c.in).c_str()) << "'" << c.in << "'";
    }
    EXPECT_STREQ("", p.trim(nullptr).c_str());
}

TEST(PropertiesTest, StoreWritesHeaderStampAndEntries) {
    Properties p;
    p.putProperty("StdCfg.PulseSyncDelay", "0");
    p.putProperty("Attn.Voltage", "12");
    std::string path = tempPath("store.prop");
    p.store(path.c_str(), "cfg");
    std::string text = readFile(path);
    std::istringstream in(text);
    std::string header, stamp, l1, l2, extra;
    std::getline(in, header);
    std::getline(in, stamp);
    std::getline(in, l1);
    std::getline(in, l2);
    EXPECT_EQ("#cfg", header);
    ASSERT_EQ(25u, stamp.size()) << stamp;  // '#' and 24 characters of the asctime text
    EXPECT_EQ('#', stamp[0]);
    // In an asctime text such as "Sun Sep 16 01:03:52 1973" the colons stand at 13 and 16; the
    // leading '#' moves them to 14 and 17.
    EXPECT_EQ(':', stamp[14]);
    EXPECT_EQ(':', stamp[17]);
    EXPECT_EQ("StdCfg.PulseSyncDelay=0", l1);
    EXPECT_EQ("Attn.Voltage=12", l2);
    EXPECT_FALSE(std::getline(in, extra));

    Properties back;
    // This entry has to vanish, since the load below clears the table first.
    back.putProperty("stale", "1");
    back.load(path.c_str(), true);
    // Header and stamp start with '#', so they read back as comments and add no entries.
    EXPECT_EQ(entries(p), entries(back));
    EXPECT_STREQ(path.c_str(), back.getFileName().c_str());
    std::remove(path.c_str());
}

TEST(PropertiesTest, StoreUsesTheFileNameAndHeaderOfTheTable) {
    Properties p;
    std::string path = tempPath("named.prop");
    p.setFileName(path.c_str());
    p.setHeader("");
    p.putProperty("k", "v");
    // Without arguments, the path and the header come from the table.
    p.store();
    std::string text = readFile(path);
    // rfind() with position 0 can match only at the start, so this tests how the text begins.
    EXPECT_EQ(0u, text.rfind("#\n", 0)) << "an empty header still gives a comment line";
    Properties back;
    back.setFileName(path.c_str());
    back.load();
    EXPECT_EQ((Pairs{{"k", "v"}}), entries(back));
    std::remove(path.c_str());
}

TEST(PropertiesTest, FileErrors) {
    Properties p;
    p.putProperty("keep", "1");
    try {
        p.load("", true);
        FAIL();
    } catch (const InvalidFilenameIOExc& e) {
        EXPECT_STREQ("Empty filename", e.getMessage());
    }
    EXPECT_THROW(p.load(static_cast<const char*>(nullptr), true), InvalidFilenameIOExc);
    EXPECT_THROW(p.store(static_cast<const char*>(nullptr), "h"), InvalidFilenameIOExc);
    std::string missing = tempPath("does/not/exist.prop");
    try {
        // Clearing is requested here, yet "keep" must survive: the table may be emptied only once
        // the file has been opened.
        p.load(missing.c_str(), true);
        FAIL();
    } catch (const IOExc& e) {
        EXPECT_EQ(missing, e.getMessage());
    }
    EXPECT_STREQ(missing.c_str(), p.getFileName().c_str()) << "the tried name is kept";
    EXPECT_EQ((Pairs{{"keep", "1"}}), entries(p)) << "a failed load keeps the table";
    // The directory does not exist, so the file cannot be created either.
    EXPECT_THROW(p.store(missing.c_str(), "h"), IOExc);
}

TEST(PropertiesTest, LinesThatWouldNotReadBackAreRefused) {
    // An entry longer than a line, or one holding a line end, would come back
    // as different entries: the store is refused before the file is touched.
    std::string path = tempPath("refused.prop");
    {
        // The block closes the file, so its content is on disk before store() is tried.
        std::ofstream old(path);
        old << "old=1\n";
    }
    struct Case {
        const char* what;
        std::string key;
        // Written as it stands, key k with the value "a\nb=c" would read back as k=a and b=c.
        std::string value;
    } cases[] = {
        {"too long", "k", std::string(1100, 'v')},
        {"newline in value", "k", "a\nb=c"},
        {"CR in key", "k\r", "v"},
    };
    for (const auto& c : cases) {
        Properties p;
        p.putProperty(c.key.c_str(), c.value.c_str());
        EXPECT_THROW(p.store(path.c_str(), "h"), IOExc) << c.what;
        // Opening the file for writing would already have emptied it, so the old text shows that
        // the entry is checked first.
        EXPECT_EQ("old=1\n", readFile(path)) << c.what;
    }
    // The longest line that fits (1023 characters) is written and read back.
    Properties p;
    // "k" and '=' take 2 of the 1023 characters, which leaves 1021 for the value.
    std::string value(1023 - 2, 'v');
    p.putProperty("k", value.c_str());
    p.store(path.c_str(), "h");
    Properties back;
    back.load(path.c_str(), true);
    EXPECT_EQ(entries(p), entries(back));
    std::remove(path.c_str());
}

}  // namespace
