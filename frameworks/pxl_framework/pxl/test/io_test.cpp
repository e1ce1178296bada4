/*
 * Exercises path handling, file reading and writing, and directory listing in a temporary folder.
 * Paths are settings shared by the whole File class, so the fixture sets the data path before each
 * test and tests then add read paths or a write path. AssetFile is tested as a reader that holds
 * its content in memory with a cursor of its own, whose return values differ in places from those
 * of the C library. Other tests cover files opened directly, and failures reported by exception,
 * error code or log line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pxl/pxl_io.h"
#include "pxl/testing/file_layer.h"

using PXL::AssetFile;
using PXL::File;
using pxltest::CleanPaths;
using pxltest::RecordingOS;
using pxltest::TempFolder;

namespace {

// A data folder with read paths, as the scene settings would add them.
class PxlFiles : public testing::Test {
protected:
    // Files are created relative to the temporary folder, but names are looked up below its "data"
    // subfolder, which is why the tests write "data/x" and open "x".
    void SetUp() override { File::SetDataPath(data.path() + "/data"); }

    CleanPaths paths;
    TempFolder data;
    RecordingOS log;
};

std::string contentOf(AssetFile& f)
{
    // ReadAll appends a 0 to the content, so even an empty file gives one character for pop_back
    // to remove.
    std::string text = f.ReadAll();
    text.pop_back();  // the terminating 0
    return text;
}

}  // namespace

TEST_F(PxlFiles, PathsGetOneTrailingSlash)
{
    struct Case {
        const char* given;
        const char* stored;
    };
    // An empty path stays empty, since a slash would turn it into the root. A backslash does not
    // count as a trailing slash, so "data\" still gets one.
    const Case cases[] = {{"data/", "data/"}, {"data", "data/"}, {"", ""}, {"data\\", "data\\/"}};
    for (const Case& c : cases) {
        File::SetDataPath(c.given);
        EXPECT_EQ(File::GetDataPath(), c.stored) << c.given;
        File::SetWritePath(c.given);
        EXPECT_STREQ(File::GetWritePathC(), c.stored) << c.given;
    }
    File::SetDataPath("data");
    ASSERT_TRUE(File::AddReadPath("a"));
    // The read path is stored already joined to the data path, so the data path has to be set
    // first.
    EXPECT_EQ(File::GetReadPath(0), "data/a/");
}

TEST_F(PxlFiles, ReadPathsAreSearchedFromTheLastAdded)
{
    data.write("data/a/x", "from a");
    data.write("data/b/x", "from b");
    data.write("data/a/only_a", "only in a");
    data.write("data/y", "from data");
    ASSERT_TRUE(File::AddReadPath("a"));
    ASSERT_TRUE(File::AddReadPath("b"));

    struct Case {
        const char* name;
        const char* content;
        const char* folder;
    };
    // "x" exists in both folders and b, added last, wins. "only_a" shows that the search goes on
    // to earlier paths, and "y" that the data folder itself is searched too.
    const Case cases[] = {{"x", "from b", "/data/b/"}, {"only_a", "only in a", "/data/a/"}, {"y", "from data", "/data/"}};
    for (const Case& c : cases) {
        AssetFile f(c.name);
        ASSERT_TRUE(f.Opened()) << c.name;
        EXPECT_EQ(contentOf(f), c.content) << c.name;
        EXPECT_EQ(f.GetFullPath(), data.path() + c.folder + c.name);
        EXPECT_TRUE(File::Exists(c.name)) << c.name;
    }

    AssetFile missing("absent");
    EXPECT_FALSE(missing.Opened());
    EXPECT_EQ(missing.GetLastError(), File::NOT_FOUND);
    EXPECT_FALSE(File::Exists("absent"));
}

TEST_F(PxlFiles, ReadPathsOutsideTheDataPathAreRefused)
{
    // Any ".." component is refused, even in "a/..", which would lead no higher than the data
    // folder. The last entry needs its explicit length, or the string would end at the embedded 0
    // and become plain "a".
    const std::string refused[] = {"/etc", "\\abs", "..", "../up", "a/../../b", "a\\..\\b", "a/..", std::string("a\0b", 3)};
    for (const std::string& path : refused) {
        log.lines.clear();
        EXPECT_FALSE(File::AddReadPath(path)) << path;
        // Each refusal logs exactly one line, which is why the log is emptied at the start of each
        // round.
        EXPECT_EQ(log.lines.size(), 1u) << path;
    }
    EXPECT_EQ(File::GetReadPathCount(), 0);
    // Two dots matter only as a whole component, so names that merely begin with, end with or
    // contain them are accepted.
    for (const char* path : {"a..b", "..a/b", "media/20", "x.."}) EXPECT_TRUE(File::AddReadPath(path)) << path;
    EXPECT_EQ(File::GetReadPathCount(), 4);
}

TEST_F(PxlFiles, ABadReadPathIndexFallsBackToTheFirst)
{
    ASSERT_TRUE(File::AddReadPath("a"));
    ASSERT_TRUE(File::AddReadPath("b"));
    EXPECT_EQ(File::GetReadPath(5), File::GetDataPath() + "a/");
    EXPECT_TRUE(log.logged("Error: Not existing path (max: 2 req:5)"));
}

TEST_F(PxlFiles, MemoryModeSeekTellEof)
{
    data.write("data/ten", "0123456789");
    AssetFile f("ten");
    ASSERT_TRUE(f.Opened());
    EXPECT_EQ(f.GetFilePointer(), nullptr) << "the FILE is closed once in memory";
    EXPECT_EQ(f.GetLength(), 10);

    struct Step {
        const char* name;
        long offset;
        int whence;
        int result;
        int tell;
        bool eof;
    };
    // Each step starts from the cursor the one before it left. Failed seeks differ in their
    // effect: reaching the end by SEEK_END returns -1 but moves to 10, going too far by SEEK_SET
    // rewinds to 0, and a bad SEEK_CUR or unknown whence leaves the cursor at 8. Eof is already
    // true at 9, the last byte, and false at 8.
    const Step steps[] = {
        {"to the end", 0, SEEK_END, -1, 10, true},
        {"last byte", -1, SEEK_END, 0, 9, true},
        {"past the end from the start", 10, SEEK_SET, -1, 0, false},
        {"forward", 3, SEEK_SET, 0, 3, false},
        {"relative", 2, SEEK_CUR, 0, 5, false},
        {"one before the last", 8, SEEK_SET, 0, 8, false},
        {"before the start", -9, SEEK_CUR, -1, 8, false},
        {"unknown whence", 0, 7, -1, 8, false},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(f.Seek(s.offset, s.whence), s.result) << s.name;
        EXPECT_EQ(f.Tell(), s.tell) << s.name;
        EXPECT_EQ(f.Eof(), s.eof) << s.name;
    }
    f.Seek(-1, SEEK_END);
    char c = 0;
    EXPECT_EQ(f.Read(&c, 1, 1), 1u) << "Eof is already true on the last byte";
    EXPECT_EQ(c, '9');
    EXPECT_EQ(f.Read(&c, 1, 1), 0u);
}

TEST_F(PxlFiles, MemoryModeShortReadCountsBytes)
{
    data.write("data/ten", "0123456789");
    AssetFile f("ten");
    ASSERT_EQ(f.Seek(4, SEEK_SET), 0);
    // The zero fill terminates the six digits copied below, so they can be compared as a string.
    char buffer[16] = {};
    // Twelve bytes are asked for and 10 - 4 = 6 are left. A short read returns that byte count,
    // while a full read such as the one of 4 x 2 below returns the number of elements.
    EXPECT_EQ(f.Read(buffer, 4, 3), 6u) << "6 bytes remain: copied and counted as bytes";
    EXPECT_STREQ(buffer, "456789");
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.Read(buffer, 4, 1), 0u);

    f.Seek(0, SEEK_SET);
    EXPECT_EQ(f.Read(buffer, 4, 2), 2u) << "whole elements";
    EXPECT_EQ(f.Tell(), 8);
    // A zero element size or count reads nothing and leaves the cursor at 8.
    EXPECT_EQ(f.Read(buffer, 0, 2), 0u);
    EXPECT_EQ(f.Read(buffer, 2, 0), 0u);
    EXPECT_EQ(f.Tell(), 8);

    const std::string all = f.ReadAll();
    EXPECT_EQ(all, std::string("0123456789\0", 11));
    EXPECT_EQ(f.Tell(), 0) << "ReadAll leaves the cursor at the start";
}

TEST_F(PxlFiles, MemoryModeGetsReadsLines)
{
    data.write("data/lines", "ab\ncd");
    // The length is given explicitly as 4 bytes: x, y, 0xFF and z. The z lies behind the 0xFF and
    // is never returned.
    data.write("data/stop", std::string("xy\xffz", 4));
    data.write("data/long", "abcdef\n");
    char line[16];

    AssetFile lines("lines");
    EXPECT_STREQ(lines.Gets(line, sizeof line), "ab\n");
    EXPECT_STREQ(lines.Gets(line, sizeof line), "cd");
    EXPECT_EQ(lines.Gets(line, sizeof line), nullptr);

    AssetFile stop("stop");
    EXPECT_STREQ(stop.Gets(line, sizeof line), "xy") << "0xFF ends the content";
    EXPECT_EQ(stop.Gets(line, sizeof line), nullptr);

    AssetFile cut("long");
    // A size of 4 leaves room for three characters and the terminating 0, so the line arrives in
    // pieces and its newline comes alone in the third.
    EXPECT_STREQ(cut.Gets(line, 4), "abc");
    EXPECT_STREQ(cut.Gets(line, 4), "def");
    EXPECT_STREQ(cut.Gets(line, 4), "\n");
    EXPECT_EQ(cut.Gets(line, -1), nullptr);
}

TEST_F(PxlFiles, WritingCreatesTheMissingFolders)
{
    const std::string name = data.path() + "/out/sub/f.bin";
    {
        File out(name, File::OPEN_WRITE, File::PATH_READ_PATHS, false);
        ASSERT_TRUE(out.Opened());
        // One line for "out" and one for "sub", so two folders are made on the way to the file.
        EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Directory created."), 2);
        // The result counts written elements and not characters: the two-character string gives 1
        // and the empty one 0.
        EXPECT_EQ(out.WriteString("n="), 1u);
        EXPECT_EQ(out.WriteString(""), 0u);
        EXPECT_GT(out.Printf("%d", 42), 0);
    }
    // The block above has closed the file by now, so its content is complete before it is read
    // back.
    File::SetWritePath(data.path() + "/written");
    {
        File append("log.txt", File::OPEN_APPEND, File::PATH_WRITE, false);
        EXPECT_EQ(append.GetFullPath(), data.path() + "/written/log.txt");
        append.WriteString("one");
    }
    // Moving the data path to the temporary folder itself lets the relative name find the file
    // that was written by its full path.
    File::SetDataPath(data.path());
    File in("out/sub/f.bin", File::OPEN_READ, File::PATH_DATA, false);
    EXPECT_FALSE(in.Opened()) << "a read file opens on Open";
    in.Open(false);
    // "n=" from WriteString and "42" from Printf make four characters.
    EXPECT_EQ(in.GetLength(), 4);
    EXPECT_EQ(in.GetExtension(), "bin");
    EXPECT_STREQ(in.GetBuffer(), "n=42");
    EXPECT_EQ(in.Delete(), 0);
    EXPECT_FALSE(File::Exists("out/sub/f.bin"));
}

TEST_F(PxlFiles, OpeningAMissingFileThrowsUnlessAskedNotTo)
{
    File f("nothing", File::OPEN_READ, File::PATH_DATA, false);
    // The constructor records the missing file without throwing. Only Open(false) throws, while
    // Open(true) leaves the error code as the sole report.
    EXPECT_EQ(f.GetLastError(), File::NOT_FOUND);
    try {
        f.Open(false);
        FAIL() << "no exception";
    } catch (const PXL::FileNotExistsException& e) {
        EXPECT_EQ(std::string(e.what()), "The file does not exist=" + data.path() + "/data/nothing");
    }
    f.Open(true);
    EXPECT_EQ(f.GetLastError(), File::NOT_FOUND);
    EXPECT_THROW(PXL::OpenFile("", "rb"), PXL::FileNotExistsException);
    // Seen as a C string, this name would end at the embedded 0 and mean the temporary folder. The
    // expected answer is null, not an exception as for the empty name.
    EXPECT_EQ(PXL::OpenFile(data.path() + std::string("\0/x", 3), "rb"), nullptr);
}

TEST_F(PxlFiles, ListDirectoryByKind)
{
    data.write("list/a.txt", "");
    data.write("list/b.txt", "");
    data.write("list/c.png", "");
    data.write("list/sub/d.txt", "");
    const std::string folder = data.path() + "/list/";
    struct Case {
        const char* name;
        int flags;
        const char* pattern;
        std::vector<std::string> entries;
    };
    // "." and ".." count as folders. The file inside "sub" is in none of the lists, because the
    // listing does not descend.
    const Case cases[] = {
        {"text files", PXL::LIST_FILES, "*.txt", {"a.txt", "b.txt"}},
        {"folders", PXL::LIST_FOLDERS, "*", {".", "..", "sub"}},
        {"everything", PXL::LIST_FILES | PXL::LIST_FOLDERS, "*", {".", "..", "a.txt", "b.txt", "c.png", "sub"}},
        {"no match", PXL::LIST_FILES, "*.hdr", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        EXPECT_TRUE(PXL::ListDirectory(out, c.flags, folder.c_str(), c.pattern)) << c.name;
        // Directory entries arrive in no guaranteed order, so they are sorted before the
        // comparison.
        std::sort(out.begin(), out.end());
        EXPECT_EQ(out, c.entries) << c.name;
    }
    std::vector<std::string> none;
    // A missing folder is not reported as a failure: the call returns true with an empty list, so
    // callers cannot tell it from an empty folder.
    EXPECT_TRUE(PXL::ListDirectory(none, PXL::LIST_FILES, (data.path() + "/absent/").c_str(), "*"));
    EXPECT_TRUE(none.empty());
}
