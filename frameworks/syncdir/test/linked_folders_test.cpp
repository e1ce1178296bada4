/*
 * Puts symbolic links into the target, pointing to a folder outside it, and checks that a sync
 * never writes through them. A link in place of a folder makes the sync fail and name that link; a
 * link in place of an item or its temporary file gives way to a regular file. Each case may plant
 * its link before plan() or between plan() and sync(), and the outside folder is compared
 * afterwards in both outcomes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "item_path.h"
#include "sync_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

// Every file below `dir` with its content.
std::map<std::string, std::string> filesBelow(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    // Linked folders are not descended into by default, so the map holds what lies in `dir`
    // itself.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory()) out[entry.path().lexically_relative(dir).string()] = readFile(entry.path());
    return out;
}

// A target that holds symbolic links into a folder outside it, in both download modes.
class LinkedFoldersTest : public SyncFixture, public ::testing::WithParamInterface<bool> {
protected:
    // Publishes once for all cases of a test; they change the target and the outside folder, never
    // the source.
    void SetUp() override
    {
        writeFile(source / "a/sub/y.txt", "hello, y\n");
        writeFile(source / "sub/x.txt", "hello, world\n");
        writeFile(source / "top.txt", "top\n");
        ManifestOptions options;
        if (GetParam()) options.stream = "all.bin";
        publish(options);
    }
    TempDir outside{"syncdir outside"};
};

struct LinkCase {
    const char* name;
    std::function<void(const fs::path& target, const fs::path& outside)> beforePlan;
    // Runs only after a successful plan(), so it stands for a change that the plan cannot have
    // seen.
    std::function<void(const fs::path& target, const fs::path& outside)> beforeSync;
    std::string linkedFolder;  // the folder the sync refuses to follow; empty: the sync succeeds
};

TEST_P(LinkedFoldersTest, NothingIsWrittenThroughALinkInTheTarget)
{
    const auto none = [](const fs::path&, const fs::path&) {};
    // The temporary name depends on the content alone, so the test can plant a link exactly where
    // the sync will write top.txt.
    const std::string topPart = detail::temporaryNameFor(md5Of("top\n"));
    const LinkCase cases[] = {
        {"a linked folder at the top",
         [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o, t / "sub"); }, none, "sub"},
        {"a linked folder below a folder",
         [](const fs::path& t, const fs::path& o) {
             fs::create_directories(t / "a");
             fs::create_directory_symlink(o, t / "a/sub");
         },
         none, "a/sub"},
        {"a link that appears after the plan", none,
         [](const fs::path& t, const fs::path& o) { fs::create_directory_symlink(o, t / "sub"); }, "sub"},
        {"a linked item file",
         [](const fs::path& t, const fs::path& o) { fs::create_symlink(o / "x.txt", t / "top.txt"); }, none, ""},
        {"a linked temporary file",
         [&](const fs::path& t, const fs::path& o) { fs::create_symlink(o / "x.txt", t / topPart); }, none, ""},
    };
    for (const LinkCase& c : cases) {
        // Removing the target removes the links in it and not what they point to. The outside
        // folder is reset separately, and writing x.txt creates it again.
        fs::remove_all(target.path());
        fs::create_directories(target.path());
        fs::remove_all(outside.path());
        writeFile(outside / "x.txt", "outside content");
        c.beforePlan(target.path(), outside.path());
        auto sync = makeSync();
        SyncResult result = sync->connect();
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.message;
        result = sync->plan();
        // A link that is there from the start may be refused by plan() or by sync(), and either is
        // accepted. Whichever result came last is the one checked.
        if (result.status == 0) {
            c.beforeSync(target.path(), outside.path());
            result = sync->sync();
        }
        if (c.linkedFolder.empty()) {
            EXPECT_EQ(result.status, 0) << c.name << ": " << result.message;
            EXPECT_EQ(readFile(target / "top.txt"), "top\n") << c.name;
            // symlink_status looks at the entry itself. Reading the content alone would not tell a
            // regular file from a link to a file with the same text.
            EXPECT_EQ(fs::symlink_status(target / "top.txt").type(), fs::file_type::regular) << c.name;
        } else {
            EXPECT_EQ(result.status, -1) << c.name;
            EXPECT_EQ(result.message,
                      "a symbolic link where a folder belongs: " + (target / c.linkedFolder).string())
                << c.name;
        }
        // Comparing names and contents catches both a new file written outside and a change to
        // x.txt, also when the sync has failed.
        EXPECT_EQ(filesBelow(outside.path()), (std::map<std::string, std::string>{{"x.txt", "outside content"}}))
            << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(PerFileAndStream, LinkedFoldersTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Stream" : "PerFile";
                         });

}  // namespace
