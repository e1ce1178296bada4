#include "syncdir_manifest/manifest_writer.h"
#include "syncdir_manifest/range_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "syncdir_gzip/gzip.h"

namespace fs = std::filesystem;

namespace {

class ManifestWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("syncdir_manifest_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "b dir");
        write("abc.txt", "abc");
        write("b dir/empty", "");
        write("b dir/long.bin", std::string(40000, 'q'));
        write("Z.txt", "upper");
        fs::create_symlink(root / "abc.txt", root / "link.txt");
        fs::create_directory_symlink(root / "b dir", root / "linked dir");
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& rel, const std::string& content)
    {
        std::ofstream(root / rel, std::ios::binary) << content;
    }
    fs::path root;
};

TEST_F(ManifestWriterTest, ScanListsRegularFilesInBytewiseOrderWithChecksums)
{
    syncdir::ManifestOptions options;
    options.compress = [](const std::string&, std::int64_t size) { return size > 1000; };
    options.properties = [](const std::string& path) { return path == "Z.txt" ? "windows" : ""; };
    const auto entries = syncdir::scanFolder(root.string(), options);

    ASSERT_EQ(entries.size(), 4u);  // the two symbolic links are skipped
    EXPECT_EQ(entries[0].path, "Z.txt");
    EXPECT_EQ(entries[1].path, "abc.txt");
    EXPECT_EQ(entries[2].path, "b dir/empty");
    EXPECT_EQ(entries[3].path, "b dir/long.bin");
    EXPECT_EQ(entries[0].properties, "windows");
    EXPECT_EQ(entries[1].md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(entries[2].md5, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(entries[2].size, 0);
    EXPECT_EQ(entries[1].zsize, -1);
    EXPECT_EQ(entries[3].zsize,
              static_cast<std::int64_t>(syncdir::gzip::compress(std::string(40000, 'q')).size()));

    const lx::JsonValue doc = syncdir::manifestJson(entries, options);
    EXPECT_EQ(doc["version"].integer(), 5);
    EXPECT_FALSE(doc.has("stream"));
    const lx::JsonValue& required = doc["files"]["required"];
    ASSERT_EQ(required.size(), 4u);
    EXPECT_EQ(required[3]["zsize"].integer(), entries[3].zsize);
    EXPECT_FALSE(required[1].has("zsize"));
    EXPECT_EQ(required[0]["properties"].str(), "windows");
    EXPECT_FALSE(required[1].has("properties"));
}

TEST_F(ManifestWriterTest, StreamHoldsEveryEntryAtItsOffset)
{
    syncdir::ManifestOptions options;
    options.compress = [](const std::string& path, std::int64_t) { return path != "abc.txt"; };
    const auto entries = syncdir::scanFolder(root.string(), options);
    std::ostringstream out;
    const std::int64_t total = syncdir::writeStream(root.string(), entries, out);
    const std::string stream = out.str();
    ASSERT_EQ(total, static_cast<std::int64_t>(stream.size()));

    std::int64_t offset = 0;
    for (const auto& entry : entries) {
        const std::string bytes = stream.substr(static_cast<std::size_t>(offset),
                                                static_cast<std::size_t>(entry.transferSize()));
        std::istringstream in(bytes);
        std::string content;
        if (entry.zsize > 0) {
            syncdir::gzip::StreamReader reader(in);
            reader.beginMember();
            char buf[4096];
            while (std::size_t n = reader.readMember(buf, sizeof buf)) content.append(buf, n);
            EXPECT_TRUE(reader.memberEnded()) << entry.path;
        } else {
            content = bytes;
        }
        std::istringstream check(content);
        EXPECT_EQ(syncdir::md5Hex(check), entry.md5) << entry.path;
        offset += entry.transferSize();
    }
}

TEST_F(ManifestWriterTest, StreamRefusesAFileThatChangedSinceTheScan)
{
    const auto entries = syncdir::scanFolder(root.string(), {});
    write("abc.txt", "abcd");
    std::ostringstream out;
    EXPECT_THROW(syncdir::writeStream(root.string(), entries, out), std::runtime_error);
}

}  // namespace

TEST(RangeHeader, ParsesOneByteRange)
{
    struct Case {
        const char* header;
        bool ok;
        std::int64_t first, last;
    } cases[] = {
        {"bytes=0-9", true, 0, 9},
        {"bytes=30-", true, 30, -1},
        {"bytes=5-5", true, 5, 5},
        {"bytes=9-3", false, 0, 0},
        {"bytes=-5", false, 0, 0},  // suffix ranges are not served
        {"bytes=0-9,20-29", false, 0, 0},
        {"bytes=1x-9", false, 0, 0},
        {"items=0-9", false, 0, 0},
        {"bytes=99999999999999999999-", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::int64_t first = 0, last = 0;
        EXPECT_EQ(syncdir::parseRangeHeader(c.header, first, last), c.ok) << c.header;
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.header;
            EXPECT_EQ(last, c.last) << c.header;
        }
    }
}
