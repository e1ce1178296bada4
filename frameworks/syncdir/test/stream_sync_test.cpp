#include <gtest/gtest.h>

#include <filesystem>

#include "sync_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

class StreamSyncTest : public SyncFixture {
protected:
    void publishStream(const std::function<bool(const std::string&)>& compressed = nullptr)
    {
        ManifestOptions options;
        options.stream = "all.bin";
        if (compressed)
            options.compress = [compressed](const std::string& path, std::int64_t) { return compressed(path); };
        publish(options);
    }
    std::vector<std::string> streamRanges() const
    {
        std::vector<std::string> out;
        for (const auto& r : requestsFor("/data/all.bin")) {
            EXPECT_FALSE(r.hasUserAgent);
            out.push_back(r.range);
        }
        return out;
    }
    bool sameAsSource(const std::string& rel) const { return readFile(target / rel) == readFile(source / rel); }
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
    publishStream([](const std::string& path) { return path.find('m') != std::string::npos; });
    for (bool contentEncoding : {false, true}) {
        fs::remove_all(target.path());
        server.clearRequests();
        ResponseFault fault;
        fault.gzipEncoding = contentEncoding;
        server.setFault("/data/all.bin", fault);
        auto sync = makeSync();
        const SyncResult result = runSync(*sync);
        EXPECT_EQ(result.status, 0) << result.message;
        EXPECT_TRUE(sync->getItems()[0].compressed);
        EXPECT_TRUE(sync->getItems()[2].compressed);  // an empty file is a member too
        EXPECT_FALSE(sync->getItems()[3].compressed);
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
        std::string message;
        int aWritten;  // -1: either way (a cancel races with the reading of a)
    };
    ResponseFault notFound;
    notFound.status = 404;
    ResponseFault drop;
    drop.dropAfterBytes = 40000;  // inside b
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
        const std::string goodMd5 = manifestItem("b")["md5"].str();
        if (c.wrongDigestOfB) manifestItem("b")["md5"] = wrongMd5;
        republish();
        auto sync = makeSync();
        ResponseFault fault = c.fault;
        if (c.cancelAtDrop) fault.onDrop = [&sync] { sync->cancel(); };
        server.setFault("/data/all.bin", fault);

        const SyncResult result = runSync(*sync);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.message;
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << c.name << ": " << result.message;
        if (c.wrongDigestOfB) {
            EXPECT_NE(result.message.find(" expected: " + wrongMd5), std::string::npos) << c.name;
        }
        EXPECT_EQ(readFile(target / "b"), "old b") << c.name;
        EXPECT_TRUE(fs::exists(target / "stale")) << c.name;
        if (c.aWritten >= 0) {
            EXPECT_EQ(fs::exists(target / "a") && sameAsSource("a"), c.aWritten == 1) << c.name;
        }
        EXPECT_FALSE(fs::exists(target / "c")) << c.name;
        EXPECT_EQ(leftoverTemporaryFiles(), 0u) << c.name;

        manifestItem("b")["md5"] = goodMd5;
        republish();
        server.clearFaults();
        EXPECT_EQ(runSync(*makeSync()).status, 0) << c.name;
        EXPECT_TRUE(sameAsSource("b") && sameAsSource("c")) << c.name;
        EXPECT_FALSE(fs::exists(target / "stale")) << c.name;
    }
}

}  // namespace
