// Temporary folders of tests: each is new and empty, holds what is written to
// it, and goes with everything in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TempDir.h"

TEST(TempDir, FoldersAreNewAndGoWithTheirContents) {
    std::string kept;
    {
        kvt2test::TempDir a, b;
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::filesystem::is_directory(a.path()));
        EXPECT_TRUE(std::filesystem::is_empty(a.path()));
        const std::string file = a.write("x.properties", "Attn.Voltage=12\n");
        EXPECT_EQ(file, a.file("x.properties"));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "Attn.Voltage=12\n");
        std::filesystem::create_directory(a.file("sub"));
        a.write("sub/y", "y");
        kept = a.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
