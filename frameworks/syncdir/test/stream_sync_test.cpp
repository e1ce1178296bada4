/*
 * Tests syncing from one stream file that holds the contents of the items back to back, some of
 * them as gzip members. Each test publishes a source, prepares the target and any server fault,
 * runs connect, plan and sync, and then compares the files, the status and the "Range" headers the
 * server recorded. The later tests make the answer fail, contradict the manifest or carry a wrong
 * "Content-Range", and check that no bad file reaches the target. Tests that loop over cases reset
 * the target and the faults in each round, because one server and one target serve the whole test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "sync_fixture.h"
#include "syncdir_gzip/gzip.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

class StreamSyncTest : public SyncFixture {
protected:
    // Without a predicate, options.compress keeps the default of ManifestOptions. The item's size
    // is not passed on to the predicate.
    void publishStream(const std::function<bool(const std::string&)>& compressed = nullptr)
    {
        ManifestOptions options;
        options.stream = "all.bin";
        if (compressed)
            options.compress = [compressed](const std::string& path, std::int64_t) { return compressed(path); };
        publish(options);
    }
    // Returns the headers in the order the requests were recorded, and also checks that no request
    // for the stream carried a "User-Agent".
    std::vector<std::string> streamRanges() const
    {
        std::vector<std::string> out;
        for (const auto& r : requestsFor("/data/all.bin")) {
            EXPECT_FALSE(r.hasUserAgent);
            out.push_back(r.range);
        }
        return out;
    }
    // A missing file reads as empty, so for an empty source file this is true even when the target
    // has none. Check for existence as well in that case.
    bool sameAsSource(const std::string& rel) const { return readFile(target / rel) == readFile(source / rel); }
    // extension() includes the dot, so 33 characters mean a dot and 32 more, the length of an MD5
    // digest in hex. The target folder must exist, or the iterator throws.
    std::size_t leftoverTemporaryFiles() const
    {
        std::size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(target.path()))
            if (e.path().extension().string().size() == 33) ++n;
        return n;
    }
};

TEST_F(StreamSyncTest, PendingRunsBecomeRangesAndUpToDateItemsAreSkipped)
{
    writeFile(source / "A", randomContent(10, 1));
    writeFile(source / "B", randomContent(20, 2));
    writeFile(source / "C", randomContent(5, 3));
    writeFile(source / "D", randomContent(7, 4));
    publishStream();
    writeFile(target / "B", readFile(source / "B"));

    // The first round brings the target up to date, so A, C and D have to be made pending again.
    // In the second round the server sends the whole stream for each range, and the client has to
    // pick its part out of it.
    for (bool ignoreRange : {false, true}) {
        fs::remove(target / "A");
        fs::remove(target / "D");
        writeFile(target / "C", "old");
        server.clearRequests();
        ResponseFault fault;
        fault.ignoreRange = ignoreRange;
        server.setFault("/data/all.bin", fault);
        auto sync = makeSync();
        ASSERT_EQ(sync->connect().status, 0);
        EXPECT_EQ(sync->getStreamPath(), "/data/all.bin");
        EXPECT_EQ(sync->plan().files, 3u);
        // The items lie at A 0-10, B 10-30, C 30-35 and D 35-42. B is up to date and splits the
        // stream, while C and D touch and share a range. `end` is exclusive, so 30 to 42 goes out
        // as "bytes=30-41".
        const auto ranges = sync->computeRanges();
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0].start, 0);
        EXPECT_EQ(ranges[0].end, 10);
        EXPECT_EQ(ranges[1].start, 30);
        EXPECT_EQ(ranges[1].end, 42);
        ASSERT_EQ(ranges[1].items.size(), 2u);
        const SyncResult result = sync->sync();
        EXPECT_EQ(result.status, 0) << result.message;
        EXPECT_EQ(streamRanges(), (std::vector<std::string>{"bytes=0-9", "bytes=30-41"})) << ignoreRange;
        for (const char* f : {"A", "B", "C", "D"}) EXPECT_TRUE(sameAsSource(f)) << f << " " << ignoreRange;
        EXPECT_EQ(leftoverTemporaryFiles(), 0u);
    }
}

TEST_F(StreamSyncTest, CompressedAndRawMembersShareOneRange)
{
    writeFile(source / "m1", std::string(20000, 'a') + randomContent(20000, 5));
    writeFile(source / "m2", "xyz");
    writeFile(source / "m3 empty", "");
    writeFile(source / "r4", randomContent(5000, 6));
    writeFile(source / "r5 empty", "");
    writeFile(source / "s/m6", std::string(100000, 'b'));
    writeFile(source / "s/r7", randomContent(9000, 7));
    // The predicate looks for an "m" anywhere in the path, so it also matches "r5 empty" through
    // its second word; it is false for r4 and s/r7.
    publishStream([](const std::string& path) { return path.find('m') != std::string::npos; });
    for (bool contentEncoding : {false, true}) {
        // This removes the target folder itself, so the sync also has to create it again.
        fs::remove_all(target.path());
        server.clearRequests();
        ResponseFault fault;
        // In the second round the body as a whole is gzip-encoded on top of the members that are
        // gzip already, so the outer layer has to come off before the stream is split into items.
        fault.gzipEncoding = contentEncoding;
        server.setFault("/data/all.bin", fault);
        auto sync = makeSync();
        const SyncResult result = runSync(*sync);
        EXPECT_EQ(result.status, 0) << result.message;
        EXPECT_TRUE(sync->getItems()[0].compressed);
        EXPECT_TRUE(sync->getItems()[2].compressed);  // an empty file is a member too
        EXPECT_FALSE(sync->getItems()[3].compressed);
        // With every item pending there is no gap between them, whether raw or compressed, so one
        // request covers them all.
        EXPECT_EQ(streamRanges().size(), 1u);
        for (const char* f : {"m1", "m2", "m3 empty", "r4", "r5 empty", "s/m6", "s/r7"})
            EXPECT_TRUE(fs::exists(target / f) && sameAsSource(f)) << f << " " << contentEncoding;
    }
}

TEST_F(StreamSyncTest, EmptyFilesAtTheEndAreWrittenWithoutARequest)
{
    writeFile(source / "a", randomContent(100, 8));
    writeFile(source / "z1", "");
    writeFile(source / "z2", "");
    publishStream();
    writeFile(target / "a", readFile(source / "a"));
    const SyncResult result = runSync(*makeSync());
    EXPECT_EQ(result.status, 0) << result.message;
    EXPECT_TRUE(fs::is_regular_file(target / "z1"));
    EXPECT_TRUE(fs::is_regular_file(target / "z2"));
    EXPECT_TRUE(streamRanges().empty());
    // A second sync finds nothing to do, which shows that the empty files just written count as up
    // to date.
    auto again = makeSync();
    again->connect();
    EXPECT_EQ(again->plan().files, 0u);
}

TEST_F(StreamSyncTest, FailuresKeepTheOldFiles)
{
    writeFile(source / "a", randomContent(30000, 9));
    writeFile(source / "b", randomContent(30000, 10));
    writeFile(source / "c", randomContent(30000, 11));
    publishStream([](const std::string& path) { return path == "c"; });
    const std::string wrongMd5(32, 'e');

    struct Case {
        const char* name;
        ResponseFault fault;
        bool wrongDigestOfB;
        bool cancelAtDrop;
        int status;
        // Compared as a prefix, because a checksum message goes on with the digest of the bytes
        // that arrived.
        std::string message;
        int aWritten;  // -1: either way (a cancel races with the reading of a)
    };
    ResponseFault notFound;
    notFound.status = 404;
    ResponseFault drop;
    // a takes up bytes 0 to 29999, so the connection closes 10000 bytes into b, when a is already
    // complete.
    drop.dropAfterBytes = 40000;  // inside b
    // A body that ends early is expected to surface as a checksum error of b, the item it cut
    // short, and not as a network error.
    const Case cases[] = {
        {"404", notFound, false, false, -1, "Not Found", 0},
        {"body ends inside b", drop, false, false, -1,
         "checksum error: " + (target / "b").string() + " md5: ", 1},
        {"wrong digest of b", ResponseFault(), true, false, -1,
         "checksum error: " + (target / "b").string() + " md5: ", 1},
        {"cancel inside b", drop, false, true, 1, "user cancelled", -1},
    };
    for (const Case& c : cases) {
        fs::remove_all(target.path());
        writeFile(target / "b", "old b");
        writeFile(target / "stale", "stale");
        server.clearFaults();
        // Kept so that the manifest can be repaired after the failing run; the changed digest
        // reaches the server only through republish().
        const std::string goodMd5 = manifestItem("b")["md5"].str();
        if (c.wrongDigestOfB) manifestItem("b")["md5"] = wrongMd5;
        republish();
        auto sync = makeSync();
        ResponseFault fault = c.fault;
        // The callback holds a reference to this round's sync, so the fault has to be cleared
        // before that object goes; clearFaults() further down does it within the same round.
        if (c.cancelAtDrop) fault.onDrop = [&sync] { sync->cancel(); };
        server.setFault("/data/all.bin", fault);

        const SyncResult result = runSync(*sync);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.message;
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << c.name << ": " << result.message;
        if (c.wrongDigestOfB) {
            EXPECT_NE(result.message.find(" expected: " + wrongMd5), std::string::npos) << c.name;
        }
        // b is replaced only once its new content has passed the check, and stale files go only
        // after a sync that succeeded, so a failed run must leave both in place.
        EXPECT_EQ(readFile(target / "b"), "old b") << c.name;
        EXPECT_TRUE(fs::exists(target / "stale")) << c.name;
        if (c.aWritten >= 0) {
            EXPECT_EQ(fs::exists(target / "a") && sameAsSource("a"), c.aWritten == 1) << c.name;
        }
        EXPECT_FALSE(fs::exists(target / "c")) << c.name;
        EXPECT_EQ(leftoverTemporaryFiles(), 0u) << c.name;

        // The same target is synced again with the manifest repaired and the fault gone: what the
        // failure left behind must not stop the next run, which now also removes the stale file.
        manifestItem("b")["md5"] = goodMd5;
        republish();
        server.clearFaults();
        EXPECT_EQ(runSync(*makeSync()).status, 0) << c.name;
        EXPECT_TRUE(sameAsSource("b") && sameAsSource("c")) << c.name;
        EXPECT_FALSE(fs::exists(target / "stale")) << c.name;
    }
}

// A manifest of one compressed item "m" whose member and sizes the test chooses, and a raw item
// "r" after it, served with the stream file "all.bin".
class HostileStreamTest : public StreamSyncTest {
protected:
    // The sizes and the digest go into the manifest as given, whether or not they fit `member`.
    // `publication` is not filled in, so the caller has to pass the manifest's URL to makeSync().
    void serveStream(const std::string& member, std::int64_t size, std::int64_t zsize, const std::string& md5)
    {
        lx::JsonValue manifest = lx::JsonValue::object();
        manifest["version"] = 5;
        manifest["stream"] = "all.bin";
        lx::JsonValue m = lx::JsonValue::object();
        m["path"] = "m";
        m["md5"] = md5;
        m["size"] = static_cast<long long>(size);
        m["zsize"] = static_cast<long long>(zsize);
        lx::JsonValue r = lx::JsonValue::object();
        r["path"] = "r";
        r["md5"] = md5Of("rrrrr");
        r["size"] = 5;
        manifest["files"]["required"].push_back(m);
        manifest["files"]["required"].push_back(r);
        server.serveContent("/data/manifest.json", manifest.toString(false));
        server.serveContent("/data/all.bin", member + "rrrrr", "application/octet-stream");
    }
};

TEST_F(HostileStreamTest, AMemberStopsAtItsSizeAndItsZsize)
{
    // 32 MiB of zeros, for which the manifest will promise only 13 bytes.
    const std::string bomb = gzip::compress(std::string(32 << 20, '\0'));
    const std::string content = randomContent(40000, 12);
    const std::string member = gzip::compress(content);
    const std::string path = (target / "m").string();
    const struct {
        const char* name;
        std::string member;
        std::int64_t size;
        std::int64_t zsize;
        // The digests match what a decoder would have if it quietly stopped at the limit (13 zero
        // bytes) or ignored it (the full content). The checksum would pass, so the failure has to
        // come from the length checks.
        std::string md5;
        bool ignoreRange;  // the whole stream comes, so the member can run past its zsize
        std::string message;
    } cases[] = {
        {"gzip bomb decoding past the size", bomb, 13, static_cast<std::int64_t>(bomb.size()),
         md5Of(std::string(13, '\0')), false, "gzip member of " + path + " holds more than the manifest's 13 bytes"},
        {"member running past its zsize", member, 40000, 100, md5Of(content), true,
         "gzip member of " + path + " is longer than the manifest's 100 bytes"},
    };
    for (const auto& c : cases) {
        fs::remove_all(target.path());
        serveStream(c.member, c.size, c.zsize, c.md5);
        ResponseFault fault;
        fault.ignoreRange = c.ignoreRange;
        server.setFault("/data/all.bin", fault);
        auto sync = makeSync(server.url("/data/manifest.json"));
        const SyncResult result = runSync(*sync);
        EXPECT_EQ(result.status, -1) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        // Decoded bytes beyond the promised size must not be counted as progress either.
        EXPECT_LE(sync->getProgress().fileDoneBytes, c.size) << c.name;
        EXPECT_FALSE(fs::exists(target / "m")) << c.name;
        EXPECT_EQ(leftoverTemporaryFiles(), 0u) << c.name;
    }
}

TEST_F(StreamSyncTest, AContentRangeOtherThanTheRangeAskedForFails)
{
    writeFile(source / "A", randomContent(10, 1));
    writeFile(source / "B", randomContent(20, 2));
    writeFile(source / "C", randomContent(12, 3));
    publishStream();
    // The three items have 10, 20 and 12 bytes, so the request is for 0-41. Each refused row
    // differs from the first in one part; "bytes 0-41/41", for instance, names byte 41 of a
    // resource whose last byte is 40.
    const struct {
        const char* name;
        std::string contentRange;  // the answer to "bytes=0-41"
        bool accepted;
    } cases[] = {
        {"the range asked for", "bytes 0-41/42", true},
        {"unknown length", "bytes 0-41/*", true},
        {"start past 2^64, wrapping round to 0", "bytes 18446744073709551616-41/42", false},
        {"end past 2^63", "bytes 0-9223372036854775808/42", false},
        {"length past 2^63", "bytes 0-41/99999999999999999999", false},
        {"end short of the range", "bytes 0-40/42", false},
        {"end past the length", "bytes 0-41/41", false},
        {"no length", "bytes 0-41", false},
        {"other unit", "items 0-41/42", false},
    };
    for (const auto& c : cases) {
        fs::remove_all(target.path());
        server.clearRequests();
        ResponseFault fault;
        fault.contentRange = c.contentRange;
        server.setFault("/data/all.bin", fault);
        const SyncResult result = runSync(*makeSync());
        EXPECT_EQ(streamRanges(), std::vector<std::string>{"bytes=0-41"}) << c.name;
        if (c.accepted) {
            EXPECT_EQ(result.status, 0) << c.name << ": " << result.message;
            for (const char* f : {"A", "B", "C"}) EXPECT_TRUE(sameAsSource(f)) << c.name << " " << f;
            continue;
        }
        // The header alone decides: nothing may be written, not even A, whose bytes would come
        // first.
        EXPECT_EQ(result.status, -1) << c.name;
        EXPECT_EQ(result.message, "unexpected Content-Range " + c.contentRange + " for /data/all.bin") << c.name;
        for (const char* f : {"A", "B", "C"}) EXPECT_FALSE(fs::exists(target / f)) << c.name << " " << f;
    }
}

}  // namespace
