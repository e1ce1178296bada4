/*
 * Checks the text rules for item paths without touching the file system: which paths stay below
 * the target, what counts as a checksum, how temporary files are named, and how long texts are cut
 * for messages.
 */
#include <gtest/gtest.h>

#include "item_path.h"

namespace {

using syncdir::detail::isConfinedRelativePath;
using syncdir::detail::isMd5Text;

TEST(ItemPath, OnlyPathsThatStayBelowTheTarget)
{
    // A component counts as a step upwards only when it is exactly "..", so "..data/x" passes. The
    // last path is built with its length of 3, as the zero byte would otherwise end it at "a",
    // which is acceptable.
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
    // Has the right length of 32, but the slash comes just before "0" in ASCII, so a range check
    // that is off by one would let it through.
    EXPECT_FALSE(isMd5Text("d41d8cd98f00b204e9800998ecf8427/"));
    EXPECT_FALSE(isMd5Text("../../../../../../../../../../etc"));
}

TEST(ItemPath, AppendSegmentsSplitsAtSlashes)
{
    EXPECT_EQ(syncdir::detail::appendSegments("/t", "a/b c/d.bin").string(), "/t/a/b c/d.bin");
}

TEST(ItemPath, TemporaryNamesHaveAFormOfTheirOwn)
{
    const std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";
    const std::string temporary = syncdir::detail::temporaryNameFor(md5);
    EXPECT_EQ(temporary, ".syncdir-" + md5 + ".part");
    // One matching component anywhere in the path is enough, in either case of letters, but it
    // must match as a whole. The checksum part needs 32 hex digits: substr(1) leaves 31, and
    // adding "g" restores the length with a character that is no digit.
    const struct {
        std::string path;
        bool holds;
    } cases[] = {
        {temporary, true},
        {"a/b/" + temporary, true},
        {temporary + "/b", true},
        {".SYNCDIR-D41D8CD98F00B204E9800998ECF8427E.PART", true},
        {"a." + md5, false},
        {temporary + "x", false},
        {"x" + temporary, false},
        {".syncdir-" + md5.substr(1) + ".part", false},
        {".syncdir-" + md5.substr(1) + "g.part", false},
        {".syncdir-" + md5 + ".partx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(syncdir::detail::holdsTemporaryName(c.path), c.holds) << c.path;
}

TEST(ItemPath, AbbreviatedKeepsTheStartAndMarksTheCut)
{
    EXPECT_EQ(syncdir::detail::abbreviated("abcdef", 6), "abcdef");
    EXPECT_EQ(syncdir::detail::abbreviated("abcdefg", 6), "abc...");
    // The text has 6 bytes, so it must be cut. The limit of 5 includes the three dots and leaves 2
    // bytes, which would be "a" and half of the next character, so only "a" is kept.
    EXPECT_EQ(syncdir::detail::abbreviated("a\xc3\xa9\xc3\xa9z", 5), "a...");  // never half a character
}

}  // namespace
