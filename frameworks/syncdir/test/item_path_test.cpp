#include <gtest/gtest.h>

#include "item_path.h"
#include "transfer_helpers.h"

namespace {

using syncdir::detail::isConfinedRelativePath;
using syncdir::detail::isMd5Text;

TEST(ItemPath, OnlyPathsThatStayBelowTheTarget)
{
    const struct {
        std::string path;
        bool ok;
    } cases[] = {
        {"a.bin", true},
        {"data/x y/#1.bin", true},
        {"..data/x", true},
        {"", false},
        {"/etc/passwd", false},
        {"../x", false},
        {"a/../../x", false},
        {"a/..", false},
        {"a//b", false},
        {"a/", false},
        {"./a", false},
        {"a/./b", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isConfinedRelativePath(c.path), c.ok) << c.path;
}

TEST(ItemPath, Md5TextIs32HexDigits)
{
    EXPECT_TRUE(isMd5Text("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(isMd5Text("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_FALSE(isMd5Text(""));
    EXPECT_FALSE(isMd5Text("d41d8cd98f00b204e9800998ecf8427"));
    EXPECT_FALSE(isMd5Text("d41d8cd98f00b204e9800998ecf8427/"));
    EXPECT_FALSE(isMd5Text("../../../../../../../../../../etc"));
}

TEST(ItemPath, AppendSegmentsSplitsAtSlashes)
{
    EXPECT_EQ(syncdir::detail::appendSegments("/t", "a/b c/d.bin").string(), "/t/a/b c/d.bin");
}

TEST(ItemPath, TemporaryNamesFitWheneverTheNameFits)
{
    const std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string e = "\xc3\xa9";  // two bytes in UTF-8
    std::string accented;
    while (accented.size() < 250) accented += e;
    const struct {
        const char* name;
        std::string file;
        std::string temporary;
    } cases[] = {
        {"short", "a.bin", "a.bin." + md5},
        {"222 bytes: the suffix still fits", std::string(222, 'a'), std::string(222, 'a') + "." + md5},
        {"223 bytes", std::string(223, 'a'), std::string(222, 'a') + "." + md5},
        {"255 bytes", std::string(255, 'a'), std::string(222, 'a') + "." + md5},
        {"a cut between the bytes of a character", "x" + accented, "x" + accented.substr(0, 220) + "." + md5},
    };
    for (const auto& c : cases) {
        const std::string temporary = syncdir::detail::temporaryNameOf(c.file, md5, 255);
        EXPECT_EQ(temporary, c.temporary) << c.name;
        EXPECT_LE(temporary.size(), 255u) << c.name;
    }
}

TEST(ItemPath, AbbreviatedKeepsTheStartAndMarksTheCut)
{
    EXPECT_EQ(syncdir::detail::abbreviated("abcdef", 6), "abcdef");
    EXPECT_EQ(syncdir::detail::abbreviated("abcdefg", 6), "abc...");
    EXPECT_EQ(syncdir::detail::abbreviated("a\xc3\xa9\xc3\xa9z", 5), "a...");  // never half a character
}

}  // namespace
