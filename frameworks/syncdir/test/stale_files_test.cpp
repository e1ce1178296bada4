/*
 * Syncs into a target folder already littered with files and checks what the cleanup takes away.
 * The source is published with two items tied to a property, the target gets strays, leftovers and
 * links, and one full run with a flag and an excluded path follows. The assertions then separate
 * what was fetched, removed and left alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "item_path.h"
#include "sync_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

class StaleFilesTest : public SyncFixture {};

TEST_F(StaleFilesTest, CleanupRemovesUnlistedFilesOnlyAndFollowsNoLinks)
{
    writeFile(source / "keep.txt", "keep");
    writeFile(source / "props/win.bin", "w");
    writeFile(source / "props/mac.bin", "m");
    writeFile(source / "excluded/listed.bin", "x");
    ManifestOptions options;
    // Only the flag "windows" is set below, so props/mac.bin is listed in the manifest and must
    // still be removed from the target.
    options.properties = [](const std::string& path) {
        return path == "props/win.bin" ? "windows" : path == "props/mac.bin" ? "macos" : "";
    };
    publish(options);

    TempDir outside("syncdir outside");
    writeFile(outside / "precious.txt", "must survive");
    writeFile(target / "stale.txt", "stale");
    // This needs a case-sensitive file system, where it is a second file beside keep.txt and its
    // spelling is not in the manifest.
    writeFile(target / "KEEP.TXT", "case differs");
    writeFile(target / ("keep.txt." + std::string(32, '0')), "a file named as temporary files once were");
    writeFile(target / "props" / detail::temporaryNameFor(md5Of("w")), "leftover temporary file");
    writeFile(target / "props/mac.bin", "not for this machine");
    writeFile(target / "excluded/listed.bin", "local version");
    writeFile(target / "excluded/local only.bin", "not listed");
    fs::create_directories(target / "empty/dir");
    // A cleanup that walked through this link would delete precious.txt in the other folder, so
    // the links themselves must also survive.
    fs::create_directory_symlink(outside.path(), target / "linked dir");
    fs::create_symlink(outside / "precious.txt", target / "linked file.txt");

    auto sync = makeSync();
    sync->addFlag("windows");
    sync->addExcludedPath("excluded");
    const SyncResult result = runSync(*sync);
    EXPECT_EQ(result.status, 0) << result.message;

    EXPECT_EQ(readFile(target / "keep.txt"), "keep");
    EXPECT_EQ(readFile(target / "props/win.bin"), "w");
    EXPECT_FALSE(fs::exists(target / "stale.txt"));
    EXPECT_FALSE(fs::exists(target / "KEEP.TXT"));
    EXPECT_FALSE(fs::exists(target / ("keep.txt." + std::string(32, '0'))));
    EXPECT_FALSE(fs::exists(target / "props" / detail::temporaryNameFor(md5Of("w"))));
    EXPECT_FALSE(fs::exists(target / "props/mac.bin"));
    // An excluded item is neither fetched nor removed; an unlisted file beside it is stale.
    EXPECT_EQ(readFile(target / "excluded/listed.bin"), "local version");
    EXPECT_FALSE(fs::exists(target / "excluded/local only.bin"));
    // Cleanup takes files and leaves directories, even those with nothing in them.
    EXPECT_TRUE(fs::is_directory(target / "empty/dir"));
    EXPECT_TRUE(fs::is_symlink(target / "linked dir"));
    EXPECT_TRUE(fs::is_symlink(target / "linked file.txt"));
    EXPECT_EQ(readFile(outside / "precious.txt"), "must survive");
    for (const auto& r : server.requests()) EXPECT_EQ(r.path.find("excluded"), std::string::npos) << r.path;
}

}  // namespace
