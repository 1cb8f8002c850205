// Device properties: typed getters and setters over the property table.
#include <gtest/gtest.h>

#include "device/KVTProperties.h"
#include "platform/Exc.h"

namespace {

// A default applies when the key is missing, not when its text cannot be parsed: "word" holds
// "abc" and reads as 0, although the call passes 9.
TEST(KVTPropertiesTest, GettersDecodeStoredTextsOrFallBack) {
    KVTProperties p;
    p.putProperty("n", "12abc");
    p.putProperty("flag", "True");
    p.putProperty("on", "true");
    p.putProperty("d", "2.5x");
    p.putProperty("word", "abc");

    // Parsing stops at the first character that doesn't fit, so "12abc" gives 12. A default passed
    // as text goes through the same kind of conversion: "7" becomes 7.
    EXPECT_EQ(12, p.getInt(String("n"), 0));
    EXPECT_EQ(12, p.getInt(String("n"), String("7")));
    EXPECT_EQ(7, p.getInt(String("missing"), String("7")));
    EXPECT_EQ(-4, p.getInt(String("missing"), -4));
    EXPECT_EQ(0, p.getInt(String("word"), 9));

    // The stored "True" overrides the default true and still reads as false, because the
    // comparison is case-sensitive.
    EXPECT_FALSE(p.getBool(String("flag"), true));
    EXPECT_TRUE(p.getBool(String("on"), false));
    EXPECT_TRUE(p.getBool(String("missing"), true));
    EXPECT_TRUE(p.getBool(String("missing"), String("true")));
    EXPECT_FALSE(p.getBool(String("missing"), String("TRUE")));

    EXPECT_DOUBLE_EQ(2.5, p.getDouble(String("d"), 0.0));
    EXPECT_DOUBLE_EQ(0.25, p.getDouble(String("missing"), String("0.25")));
    EXPECT_DOUBLE_EQ(-1.5, p.getDouble(String("missing"), -1.5));
    EXPECT_DOUBLE_EQ(0.0, p.getDouble(String("word"), 3.0));
}

TEST(KVTPropertiesTest, SettersFormatAndHonourCreate) {
    KVTProperties p;
    p.setInt(String("i"), -5, true);
    p.setBool(String("b"), true, true);
    p.setDouble(String("d"), 1.5, true);
    EXPECT_STREQ("-5", p.getProperty("i", "").c_str());
    EXPECT_STREQ("true", p.getProperty("b", "").c_str());
    // Doubles are stored with six decimals, so 1.5 becomes "1.500000" and finer digits would be
    // lost in the text.
    EXPECT_STREQ("1.500000", p.getProperty("d", "").c_str());
    p.setBool(String("b"), false, false);  // existing key, no create needed
    EXPECT_STREQ("false", p.getProperty("b", "").c_str());
    // Without the create flag a missing key throws, and the lookup that follows shows that no
    // half-made entry stays behind.
    EXPECT_THROW(p.setInt(String("absent"), 1, false), PropNotFoundExc);
    EXPECT_EQ(nullptr, p.findEntry("absent"));
}

TEST(KVTPropertiesTest, DebugDefaults) {
    KVTProperties with(true);
    // The entries are read by index, so their order in the table is fixed here too.
    ASSERT_EQ(2, with.getCount());
    EXPECT_STREQ("Dbg.File", with.getEntry(0)->key->c_str());
    EXPECT_STREQ("stdout", with.getEntry(0)->value->c_str());
    EXPECT_STREQ("Dbg.Level", with.getEntry(1)->key->c_str());
    EXPECT_STREQ("1", with.getEntry(1)->value->c_str());
    EXPECT_EQ(256, with.getCapacity());
    KVTProperties without(false);
    EXPECT_EQ(0, without.getCount());
}

}  // namespace
