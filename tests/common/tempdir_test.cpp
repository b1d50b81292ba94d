/*
 * Checks TempDir's round trip of bytes, its cleanup, and its answer for a missing file.
 */
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

TEST(TempDir, WritesReadsAndRemovesEverything) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        // The explicit length 3 keeps the zero byte; without it the string would be just "x".
        const auto file = dir.write("a/b/c.bin", std::string("x\0y", 3));
        EXPECT_EQ(TempDir::read(file), std::string("x\0y", 3));
        EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDir, ReadOfMissingFileIsEmpty) {
    TempDir dir;
    EXPECT_EQ(TempDir::read(dir / "none"), "");
}
