/*
 * Checks how connect() turns a served manifest into a list of items, or into a status and message
 * when it can't. Typically a manifest is put on the fixture's test server, a SyncDirHttp is
 * pointed at it with init(), and the SyncInfo and the items are compared with what is expected;
 * some tests go on to plan() and sync(). Status 0 is success, -1 a failure and 1 a cancel. The
 * cases of a test share one server, so the loops serve the content anew and use a new SyncDirHttp
 * each time.
 */
#include <gtest/gtest.h>

#include <Poco/URI.h>

#include <functional>
#include <limits>

#include "lx/testing/log_capture.h"
#include "sync_fixture.h"
#include "syncdir_gzip/gzip.h"

namespace {

using namespace syncdir;
using namespace syncdir::testing;
using lx::testing::LogCapture;

const std::string kMd5A = "900150983cd24fb0d6963f7d28e17f72";
// The name that a download of kMd5A writes first.
const std::string kTemporaryA = ".syncdir-" + kMd5A + ".part";

// Builds a manifest from raw JSON fragments: versionJson goes in as it is, so 4.9 gives a number,
// and a string has to bring its own quotes. Since extra lands directly behind the version, it has
// to start with a comma.
std::string manifestText(const std::string& versionJson, const std::string& itemsJson,
                         const std::string& extra = std::string())
{
    return "{\"version\": " + versionJson + extra + ", \"last_update\": \"2024-05-01\", \"files\": {\"required\": [" +
           itemsJson + "]}}";
}

// One entry of the file list. sizeJson and more are also pasted in as raw JSON, which lets a test
// pass -1, 1e300 or a quoted 3; more has to bring its own leading comma.
std::string item(const std::string& path, const std::string& sizeJson = "3", const std::string& md5 = kMd5A,
                 const std::string& more = std::string())
{
    return "{\"path\": \"" + path + "\", \"md5\": \"" + md5 + "\", \"size\": " + sizeJson + more + "}";
}

// `text` followed by spaces up to `size` bytes.
std::string padded(std::string text, std::int64_t size)
{
    // Spaces after the closing brace leave the JSON valid, so only its length changes. A size
    // below the text's length would cut the text instead.
    text.resize(static_cast<std::size_t>(size), ' ');
    return text;
}

// A manifest as served and the expected outcome. The path and the content type vary because either
// one can mark the body as gzip.
struct ManifestCase {
    const char* name;
    std::string servePath;
    std::string body;
    std::string contentType;
    ResponseFault fault;
    int status;
    std::string message;  // exact, or a required part when `partial`
    bool partial;
    // Expected length of getItems(): 0 for a refused manifest, since one bad entry discards the
    // whole list.
    std::size_t items;
};

class ManifestConnectTest : public SyncFixture {};

TEST_F(ManifestConnectTest, ManifestCases)
{
    // A raw file of 3 bytes and a 10-byte file whose compressed form has 4, so 13 bytes in total
    // and 7 to transfer.
    const std::string two = item("a.bin") + "," + item("d/b.bin", "10", kMd5A, ", \"zsize\": 4");
    ResponseFault contentEncoding;
    // Here neither the name nor the content type announces gzip, so connect() takes the compressed
    // bytes for JSON and fails to parse them.
    contentEncoding.gzipEncoding = true;
    ResponseFault notFound;
    notFound.status = 404;
    ResponseFault serverError;
    serverError.status = 500;
    // The same two items at exactly the cap and one byte beyond it, which pins the limit as
    // inclusive.
    const std::string atTheCap = padded(manifestText("5", two), SyncDirHttp::kMaxManifestBytes);
    const std::string pastTheCap = padded(manifestText("5", two), SyncDirHttp::kMaxManifestBytes + 1);
    const std::string tooLarge = "Manifest too large (over " + std::to_string(SyncDirHttp::kMaxManifestBytes) + " bytes)";
    // Versions 3, 4.9 and 5 pass, while 2, 6 and a quoted 5 do not. Paths are judged by segment: a
    // segment that is as a whole a temporary file's name is refused, in a folder or in capitals
    // too, but an x before or after it makes it an ordinary name. Integers past 2^53 have to
    // appear in the message digit for digit; 9223372036854775807 would round to 2^63 in a double.
    // A fraction is cut towards zero, so -3.5 is reported as -3.
    const ManifestCase cases[] = {
        {"version 4.9 reads as 4", "/m/manifest.json", manifestText("4.9", two), "application/json", {}, 0, "", false, 2},
        {"version 3", "/m/manifest.json", manifestText("3", two), "application/json", {}, 0, "", false, 2},
        {"version as string", "/m/manifest.json", manifestText("\"5\"", two), "application/json", {}, -1,
         "Version mismatch.", false, 0},
        {"version 2", "/m/manifest.json", manifestText("2", two), "application/json", {}, -1, "Version mismatch.", false, 0},
        {"version 6", "/m/manifest.json", manifestText("6", two), "application/json", {}, -1, "Version mismatch.", false, 0},
        {"gzip by name", "/m/manifest.json.gz", gzip::compress(manifestText("5", two)), "application/json", {}, 0, "",
         false, 2},
        {"gzip by content type", "/m/manifest", gzip::compress(manifestText("5", two)), "application/x-gzip", {}, 0, "",
         false, 2},
        {"Content-Encoding alone is not decoded", "/m/manifest.json", manifestText("5", two), "application/json",
         contentEncoding, -1, "Failed to parse response (JSON error)", false, 0},
        {"not JSON", "/m/manifest.json", "<html>hello</html>", "text/html", {}, -1,
         "Failed to parse response (JSON error)", false, 0},
        {"empty body", "/m/manifest.json", "", "application/json", {}, -1, "Failed to parse response (JSON error)",
         false, 0},
        {"404", "/m/manifest.json", manifestText("5", two), "application/json", notFound, -1,
         "Manifest request failed: 404 Not Found", false, 0},
        {"500 with a valid manifest body", "/m/manifest.json", manifestText("5", two), "application/json",
         serverError, -1, "Manifest request failed: 500 Internal Server Error", false, 0},
        {"third item without path", "/m/manifest.json",
         manifestText("5", two + ", {\"md5\": \"" + kMd5A + "\", \"size\": 3}"), "application/json", {}, -1,
         "Schema error. Missing \"path\" element.", false, 0},
        {"dot-dot path", "/m/manifest.json", manifestText("5", item("a/../../x")), "application/json", {}, -1,
         "Unsafe path in manifest: a/../../x", false, 0},
        {"absolute path", "/m/manifest.json", manifestText("5", item("/etc/x")), "application/json", {}, -1,
         "Unsafe path in manifest", true, 0},
        {"empty segment", "/m/manifest.json", manifestText("5", item("a//x")), "application/json", {}, -1,
         "Unsafe path in manifest", true, 0},
        {"NUL in path", "/m/manifest.json", manifestText("5", item("a\\u0000x")), "application/json", {}, -1,
         "Unsafe path in manifest", true, 0},
        {"a temporary file's name", "/m/manifest.json", manifestText("5", item(kTemporaryA)), "application/json", {},
         -1, "Path in manifest takes a temporary file's name: " + kTemporaryA, false, 0},
        {"a temporary file's name in a folder", "/m/manifest.json", manifestText("5", item("d/" + kTemporaryA)),
         "application/json", {}, -1, "Path in manifest takes a temporary file's name: d/" + kTemporaryA, false, 0},
        {"a temporary file's name in capitals", "/m/manifest.json",
         manifestText("5", item(".SYNCDIR-900150983CD24FB0D6963F7D28E17F72.PART/x")), "application/json", {}, -1,
         "Path in manifest takes a temporary file's name", true, 0},
        {"a name a temporary file's name lies in", "/m/manifest.json",
         manifestText("5", item(kTemporaryA + "x") + "," + item("x" + kTemporaryA, "10", kMd5A, ", \"zsize\": 4")),
         "application/json", {}, 0, "", false, 2},
        {"md5 with a non-hex character", "/m/manifest.json",
         manifestText("5", item("a.bin", "3", "90015098/cd24fb0d6963f7d28e17f72")), "application/json", {}, -1,
         "Bad md5 in manifest for a.bin", true, 0},
        {"md5 missing", "/m/manifest.json", manifestText("5", "{\"path\": \"a.bin\", \"size\": 3}"),
         "application/json", {}, -1, "Bad md5 in manifest for a.bin", true, 0},
        {"size -1", "/m/manifest.json", manifestText("5", item("a.bin", "-1")), "application/json", {}, -1,
         "Bad size in manifest for a.bin: -1", false, 0},
        {"size -3.5", "/m/manifest.json", manifestText("5", item("a.bin", "-3.5")), "application/json", {}, -1,
         "Bad size in manifest for a.bin: -3", false, 0},
        {"size missing", "/m/manifest.json",
         manifestText("5", "{\"path\": \"a.bin\", \"md5\": \"" + kMd5A + "\"}"), "application/json", {}, -1,
         "Bad size in manifest for a.bin: missing", false, 0},
        {"size as string", "/m/manifest.json", manifestText("5", item("a.bin", "\"3\"")), "application/json", {}, -1,
         "Bad size in manifest for a.bin: not a number", false, 0},
        {"size past 2^53", "/m/manifest.json", manifestText("5", item("a.bin", "9007199254740993")),
         "application/json", {}, -1, "Bad size in manifest for a.bin: 9007199254740993", false, 0},
        {"size near 2^63", "/m/manifest.json", manifestText("5", item("a.bin", "9223372036854775807")),
         "application/json", {}, -1, "Bad size in manifest for a.bin: 9223372036854775807", false, 0},
        {"size 1e300", "/m/manifest.json", manifestText("5", item("a.bin", "1e300")), "application/json", {}, -1,
         "Bad size in manifest for a.bin", true, 0},
        {"zsize near 2^63", "/m/manifest.json",
         manifestText("5", item("a.bin", "3", kMd5A, ", \"zsize\": 9223372036854775000")), "application/json", {}, -1,
         "Bad zsize in manifest for a.bin: 9223372036854775000", false, 0},
        {"manifest as large as the cap", "/m/manifest.json", atTheCap, "application/json", {}, 0, "", false, 2},
        {"manifest a byte past the cap", "/m/manifest.json", pastTheCap, "application/json", {}, -1, tooLarge, false,
         0},
        {"gzip manifest decoding far past the cap", "/m/manifest.json.gz",
         gzip::compress(padded(manifestText("5", two), 32 << 20)), "application/json", {}, -1, tooLarge, false, 0},
        {"compression other than gzip", "/m/manifest.json", manifestText("5", two, ", \"compression\": \"zip\""),
         "application/json", {}, -1, "Unsupported compression in manifest: \"zip\" (only \"gzip\" is known)", false, 0},
        {"compression gzip", "/m/manifest.json", manifestText("5", two, ", \"compression\": \"gzip\""),
         "application/json", {}, 0, "", false, 2},
        {"no files member", "/m/manifest.json", "{\"version\": 5}", "application/json", {}, -1,
         "Manifest lists no files.", false, 0},
        {"empty file list", "/m/manifest.json", manifestText("5", ""), "application/json", {}, -1,
         "Manifest lists no files.", false, 0},
    };
    // Each row needs a new SyncDirHttp because a failed connect() keeps the items of an earlier
    // successful one, which would spoil the count below.
    for (const ManifestCase& c : cases) {
        server.serveContent(c.servePath, c.body, c.contentType);
        // Drops the faults of earlier rows, whichever path they were set on, so that a row meets
        // just its own.
        server.clearFaults();
        server.setFault(c.servePath, c.fault);
        SyncDirHttp sync;
        ASSERT_TRUE(sync.init(server.url(c.servePath), fileUriFromPath(target.path().string())));
        const SyncInfo info = sync.connect();
        EXPECT_EQ(info.status, c.status) << c.name << ": " << info.message;
        if (c.partial)
            EXPECT_NE(info.message.find(c.message), std::string::npos) << c.name << ": " << info.message;
        else
            EXPECT_EQ(info.message, c.message) << c.name;
        EXPECT_EQ(sync.getItems().size(), c.items) << c.name;
        // Holds for refused manifests too: the large gzip row would decode to 32 MiB, so reading
        // has to stop near the cap and not after the whole body.
        EXPECT_LE(sync.getProgress().doneBytes, SyncDirHttp::kMaxManifestBytes) << c.name;
        // All accepted rows describe the same sizes in the same order, even the one with other
        // paths, so one set of totals fits them and the second item is the compressed one.
        if (c.status == 0) {
            EXPECT_EQ(info.files, 2u) << c.name;
            EXPECT_EQ(info.bytes, 13) << c.name;
            EXPECT_EQ(info.transferBytes, 7) << c.name;  // 3 raw + a 4-byte member
            EXPECT_EQ(info.lastUpdate, "2024-05-01") << c.name;
            EXPECT_EQ(info.source, server.url(c.servePath)) << c.name;
            EXPECT_TRUE(sync.getItems()[1].compressed) << c.name;
        }
    }
    for (const auto& r : server.requests()) EXPECT_EQ(r.userAgent, "SyncDirHttp");
}

// Two sums are limited separately, that of the sizes and that of the transfer sizes, each to 2^63
// - 1.
TEST_F(ManifestConnectTest, SizesMayAddUpToTheInt64RangeButNotPastIt)
{
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::string largest = std::to_string(SyncDirHttp::kMaxItemBytes);
    // 1024 items of 2^53 bytes make 2^63, one past the range.
    auto items = [](int count, const std::function<std::string(int)>& itemAt) {
        std::string out;
        for (int i = 0; i < count; ++i) out += (i ? "," : "") + itemAt(i);
        return out;
    };
    const struct {
        const char* name;
        std::string items;
        bool accepted;
    } cases[] = {
        {"sizes up to 2^63 - 1", items(1024, [&](int i) {
             // One byte less on the first item brings the sum from 2^63 down to 2^63 - 1, the
             // largest value that fits.
             return item("f" + std::to_string(i), i ? largest : std::to_string(SyncDirHttp::kMaxItemBytes - 1));
         }),
         true},
        {"sizes up to 2^63", items(1024, [&](int i) { return item("f" + std::to_string(i), largest); }), false},
        {"transfer sizes up to 2^63", items(1024, [&](int i) {
             // Sizes of 1 add up to just 1024, so only the zsize sum can be the reason for the
             // refusal.
             return item("f" + std::to_string(i), "1", kMd5A, ", \"zsize\": " + largest);
         }),
         false},
    };
    for (const auto& c : cases) {
        server.serveContent("/m/manifest.json", manifestText("5", c.items, ", \"stream\": \"all.bin\""));
        SyncDirHttp sync;
        ASSERT_TRUE(sync.init(server.url("/m/manifest.json"), fileUriFromPath(target.path().string())));
        const SyncInfo info = sync.connect();
        // The sum has to be caught in connect() already, before plan() could work with an
        // overflowed total.
        if (!c.accepted) {
            EXPECT_EQ(info.status, -1) << c.name;
            EXPECT_EQ(info.message, "sizes add up to more than " + std::to_string(max) + " bytes") << c.name;
            EXPECT_TRUE(sync.getItems().empty()) << c.name;
            continue;
        }
        ASSERT_EQ(info.status, 0) << c.name << ": " << info.message;
        EXPECT_EQ(info.bytes, max) << c.name;
        // No disk holds that much: the plan is refused, its sum exact.
        const SyncInfo planned = sync.plan();
        EXPECT_EQ(planned.status, -1) << c.name;
        EXPECT_NE(planned.message.find("the sync needs " + std::to_string(max) + " bytes"), std::string::npos)
            << c.name << ": " << planned.message;
        EXPECT_EQ(planned.bytes, max) << c.name;
        EXPECT_EQ(planned.files, 1024u) << c.name;
        // The 1024 items are all pending and follow each other without a gap, so they merge into
        // one range, whose end is the full sum.
        const auto ranges = sync.computeRanges();
        ASSERT_EQ(ranges.size(), 1u) << c.name;
        EXPECT_EQ(ranges[0].end, max) << c.name;
    }
}

TEST_F(ManifestConnectTest, ItemUrlsStreamPathAndSizes)
{
    // A zsize of 0 counts as no compressed form, so transferSize() falls back to the size, 3. The
    // second item has size 0 and an upper-case md5, which has to come out in lower case.
    const std::string items = item("a/b.bin", "3", kMd5A, ", \"zsize\": 0, \"properties\": \"windows\"") + "," +
                              item("e", "0", "D41D8CD98F00B204E9800998ECF8427E");
    // Without a base, items lie under content/ beside the manifest. With one, its path is resolved
    // as in a URI: /files has no final slash, so its last segment is replaced and the result is
    // /a/b.bin, while /files/ gives /files/a/b.bin.
    const struct {
        std::string extra;
        std::string remotePath;
        std::string streamPath;
    } cases[] = {
        {"", "/data/content/a/b.bin", ""},
        {", \"stream\": \"all.bin\"", "/data/content/a/b.bin", "/data/all.bin"},
        {", \"base\": \"http://elsewhere.invalid/files\"", "/a/b.bin", ""},
        {", \"base\": \"https://elsewhere.invalid:8080/files/\"", "/files/a/b.bin", ""},
    };
    for (const auto& c : cases) {
        server.serveContent("/data/manifest.json", manifestText("5", items, c.extra));
        SyncDirHttp sync;
        // The query ?x=1 must not leak into the paths derived from the manifest's own address.
        ASSERT_TRUE(sync.init(server.url("/data/manifest.json?x=1"), fileUriFromPath(target.path().string())));
        const SyncInfo info = sync.connect();
        ASSERT_EQ(info.status, 0) << info.message;
        const SyncItem& a = sync.getItems()[0];
        const Poco::URI remote(a.remoteUri);
        // Stays http even for the https base, so the scheme is not taken from the manifest.
        EXPECT_EQ(remote.getScheme(), "http") << c.extra;
        EXPECT_EQ(remote.getPath(), c.remotePath) << c.extra;
        EXPECT_EQ(sync.getStreamPath(), c.streamPath) << c.extra;
        EXPECT_FALSE(a.compressed);
        EXPECT_EQ(a.transferSize(), 3);
        EXPECT_EQ(a.properties, "windows");
        EXPECT_EQ(a.localPath, target.path() / "a" / "b.bin");
        EXPECT_EQ(sync.getItems()[1].size, 0);
        EXPECT_EQ(sync.getItems()[1].md5, "d41d8cd98f00b204e9800998ecf8427e");
    }
}

TEST_F(ManifestConnectTest, AFailedConnectKeepsTheItemsAndSyncChangesNothing)
{
    writeFile(source / "a.txt", "abc");
    publish();
    // A sync that went ahead would delete this file, as the manifest doesn't list it, so its
    // survival shows that nothing ran.
    writeFile(target / "unlisted.txt", "keep me");
    auto sync = makeSync();
    ASSERT_EQ(sync->connect().status, 0);
    ASSERT_EQ(sync->getItems().size(), 1u);

    ResponseFault fault;
    fault.status = 404;
    server.setFault(publication.manifestPath, fault);
    EXPECT_EQ(sync->connect().status, -1);
    EXPECT_EQ(sync->getItems().size(), 1u);
    // The items of the first connect() are still there, yet plan() and sync() have to refuse
    // because the latest connect() failed.
    EXPECT_EQ(sync->plan().status, -1);
    const SyncResult result = sync->sync();
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(readFile(target / "unlisted.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(target / "a.txt"));
}

TEST_F(ManifestConnectTest, ProgressCountsTheManifestAndCancelStopsConnect)
{
    writeFile(source / "a.txt", "abc");
    publish();
    auto sync = makeSync();
    const SyncInfo info = sync->connect();
    ASSERT_EQ(info.status, 0);
    const SyncProgress p = sync->getProgress();
    // The manifest's own bytes count as done, yet the fraction stays at 0, as they are no progress
    // on the files.
    EXPECT_EQ(p.doneBytes, static_cast<std::int64_t>(publication.manifest.toString(true).size()));
    EXPECT_EQ(p.fraction, 0.0f);

    auto cancelled = makeSync();
    // A cancel made before connect() has to stick: connect() must not clear it on starting, but
    // return 1 with an empty list.
    cancelled->cancel();
    const SyncInfo c = cancelled->connect();
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.message, "User cancelled");
    EXPECT_TRUE(cancelled->getItems().empty());
}

TEST_F(ManifestConnectTest, RefusedConnectionIsAStatusNotAThrow)
{
    int port = 0;
    {
        // Serves only to yield a port number. The host is destroyed at the end of the block, so
        // the address used below has no listener.
        datahost::testing::TestHost gone;
        port = gone.port();
    }
    SyncDirHttp sync;
    ASSERT_TRUE(sync.init("http://127.0.0.1:" + std::to_string(port) + "/m.json",
                          fileUriFromPath(target.path().string())));
    const SyncInfo info = sync.connect();
    EXPECT_EQ(info.status, -1);
    EXPECT_FALSE(info.message.empty());
}

}  // namespace
