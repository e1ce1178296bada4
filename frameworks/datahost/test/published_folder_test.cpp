/*
 * Lists folders of small files through PublishedFolder and compares each manifest with the
 * expected paths and MD5 digests. A test writes files into a temporary folder and asks for the
 * manifest; where it then changes the disk and asks again, the same object must notice the change.
 * The checksum test instead passes state between successive objects through a file on disk, which
 * it edits to show which digests are reused and which are computed anew.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datahost/published_folder.h"
#include "lx/json.h"
#include "lx/result.h"
#include "lx/testing/log_capture.h"
#include "syncdir_manifest/manifest_writer.h"
#include "test_support.h"

namespace fs = std::filesystem;
using datahost::PublishedFolder;
using datahost::testing::TempDir;
using datahost::testing::writeFile;

namespace {

// path → md5 of the manifest's files, in their order.
std::vector<std::pair<std::string, std::string>> listed(PublishedFolder& folder)
{
    // Each call asks the folder for its manifest text again, so a second call after a change on
    // disk sees what the folder lists then. A parse failure is recorded without ending the test.
    lx::JsonValue manifest;
    lx::Result result;
    EXPECT_TRUE(manifest.fromString(folder.manifestText(), result));
    std::vector<std::pair<std::string, std::string>> files;
    const lx::JsonValue& required = manifest["files"]["required"];
    for (std::size_t i = 0; i < required.size(); ++i) files.emplace_back(required[i]["path"].str(), required[i]["md5"].str());
    return files;
}

std::string md5(const std::string& text)
{
    std::istringstream in(text);
    return syncdir::md5Hex(in);
}

}  // namespace

TEST(PublishedFolder, NamesThatAreNotUtf8AreLeftOutWithALogLine)
{
    TempDir dir;
    writeFile(dir.path() / "good.txt", "g");
    writeFile(dir.path() / "caf\xc3\xa9.txt", "c");
    writeFile(dir.path() / "bad\xff.txt", "b");
    // 0xc3 opens a two-byte sequence but 0x28 is '(', not a continuation byte. The bad name is the
    // folder's, so the file in it is left out too; the log escapes the 0xc3 and prints the bracket
    // as it is.
    writeFile(dir.path() / "sub\xc3\x28" / "x.txt", "x");
    fs::create_symlink(dir.path() / "good.txt", dir.path() / "link.txt");
    PublishedFolder folder(dir.str());
    lx::testing::LogCapture log;
    const std::vector<std::pair<std::string, std::string>> expected = {{"caf\xc3\xa9.txt", md5("c")},
                                                                       {"good.txt", md5("g")}};
    EXPECT_EQ(listed(folder), expected);
    // The second listing must be equal and add no log lines: the capture below still holds one
    // entry for each path left out.
    EXPECT_EQ(listed(folder), expected);
    const std::string prefix = "Data host: left out of the manifest, the name is not UTF-8: ";
    EXPECT_EQ(log.messages(), (std::vector<lx::testing::LogCapture::Entry>{{4, prefix + "bad\\xff.txt"},
                                                                          {4, prefix + "sub\\xc3(/x.txt"}}));
    EXPECT_EQ(folder.fileFor("bad\xff.txt"), "");
    EXPECT_EQ(folder.fileFor("link.txt"), "");
    EXPECT_EQ(folder.fileFor("good.txt"), (dir.path() / "good.txt").string());
}

TEST(PublishedFolder, TheManifestFollowsTheFolder)
{
    TempDir dir;
    writeFile(dir.path() / "a.txt", "one");
    PublishedFolder folder(dir.str());
    EXPECT_EQ(folder.fileFor("b.txt"), "");  // builds the first manifest
    EXPECT_EQ(listed(folder), (std::vector<std::pair<std::string, std::string>>{{"a.txt", md5("one")}}));

    // same size, later time stamp
    const auto written = fs::last_write_time(dir.path() / "a.txt");
    // Both texts have three bytes, so the size cannot reveal the change; the time stamp is moved
    // on by two seconds so that it can.
    writeFile(dir.path() / "a.txt", "two");
    fs::last_write_time(dir.path() / "a.txt", written + std::chrono::seconds(2));
    writeFile(dir.path() / "b.txt", "three");
    EXPECT_EQ(listed(folder), (std::vector<std::pair<std::string, std::string>>{{"a.txt", md5("two")},
                                                                                {"b.txt", md5("three")}}));
    EXPECT_EQ(folder.fileFor("b.txt"), (dir.path() / "b.txt").string());

    fs::remove(dir.path() / "a.txt");
    EXPECT_EQ(listed(folder), (std::vector<std::pair<std::string, std::string>>{{"b.txt", md5("three")}}));
    EXPECT_EQ(folder.fileFor("a.txt"), "");
}

TEST(PublishedFolder, ManyNewFilesAreEachListedWithTheirOwnDigest)
{
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < 40; ++i) {
        // Counting from 100 keeps the numbers at three digits, f100.bin to f139.bin, so the order
        // by name is the order of the loop.
        const std::string name = "f" + std::to_string(100 + i) + ".bin";
        // Letters repeat after 26 files, but the sizes differ: i = 0 and i = 26 both give 'a',
        // 1000 and 27000 times. No two files have the same content, so a digest listed for the
        // wrong file shows.
        const std::string content(1000 * (i + 1), static_cast<char>('a' + i % 26));
        writeFile(dir.path() / name, content);
        expected.emplace_back(name, md5(content));
    }
    PublishedFolder folder(dir.str());
    EXPECT_EQ(listed(folder), expected);
}

// A later process takes the checksums of unchanged files from the checksum file: a digest
// planted there for an unchanged file is listed as it is, while changed files and damaged
// lines are hashed again.
TEST(PublishedFolder, ChecksumsOfUnchangedFilesOutliveTheProcess)
{
    TempDir dir, state;
    writeFile(dir.path() / "a.txt", "one");
    writeFile(dir.path() / "tab\tand space.txt", "two");
    writeFile(dir.path() / "c.txt", "three");
    const std::string checksums = (state.path() / "kept" / "checksums.tsv").string();
    {
        PublishedFolder first(dir.str(), checksums);
        EXPECT_EQ(listed(first), (std::vector<std::pair<std::string, std::string>>{
                                     {"a.txt", md5("one")}, {"c.txt", md5("three")}, {"tab\tand space.txt", md5("two")}}));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(checksums).parent_path()), fs::directory_iterator()), 1)
        << "only the checksum file, no temporary left";
    std::ifstream in(checksums);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    // A digest of the right length that belongs to no file here, so seeing it in a listing proves
    // that it was read and not computed.
    const std::string planted(32, 'e');
    std::ofstream out(checksums, std::ios::trunc);
    out << planted << lines[0].substr(32) << '\n';             // a.txt: a digest the file does not have
    out << "zz" << lines[1].substr(2) << '\n';                 // c.txt: not a digest
    // The path is the last field, so cutting at the last tab removes it and leaves the rest of the
    // line.
    out << lines[2].substr(0, lines[2].rfind('\t')) << '\n';  // the tab's file: no path
    out.close();

    PublishedFolder second(dir.str(), checksums);
    EXPECT_EQ(listed(second), (std::vector<std::pair<std::string, std::string>>{
                                  {"a.txt", planted}, {"c.txt", md5("three")}, {"tab\tand space.txt", md5("two")}}));

    // a file rewritten with its size and modification time kept (as a copy that keeps time
    // stamps does) is hashed again: its change time moved
    const auto written = fs::last_write_time(dir.path() / "a.txt");
    writeFile(dir.path() / "a.txt", "ONE");
    fs::last_write_time(dir.path() / "a.txt", written);
    PublishedFolder third(dir.str(), checksums);
    EXPECT_EQ(listed(third).front(), (std::pair<std::string, std::string>{"a.txt", md5("ONE")}));
}

TEST(Utf8, WellFormedTextOnly)
{
    struct Case {
        const char* name;
        std::string text;
        bool utf8;
    };
    // The refused sequences would decode to numbers: c0 af and e0 80 af both give 0x2f, a slash in
    // more bytes than it needs; ed a0 80 gives 0xd800, a surrogate; f4 90 80 80 gives 0x110000,
    // one past the last code point.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII", "src_cl/kernel one.cl", true},
        {"two bytes", "\xc3\xa9", true},
        {"three bytes", "\xe2\x82\xac", true},
        {"four bytes", "\xf0\x9d\x84\x9e", true},
        {"lone continuation byte", "\x80", false},
        {"invalid byte", "a\xff", false},
        {"overlong slash", "\xc0\xaf", false},
        {"overlong three bytes", "\xe0\x80\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"cut short", "\xe2\x82", false},
        {"bad continuation", "\xc3\x28", false},
    };
    for (const Case& c : cases) EXPECT_EQ(datahost::isUtf8(c.text), c.utf8) << c.name;
}
