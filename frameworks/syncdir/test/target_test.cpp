/*
 * Checks which source and target URIs createSyncDir() accepts, without any transfer taking place.
 * A refused target gives a null result and a warning in the log, a scheme other than HTTP gives
 * null with no log entry, and a malformed URL throws. The remaining tests cover the conversion
 * from path to file URI and the text of the checksum error.
 */
#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include <cstdlib>

#include "lx/testing/log_capture.h"
#include "syncdir/syncdir_http.h"
#include "temp_dir.h"

namespace {

using lx::testing::LogCapture;
using syncdir::testing::TempDir;

const char* const kRefused = "targetUri must be absolute directory path";

TEST(CreateSyncDir, OnlyHttpSourcesAndNoLogForOtherSchemes)
{
    TempDir dir;
    LogCapture log;
    const std::string target = syncdir::fileUriFromPath(dir.path().string());
    EXPECT_EQ(syncdir::createSyncDir("ftp://127.0.0.1/m.json", target), nullptr);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_NE(syncdir::createSyncDir("HTTP://127.0.0.1/m.json", target), nullptr);
    // The port is above 65535, and the URL parser's exception reaches the caller in place of a
    // null result.
    EXPECT_THROW(syncdir::createSyncDir("http://127.0.0.1:99999999/m.json", target), Poco::SyntaxException);
}

TEST(CreateSyncDir, TargetsThatNameAnAbsoluteDirectory)
{
    TempDir dir;
    const std::string existing = dir.path().string();
    const struct {
        std::string target;
        bool accepted;
    } cases[] = {
        {syncdir::fileUriFromPath(existing), true},
        {"file://" + existing, false},  // unencoded " " and "#": the "#" starts a fragment
        {"file://localhost" + syncdir::fileUriFromPath(existing).substr(7), true},
        {"file:///nonexistent/syncdir/x/", true},  // a directory name: created on sync
        {"file:///nonexistent/syncdir/x", false},  // neither a directory name nor existing
        {"file:relative/dir/", false},
        {"file://otherhost/data/", false},
        {"file:///tmp/?x=1", false},
        {"file:///", false},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps a warning from an earlier one from being counted.
        LogCapture log;
        const bool accepted = syncdir::createSyncDir("http://127.0.0.1/m.json", c.target) != nullptr;
        EXPECT_EQ(accepted, c.accepted) << c.target;
        EXPECT_EQ(log.contains(lx::log::kWarning, kRefused), !c.accepted) << c.target;
    }
}

TEST(CreateSyncDir, RefusesTheHomeFolder)
{
    TempDir home("syncdir home");
    const char* old = std::getenv("HOME");
    // Copied before setenv(), which may invalidate the pointer getenv() returned.
    const std::string saved = old ? old : "";
    ::setenv("HOME", home.path().c_str(), 1);
    LogCapture log;
    EXPECT_EQ(syncdir::createSyncDir("http://127.0.0.1/m.json", syncdir::fileUriFromPath(home.path().string())),
              nullptr);
    // "sub" is never created, so by the rule in the table above it passes only as a directory
    // name, with the closing slash that fileUriFromPath() has to supply.
    EXPECT_NE(syncdir::createSyncDir("http://127.0.0.1/m.json",
                                     syncdir::fileUriFromPath((home / "sub").string())),
              nullptr);
    // A failed EXPECT does not end the test, so this is still reached. A HOME that was unset is
    // unset again, not left empty.
    if (old)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(CreateSyncDir, FileUriFromPathKeepsSpacesAndHashes)
{
    // "%41" is the escape for "A", so the name comes back unchanged only if the percent sign
    // itself is encoded.
    TempDir dir("sync dir #1 %41");
    const std::string uri = syncdir::fileUriFromPath(dir.path().string());
    EXPECT_EQ(uri.find(' '), std::string::npos);
    EXPECT_EQ(uri.find('#'), std::string::npos);
    syncdir::SyncDirHttp sync;
    ASSERT_TRUE(sync.init("http://127.0.0.1/m.json", uri));
    EXPECT_EQ(sync.getTargetDir(), dir.path());
}

TEST(ChecksumError, MessageNamesPathAndBothDigests)
{
    syncdir::detail::ChecksumError e("/t/a.bin", "00ff", "11ee");
    EXPECT_STREQ(e.what(), "checksum error: /t/a.bin md5: 00ff expected: 11ee");
}

}  // namespace
