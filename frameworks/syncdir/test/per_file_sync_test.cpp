/*
 * Syncs a published folder into a local target file by file and checks what lies in the target
 * afterwards. Content goes first into a temporary file named after the item's md5, and replaces
 * the old file only once it is complete and its digest matches; after an interruption that part
 * lets a later sync resume with a Range request. Files that the manifest doesn't list are removed
 * only by a sync that succeeds. Tests that look at the plan call connect() before plan(), and
 * sync() last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "item_path.h"
#include "sync_fixture.h"
#include "syncdir/local_checksums.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

// Publishes files that differ in what they demand: a large one, a name that needs escaping in a
// URL, an empty one, and two that carry a property.
class PerFileSyncTest : public SyncFixture {
protected:
    void SetUp() override
    {
        big = randomContent(100000, 1);
        writeFile(source / "a.txt", big);
        writeFile(source / "sub dir/b#1 %.bin", randomContent(30000, 2));
        writeFile(source / "empty.dat", "");
        writeFile(source / "props/win.bin", "for windows");
        writeFile(source / "props/mac.bin", "for macs");
        ManifestOptions options;
        // A file with a property is taken only by a sync that has the flag of that name; files
        // with an empty property need no flag.
        options.properties = [](const std::string& path) {
            return path == "props/win.bin" ? "windows" : path == "props/mac.bin" ? "macos" : "";
        };
        publish(options);
        md5 = md5Of(big);
        // The name depends on the md5 alone, so a test can place a part here before a sync.
        part = target / detail::temporaryNameFor(md5);
    }
    // Adding the flag twice has to work like adding it once; the file counts in the tests rely on
    // that.
    std::unique_ptr<SyncDirHttp> flaggedSync()
    {
        auto sync = makeSync();
        sync->addFlag("windows");
        sync->addFlag("windows");
        return sync;
    }
    std::string big, md5;
    fs::path part;
};

TEST_F(PerFileSyncTest, FreshSyncWritesTheSelectedFilesOverOneConnection)
{
    auto sync = flaggedSync();
    ASSERT_EQ(sync->connect().status, 0);
    const SyncInfo planned = sync->plan();
    // props/mac.bin is left out, as no macos flag was added. The 11 bytes below are the text of
    // props/win.bin.
    EXPECT_EQ(planned.files, 4u);
    EXPECT_EQ(planned.bytes, 100000 + 30000 + 0 + 11);
    EXPECT_EQ(sync->sync().status, 0);

    EXPECT_TRUE(readFile(target / "a.txt") == big);
    EXPECT_EQ(readFile(target / "sub dir/b#1 %.bin"), readFile(source / "sub dir/b#1 %.bin"));
    EXPECT_TRUE(fs::is_regular_file(target / "empty.dat"));
    EXPECT_EQ(fs::file_size(target / "empty.dat"), 0u);
    EXPECT_EQ(readFile(target / "props/win.bin"), "for windows");
    EXPECT_FALSE(fs::exists(target / "props/mac.bin"));
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FLOAT_EQ(sync->getProgress().fraction, 1.0f);

    // Collects the clients of all requests but the manifest's; a single entry for four files means
    // that the connection was reused.
    std::set<std::string> connections;
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.userAgent, "SyncDirHttp") << r.path;
        EXPECT_TRUE(r.range.empty()) << r.path;
        if (r.path != publication.manifestPath) connections.insert(r.client);
    }
    EXPECT_EQ(connections.size(), 1u);

    const SyncInfo again = flaggedSync()->connect();
    ASSERT_EQ(again.status, 0);
    // A new object shares nothing with the first, so it has to find the files up to date from what
    // is on the disk.
    auto second = flaggedSync();
    second->connect();
    const SyncInfo replanned = second->plan();
    EXPECT_EQ(replanned.files, 0u);
    EXPECT_EQ(replanned.upToDateFiles, 4u);
    EXPECT_EQ(replanned.upToDateBytes, planned.bytes);
}

// The length of partContent decides which Range is asked for; an empty string in ranges stands for
// a request without that header.
struct ResumeCase {
    const char* name;
    std::string partContent;  // the temporary file left by an interrupted sync
    bool ignoreRange;
    std::vector<std::string> ranges;  // "Range" headers of the requests for a.txt
};

TEST_F(PerFileSyncTest, ResumeFromTheTemporaryFile)
{
    // The request starts at the part's length, so 40000 bytes held give bytes=40000-. A part of
    // 100000 bytes leaves nothing to send and the server answers 416: a part with the right
    // content is then used as it is, a wrong one is dropped and the file fetched from the start.
    // The part of 100004 bytes can't be right and takes the second way.
    const ResumeCase cases[] = {
        {"206 appends", big.substr(0, 40000), false, {"bytes=40000-"}},
        {"server ignores Range: 200 rewrites", big.substr(0, 40000), true, {"bytes=40000-"}},
        {"416 with a complete part: no transfer", big, false, {"bytes=100000-"}},
        {"416 with a wrong part: dropped, fetched again", randomContent(100000, 9), false, {"bytes=100000-", ""}},
        {"part longer than the file", big + "tail", false, {"bytes=100004-", ""}},
    };
    for (const ResumeCase& c : cases) {
        fs::remove_all(target.path());
        writeFile(target / "a.txt", "old content");
        writeFile(part, c.partContent);
        // Emptied so that the ranges collected below belong to this row alone.
        server.clearRequests();
        server.clearFaults();
        ResponseFault fault;
        fault.ignoreRange = c.ignoreRange;
        server.setFault("/data/content/a.txt", fault);

        const SyncResult result = runSync(*flaggedSync());
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.message;
        EXPECT_TRUE(readFile(target / "a.txt") == big) << c.name;
        EXPECT_FALSE(fs::exists(part)) << c.name;
        std::vector<std::string> ranges;
        for (const auto& r : requestsFor("/data/content/a.txt")) ranges.push_back(r.range);
        EXPECT_EQ(ranges, c.ranges) << c.name;
    }
}

TEST_F(PerFileSyncTest, GzipContentEncodingIsStoredDecoded)
{
    ResponseFault fault;
    fault.gzipEncoding = true;
    server.setFault("/data/content/a.txt", fault);
    // Even an empty body has a header and trailer in gzip, so this file shows that the decoded
    // length counts, not the length sent.
    server.setFault("/data/content/empty.dat", fault);
    EXPECT_EQ(runSync(*flaggedSync()).status, 0);
    EXPECT_TRUE(readFile(target / "a.txt") == big);
    EXPECT_EQ(fs::file_size(target / "empty.dat"), 0u);
}

struct FailureCase {
    const char* name;
    ResponseFault fault;
    bool wrongDigest;
    std::string message;     // start of the result message
    bool partKept;           // the temporary file survives for the next attempt
};

TEST_F(PerFileSyncTest, FailuresLoseNothing)
{
    ResponseFault notFound;
    notFound.status = 404;
    ResponseFault serverError;
    serverError.status = 500;
    ResponseFault drop;
    drop.dropAfterBytes = 20000;
    // The part survives when its bytes can still be of use. With a wrong digest the content was
    // complete and still didn't match, so resuming from it could never succeed.
    const FailureCase cases[] = {
        {"404", notFound, false, "network error: Not Found", true},
        {"500", serverError, false, "network error: Internal Server Error", true},
        {"connection dropped mid-body", drop, false, "network error: transfer ended early", true},
        {"wrong digest", ResponseFault(), true,
         "download: checksum error: " + (target / detail::temporaryNameFor(std::string(32, 'f'))).string(), false},
    };
    for (const FailureCase& c : cases) {
        fs::remove_all(target.path());
        writeFile(target / "a.txt", "old content");
        writeFile(target / "stale.txt", "not in the manifest");
        server.clearFaults();
        server.setFault("/data/content/a.txt", c.fault);
        // Kept to restore the manifest at the end of the row, since republish() changes what later
        // syncs see.
        const std::string goodMd5 = manifestItem("a.txt")["md5"].str();
        if (c.wrongDigest) {
            manifestItem("a.txt")["md5"] = std::string(32, 'f');
            republish();
        }
        // The part's name follows the md5 in the manifest, so the row with the wrong digest has a
        // part of its own.
        const fs::path itemPart = target / detail::temporaryNameFor(c.wrongDigest ? std::string(32, 'f') : md5);
        // A correct beginning of the file, so that there is something to keep even when the server
        // sends no content, as with the 404.
        const std::string earlier = big.substr(0, 10000);
        writeFile(itemPart, earlier);

        const SyncResult result = runSync(*flaggedSync());
        EXPECT_EQ(result.status, -1) << c.name;
        // rfind() with position 0 can match only at the start, which makes this a test for a
        // prefix.
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << c.name << ": " << result.message;
        EXPECT_EQ(readFile(target / "a.txt"), "old content") << c.name;
        EXPECT_EQ(readFile(target / "stale.txt"), "not in the manifest") << c.name;  // no cleanup after a failure
        EXPECT_EQ(fs::exists(itemPart), c.partKept) << c.name;
        // What was kept has to be an unbroken beginning of the file; bytes of an error page in it
        // would ruin the resume.
        if (c.partKept) {
            EXPECT_EQ(big.compare(0, fs::file_size(itemPart), readFile(itemPart)), 0) << c.name;
        }

        if (c.wrongDigest) {
            manifestItem("a.txt")["md5"] = goodMd5;
            republish();
        }
        // Once the server behaves, the next sync completes from what was kept.
        server.clearFaults();
        EXPECT_EQ(runSync(*flaggedSync()).status, 0) << c.name;
        EXPECT_TRUE(readFile(target / "a.txt") == big) << c.name;
        EXPECT_FALSE(fs::exists(target / "stale.txt")) << c.name;
    }
}

// The manifest's 100000 bytes cap what is written, counted after decoding and with a resumed part
// included: with 40000 bytes held, the last case sends 60001 more, one too many.
TEST_F(PerFileSyncTest, ABodyPastTheItemsSizeStopsThereAndLeavesNothing)
{
    const struct {
        const char* name;
        std::string body;        // what the server has for a.txt
        bool gzipEncoding;
        std::string partContent; // the temporary file left by an earlier sync
    } cases[] = {
        {"raw body past the size", big + randomContent(1 << 20, 3), false, ""},
        {"gzip bomb: 32 KB on the wire, 32 MB decoded", big + std::string(32 << 20, '\0'), true, ""},
        {"resumed part and body past the size", big + "x", false, big.substr(0, 40000)},
    };
    for (const auto& c : cases) {
        fs::remove_all(target.path());
        writeFile(target / "a.txt", "old content");
        if (!c.partContent.empty()) writeFile(part, c.partContent);
        server.clearFaults();
        server.serveContent("/data/content/a.txt", c.body, "application/octet-stream");
        ResponseFault fault;
        fault.gzipEncoding = c.gzipEncoding;
        server.setFault("/data/content/a.txt", fault);

        auto sync = flaggedSync();
        const SyncResult result = runSync(*sync);
        EXPECT_EQ(result.status, -1) << c.name;
        EXPECT_EQ(result.message, "download: more than the manifest's 100000 bytes: " + part.string()) << c.name;
        // Nothing past the item's size reached the disk, and nothing of it stays.
        EXPECT_LE(sync->getProgress().fileDoneBytes, 100000) << c.name;
        EXPECT_FALSE(fs::exists(part)) << c.name;
        EXPECT_EQ(readFile(target / "a.txt"), "old content") << c.name;
    }
    // With the right content served again and no part left over, the sync has to succeed from the
    // start.
    server.clearFaults();
    server.serveContent("/data/content/a.txt", big, "application/octet-stream");
    EXPECT_EQ(runSync(*flaggedSync()).status, 0);
    EXPECT_TRUE(readFile(target / "a.txt") == big);
}

TEST_F(PerFileSyncTest, CancelMidItemKeepsTheOldFileAndThePart)
{
    writeFile(target / "a.txt", "old content");
    writeFile(target / "stale.txt", "x");
    auto sync = flaggedSync();
    ResponseFault fault;
    fault.dropAfterBytes = 30000;
    // Cancels when the server cuts the body after 30000 bytes. The result has to be the cancel,
    // status 1, and not the network error that such a drop gives otherwise.
    fault.onDrop = [&sync] { sync->cancel(); };
    server.setFault("/data/content/a.txt", fault);
    const SyncResult result = runSync(*sync);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.message, "user cancelled");
    EXPECT_EQ(readFile(target / "a.txt"), "old content");
    EXPECT_TRUE(fs::exists(target / "stale.txt"));
    ASSERT_TRUE(fs::exists(part));
    EXPECT_LE(fs::file_size(part), 30000u);
}

TEST_F(PerFileSyncTest, DownloadsGoToTheSourceHostWhateverTheBase)
{
    // Names under .invalid never resolve, so a successful sync shows that only the path /pub/ was
    // taken from the base.
    publication.manifest["base"] = "http://elsewhere.invalid:81/pub/";
    republish();
    server.serveDirectory("/pub/", source.path().string());
    EXPECT_EQ(runSync(*flaggedSync()).status, 0);
    EXPECT_TRUE(readFile(target / "a.txt") == big);
    EXPECT_EQ(requestsFor("/pub/a.txt").size(), 1u);
}

TEST_F(PerFileSyncTest, PlanReportsAnUnreadableLocalFileAsFailure)
{
    fs::create_directories(target / "a.txt");  // a directory where the file belongs
    auto sync = flaggedSync();
    ASSERT_EQ(sync->connect().status, 0);
    // A directory can't be read as a file, and that has to arrive as a status with a message, not
    // as an exception.
    const SyncInfo info = sync->plan();
    EXPECT_EQ(info.status, -1);
    EXPECT_FALSE(info.message.empty());
}

TEST_F(PerFileSyncTest, ChangedFilesArePendingAndOthersUpToDate)
{
    ASSERT_EQ(runSync(*flaggedSync()).status, 0);
    std::string same = big;
    // One flipped bit keeps the size, so only the checksum can reveal the change.
    same[500] ^= 1;
    writeFile(target / "a.txt", same);                        // same size, other content
    writeFile(target / "sub dir/b#1 %.bin", "shorter");       // other size
    auto sync = flaggedSync();
    ASSERT_EQ(sync->connect().status, 0);
    const SyncInfo info = sync->plan();
    EXPECT_EQ(info.files, 2u);
    EXPECT_EQ(info.upToDateFiles, 2u);
    // transferBytes covers all selected files; without the up-to-date share, the 100000 + 30000
    // bytes of the two changed files remain.
    EXPECT_EQ(info.transferBytes - info.upToDateTransferBytes, 130000);
}

// Checksums computed beforehand may be handed to a sync, but a file changed since then has to be
// read anew: trusting the old value would leave a.txt out of the plan.
TEST_F(PerFileSyncTest, ChecksumsReadAheadServeOnlyFilesUnchangedSince)
{
    ASSERT_EQ(runSync(*flaggedSync()).status, 0);
    auto checksums = std::make_shared<const LocalChecksums>(target.path());
    checksums->checksumOf(target / "a.txt", FileStamp());  // waits until the folder is read
    std::string same = big;
    same[500] ^= 1;
    // Has to come after the wait above, or the checksums could already describe the new content.
    writeFile(target / "a.txt", same);                   // same size, other content
    writeFile(target / "sub dir/b#1 %.bin", "shorter");  // other size
    auto sync = flaggedSync();
    sync->useChecksumsAhead(checksums);
    ASSERT_EQ(sync->connect().status, 0);
    const SyncInfo info = sync->plan();
    EXPECT_EQ(info.files, 2u);
    EXPECT_EQ(info.upToDateFiles, 2u);
    ASSERT_EQ(sync->sync().status, 0);
    EXPECT_TRUE(readFile(target / "a.txt") == big);
}

}  // namespace

// A local folder of many files, checked several at a time: exactly the files that differ
// (missing, other content of the same size, other size) are planned, whichever thread
// checks them.
using PerFileSyncPlanTest = SyncFixture;

TEST_F(PerFileSyncPlanTest, AmongManyLocalFilesEachDifferingOneIsPlanned)
{
    constexpr int kFiles = 60;
    std::set<std::string> differing;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        const std::string content = randomContent(2000 + 97 * i, static_cast<unsigned>(i));
        writeFile(source / name, content);
        std::string local = content;
        // The rules can overlap: i = 38 gets both a flipped bit and an extra byte. From 0 to 59
        // they give 9 flips, 5 longer files and 4 missing ones, so 17 files differ.
        if (i % 7 == 3) local[local.size() / 2] ^= 1;  // same size, another checksum
        if (i % 11 == 5) local += "x";                 // another size
        const bool missing = i % 13 == 8;
        if (!missing) writeFile(target / name, local);
        // Recorded from the content itself and not from the rules, and a set holds a name once, so
        // an overlap isn't counted twice.
        if (missing || local != content) differing.insert(name);
    }
    publish();
    auto sync = makeSync();
    ASSERT_EQ(sync->connect().status, 0);
    const SyncInfo planned = sync->plan();
    ASSERT_EQ(planned.status, 0) << planned.message;
    std::set<std::string> pending;
    for (const SyncItem& item : sync->getItems())
        if (item.pending) pending.insert(item.path);
    EXPECT_EQ(pending, differing);
    EXPECT_EQ(planned.files, differing.size());
    EXPECT_EQ(planned.upToDateFiles, kFiles - differing.size());
}
