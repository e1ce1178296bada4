/*
 * Runs the sync against a host that is slow, cuts connections, lists awkward names or announces
 * impossible sizes, and against a target that is short of room or hard to walk. HostileHostTest
 * publishes a real source folder and runs each test in both download modes; HostileManifestTest
 * covers hand-written manifests and cleanup. A test sets its fault on the server, or on a
 * PacedFront before it, and then goes through connect(), plan() and sync() in that order, checking
 * the status, the message and what lies in the target. The helper classes change process limits or
 * build deep folder chains, and undo this in their destructors.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "item_path.h"
#include "sync_fixture.h"
#include "syncdir/testing/paced_front.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

// Every entry name below `dir`, relative, folders included.
std::set<std::string> entriesBelow(const fs::path& dir)
{
    std::set<std::string> out;
    // The iterator does not descend into linked folders by default, so the set names what lies in
    // `dir` itself. An empty set means that not even a folder was created.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        out.insert(entry.path().lexically_relative(dir).string());
    return out;
}

// Builds a version 5 manifest by hand, so it can list a path that no file system call could
// create. Checksum and size are those of `content`, so a path the client accepts also passes as a
// finished download.
std::string oneItemManifest(const std::string& path, const std::string& content)
{
    lx::JsonValue item = lx::JsonValue::object();
    item["path"] = path;
    item["md5"] = md5Of(content);
    item["size"] = static_cast<long long>(content.size());
    lx::JsonValue doc = lx::JsonValue::object();
    doc["version"] = 5;
    doc["files"] = lx::JsonValue::object();
    doc["files"]["required"] = lx::JsonValue::array();
    doc["files"]["required"].push_back(item);
    return doc.toString(true);
}

// A chain of `depth` folders called `name` below `root`, made and removed through descriptors,
// so that its paths may pass the system's path limit; the deepest folder holds the file "f".
class FolderChain {
public:
    // Goes down one level per step relative to the parent's descriptor and closes the parent
    // straight after, so at most two descriptors are open at a time however deep the chain gets.
    // The result of mkdirat is not looked at: a folder that already exists is opened like a new
    // one, and a real failure shows when openat returns -1, which ends the loop.
    FolderChain(const fs::path& root, std::string name, int depth) : root_(root), name_(std::move(name))
    {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < depth && fd >= 0; ++i) {
            ::mkdirat(fd, name_.c_str(), 0777);
            const int child = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = child;
        }
        EXPECT_GE(fd, 0) << std::strerror(errno);
        // Without a deepest folder there is nowhere to put "f"; the failure is already recorded by
        // the expectation above.
        if (fd < 0) return;
        const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0666);
        EXPECT_GE(file, 0) << std::strerror(errno);
        ::close(file);
        ::close(fd);
    }
    // Lifts the chain one level at a time: "<name>/<name>" becomes "<name>" at the root.
    ~FolderChain()
    {
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
        // Both names stay short, since they are resolved from the root's descriptor. With the name
        // "d", each pass moves "d/d" to "lifted", removes the old "d" and renames "lifted" to "d",
        // so a chain of 1100 takes 1099 passes.
        const std::string inner = name_ + "/" + name_, lifted = "lifted";
        while (::renameat(fd, inner.c_str(), fd, lifted.c_str()) == 0) {
            // The inner folder has to be out of the way first, because a folder can be removed
            // only when it is empty.
            removeTop(fd);
            ::renameat(fd, lifted.c_str(), fd, name_.c_str());
        }
        // The rename fails once no inner folder is left, and the last folder of the chain remains
        // to be removed here.
        removeTop(fd);
        ::close(fd);
    }

private:
    // Removes the chain's top folder with the files in it.
    void removeTop(int rootFd) const
    {
        // fdopendir takes over the descriptor, so closedir closes it as well. If the folder cannot
        // be opened, fdopendir gets -1 and returns null, and the block is skipped.
        if (DIR* dir = ::fdopendir(::openat(rootFd, name_.c_str(), O_RDONLY | O_DIRECTORY))) {
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_type == DT_REG) ::unlinkat(::dirfd(dir), entry->d_name, 0);
            ::closedir(dir);
        }
        ::unlinkat(rootFd, name_.c_str(), AT_REMOVEDIR);
    }

    // Kept because the destructor opens the root again; no descriptor is held while the chain
    // exists.
    fs::path root_;
    std::string name_;
};

// Writes of this process stop at `bytes` per file with "File too large", as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit
        // fails with EFBIG instead, which the code under test can report.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Only the soft limit is lowered. The hard limit stays as saved, so the destructor may
        // raise the soft one again without privileges.
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0) << std::strerror(errno);
    }
    // The limit is lifted before the old handler returns; in the opposite order, a write in
    // between could still raise the signal with its default action.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Both download modes: per file (false) and from the stream file (true).
class HostileHostTest : public SyncFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The source folder, its files listed (and streamed) in bytewise order of their paths or, when
    // `reversed`, in the opposite order.
    void publishSource(bool reversed = false)
    {
        // Scans and publishes what lies in the source at the time of the call, so the files have
        // to be written first. Setting `options.stream` is what selects the stream mode; otherwise
        // each file has its own URL.
        ManifestOptions options;
        if (GetParam()) options.stream = "all.bin";
        std::vector<ManifestEntry> entries = scanFolder(source.path().string(), options);
        if (reversed) std::reverse(entries.begin(), entries.end());
        publication = publishEntries(server, "/data/", source.path().string(), scratch.path().string(), options,
                                     std::move(entries));
    }
    // The URL path that carries `file`'s bytes in this mode.
    std::string transferPath(const std::string& file) const
    {
        // In stream mode the answer is the same for every file, so a fault set on this path
        // affects the whole stream and not just `file`.
        return GetParam() ? "/data/all.bin" : "/data/content/" + file;
    }
};

// Each case delays one URL and expects the transfer to end as stalled, in connect() for the
// manifest and in sync() for a file. The last part runs the same limits without a fault, which
// shows that they end slow transfers and not ordinary ones.
TEST_P(HostileHostTest, ASlowOrEndlessAnswerEndsAsStalledNamingTheFile)
{
    const std::string content = randomContent(400, 7);
    writeFile(source / "slow.bin", content);
    publishSource();
    // Today's pacing ends after seconds, not never, so that a client without a deadline finishes
    // and fails the test instead of hanging it.
    PacedFault trickle;
    // At a byte every 20 ms the host delivers about 50 bytes/s, far below the 1000 required, and
    // the 400 bytes of the file would take some 8 seconds.
    trickle.pause = std::chrono::milliseconds(20);
    PacedFault endlessContinue;
    // 400 interim answers at 20 ms each also last about 8 seconds. They carry no content, so they
    // must not count as progress.
    endlessContinue.continueAnswers = 400;
    endlessContinue.pause = std::chrono::milliseconds(20);
    PacedFault continueThenTrickle = endlessContinue;
    // Five interim answers take about 100 ms, half of the 200 ms floor, so this case reaches the
    // trickling content before the limit can end it.
    continueThenTrickle.continueAnswers = 5;
    // The host's answers, delayed on their way.
    PacedFront front(static_cast<unsigned short>(server.port()));
    const std::string manifestUrl = front.url(publication.manifestPath);
    const std::string file = (target / "slow.bin").string();
    // `named` is what the message has to mention: the URL for the manifest and the local path for
    // a file. While the stream's answer has not begun, no file is being received yet, so the
    // message names the stream's path instead.
    const struct {
        const char* name;
        std::string urlPath;
        PacedFault fault;
        bool inConnect;
        std::string named;
    } cases[] = {
        {"a manifest sent a byte at a time", publication.manifestPath, trickle, true, manifestUrl},
        {"endless 100 Continue before the manifest", publication.manifestPath, endlessContinue, true, manifestUrl},
        {"a file sent a byte at a time", transferPath("slow.bin"), trickle, false, file},
        {"endless 100 Continue before a file", transferPath("slow.bin"), endlessContinue, false,
         GetParam() ? "/data/all.bin" : file},
        {"100 Continue, then a trickle", transferPath("slow.bin"), continueThenTrickle, false, file},
    };
    TransferLimits limits;
    // The two limits appear in the expected message as "0.2 s" and "1000 bytes/s"; a change here
    // needs the same change in the text checked below.
    limits.floor = std::chrono::milliseconds(200);
    limits.minBytesPerSecond = 1000;
    for (const auto& c : cases) {
        // All cases share one front, so the fault of the previous case has to go before the next
        // is set.
        front.clearFaults();
        front.setFault(c.urlPath, c.fault);
        auto sync = makeSync(manifestUrl);
        sync->setTransferLimits(limits);
        const SyncInfo connected = sync->connect();
        SyncResult result = connected;
        // A fault on a file leaves the manifest alone, so connect() and plan() must succeed before
        // sync() can meet it. In the manifest cases the result of connect() is the one checked.
        if (!c.inConnect) {
            ASSERT_EQ(connected.status, 0) << c.name << ": " << connected.message;
            ASSERT_EQ(sync->plan().status, 0) << c.name;
            result = sync->sync();
        }
        EXPECT_EQ(result.status, -1) << c.name;
        EXPECT_EQ(result.message.find("network error: transfer stalled: "), 0u) << c.name << ": " << result.message;
        EXPECT_NE(result.message.find(c.named), std::string::npos) << c.name << ": " << result.message;
        EXPECT_NE(result.message.find("at least 1000 bytes/s are needed after the first 0.2 s"), std::string::npos)
            << c.name << ": " << result.message;
        EXPECT_FALSE(fs::exists(target / "slow.bin")) << c.name;
    }
    // The same server answering at speed: the limits end nothing that keeps up.
    front.clearFaults();
    auto sync = makeSync(manifestUrl);
    sync->setTransferLimits(limits);
    const SyncResult result = runSync(*sync);
    EXPECT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(readFile(target / "slow.bin"), content);
}

// A host that sends 60 bytes and then goes silent must be reported with exactly that count, for
// the manifest as well as for a file.
TEST_P(HostileHostTest, AStalledAnswerNamesTheBytesReceived)
{
    writeFile(source / "stalled.bin", randomContent(400, 8));
    publishSource();
    PacedFront front(static_cast<unsigned short>(server.port()));
    const std::string manifestUrl = front.url(publication.manifestPath);
    PacedFault stall;
    // Less than the 400 bytes of the file, so the transfer is still incomplete when the host goes
    // silent.
    stall.stallAfterBytes = 60;
    const struct {
        const char* name;
        std::string urlPath;
        bool inConnect;
    } cases[] = {
        {"the manifest", publication.manifestPath, true},
        {"a file", transferPath("stalled.bin"), false},
    };
    // Long enough for 60 bytes on loopback to arrive before it ends, even on a busy machine.
    TransferLimits limits;
    limits.floor = std::chrono::milliseconds(500);
    limits.minBytesPerSecond = 1000;
    for (const auto& c : cases) {
        front.clearFaults();
        front.setFault(c.urlPath, stall);
        auto sync = makeSync(manifestUrl);
        sync->setTransferLimits(limits);
        SyncResult result = sync->connect();
        if (!c.inConnect) {
            ASSERT_EQ(result.status, 0) << c.name << ": " << result.message;
            ASSERT_EQ(sync->plan().status, 0) << c.name;
            result = sync->sync();
        }
        EXPECT_EQ(result.status, -1) << c.name;
        EXPECT_EQ(result.message.find("network error: transfer stalled: "), 0u) << c.name << ": " << result.message;
        EXPECT_NE(result.message.find("(60 bytes received in "), std::string::npos) << c.name << ": " << result.message;
    }
}

// A name that is another item's name followed by "." and that item's checksum is an item like any
// other: each file syncs, whichever comes first and whatever lies in the target.
TEST_P(HostileHostTest, AnItemNamedAfterAnotherItemsChecksumSyncsBesideIt)
{
    const std::string a = randomContent(3000, 21);
    // The checksum is that of "a", not of the sibling's own content, so the name looks like
    // something derived from "a" while being a listed item.
    const std::string sibling = "a." + md5Of(a);
    const struct {
        const char* name;
        std::string siblingContent;
        bool siblingFirst;    // listed (and streamed) before "a"
        bool siblingInPlace;  // up to date before the sync
    } cases[] = {
        {"same content, listed first", a, true, false},
        {"other content, listed first", randomContent(1000, 22), true, false},
        {"same content, already in place", a, false, true},
    };
    for (const auto& c : cases) {
        // Both folders start afresh, so no file of an earlier case counts as up to date or gets
        // listed again.
        fs::remove_all(source.path());
        fs::remove_all(target.path());
        fs::create_directories(target.path());
        writeFile(source / "a", a);
        writeFile(source / sibling, c.siblingContent);
        if (c.siblingInPlace) writeFile(target / sibling, c.siblingContent);
        // In bytewise order "a" comes before "a.<checksum>", so reversing the two entries lists
        // the sibling first.
        publishSource(c.siblingFirst);

        const SyncResult result = runSync(*makeSync());
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.message;
        EXPECT_EQ(entriesBelow(target.path()), (std::set<std::string>{"a", sibling})) << c.name;
        EXPECT_TRUE(readFile(target / "a") == a) << c.name;
        EXPECT_TRUE(readFile(target / sibling) == c.siblingContent) << c.name;
        // A second client must find nothing left to do. If one item had overwritten or removed the
        // other, its plan would hold at least one file.
        auto again = makeSync();
        ASSERT_EQ(again->connect().status, 0) << c.name;
        EXPECT_EQ(again->plan().files, 0u) << c.name;
    }
}

// The longest names leave no room for a suffix: 255 bytes is the limit for one name. Temporary
// names are built from the checksum and not from the item's name, so their length stays the same,
// and both an interrupted and a resumed sync must work for these items.
TEST_P(HostileHostTest, NamesUpToTheSystemLimitSyncAndResume)
{
    const std::string e = "\xc3\xa9";  // two bytes in UTF-8
    std::vector<std::string> names = {std::string(223, 'a'), std::string(240, 'b'), std::string(255, 'c')};
    // The loop stops at 254 bytes, which is 127 characters of two bytes each; the "d" added below
    // brings the name to 255.
    std::string accented;
    while (accented.size() + e.size() <= 254) accented += e;
    names.push_back(accented + "d");  // 255 bytes; a cut through a character would split one
    for (std::size_t i = 0; i < names.size(); ++i) writeFile(source / names[i], randomContent(20000, 10 + i));
    publishSource();

    // An interrupted transfer leaves a temporary file that the next sync finishes.
    ResponseFault cut;
    // The connection drops after 5000 of the first file's 20000 bytes. That file is first in
    // bytewise order, so no other file is finished before the sync fails.
    cut.dropAfterBytes = 5000;
    server.setFault(transferPath(names[0]), cut);
    auto first = makeSync();
    EXPECT_EQ(runSync(*first).status, -1);
    for (const std::string& entry : entriesBelow(target.path())) {
        EXPECT_LE(entry.size(), 255u) << entry;
        // None of the item names contains a dot, so an entry without one would be a file under its
        // final name.
        EXPECT_NE(entry.find('.'), std::string::npos) << entry;  // only the temporary file is there
    }
    server.clearFaults();
    // Forgets the requests of the interrupted run, so that those looked at below belong to the
    // second one.
    server.clearRequests();
    auto second = makeSync();
    const SyncResult result = runSync(*second);
    ASSERT_EQ(result.status, 0) << result.message;
    for (const std::string& name : names) EXPECT_EQ(readFile(target / name), readFile(source / name)) << name;
    EXPECT_EQ(entriesBelow(target.path()).size(), names.size());  // no temporary file left
    if (!GetParam()) {
        const auto resumed = requestsFor("/data/content/" + names[0]);
        ASSERT_EQ(resumed.size(), 1u);
        // Bytes 0 to 4999 are in the temporary file already, so the single request starts at
        // offset 5000 and asks for the remaining 15000.
        EXPECT_EQ(resumed[0].range, "bytes=5000-");
    }
}

// The message must name the temporary file, since that is the file being written when the limit
// strikes.
TEST_P(HostileHostTest, AFailedWriteNamesTheFileAndTheReasonAndLeavesNoPartialFile)
{
    writeFile(source / "small.txt", "small");
    writeFile(source / "large.bin", randomContent(300000, 3));
    publishSource();
    auto sync = makeSync();
    ASSERT_EQ(sync->connect().status, 0);
    ASSERT_EQ(sync->plan().status, 0);
    SyncResult result;
    {
        // The limit of 65536 bytes lets small.txt through and stops large.bin, with its 300000
        // bytes, part of the way. It covers sync() alone and is gone before the results are
        // checked.
        const FileSizeLimit limit(64 * 1024);
        result = sync->sync();
    }
    EXPECT_EQ(result.status, -1);
    // The temporary name follows from the checksum of the content, so the test can work out the
    // path beforehand.
    const std::string part = (target / detail::temporaryNameFor(md5Of(readFile(source / "large.bin")))).string();
    EXPECT_EQ(result.message, "cannot write " + part + ": " + std::strerror(EFBIG));
    // Unlike a dropped connection, after which the partial file stays for resuming, a failed write
    // must leave none behind.
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(target / "large.bin"));
}

TEST_P(HostileHostTest, APlanLargerThanTheFreeSpaceFailsBeforeDownloading)
{
    const std::int64_t available = static_cast<std::int64_t>(fs::space(target.path()).available);
    // Twice the free space plus 1 GiB: with 10 GiB free this announces 21 GiB. The margin keeps
    // the size too large even if space is freed during the test, and the upper bound keeps it
    // within what one item may have.
    const std::int64_t announced = std::min<std::int64_t>(SyncDirHttp::kMaxItemBytes, 2 * available + (1ll << 30));
    writeFile(source / "huge.bin", "not really");
    publishSource();
    // Only the manifest is changed; the file behind it keeps its 10 bytes. republish() then has to
    // run for the client to see the new size.
    manifestItem("huge.bin")["size"] = static_cast<long long>(announced);
    republish();
    auto sync = makeSync();
    ASSERT_EQ(sync->connect().status, 0);
    // connect() has fetched the manifest by now. Clearing the list here makes any request seen
    // later one that plan() sent.
    server.clearRequests();
    const SyncInfo planned = sync->plan();
    EXPECT_EQ(planned.status, -1);
    const std::string needs = "Not enough free space in " + target.path().string() + ": the sync needs " +
                              std::to_string(announced) + " bytes, ";
    EXPECT_EQ(planned.message.find(needs), 0u) << planned.message;
    EXPECT_NE(planned.message.find(" bytes are free"), std::string::npos) << planned.message;
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(entriesBelow(target.path()).empty());
}

// The generator turns the parameter into the readable endings "PerFile" and "Stream" of the test
// names.
INSTANTIATE_TEST_SUITE_P(PerFileAndStream, HostileHostTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Stream" : "PerFile"; });

class HostileManifestTest : public SyncFixture {};

TEST_F(HostileManifestTest, PathsTooDeepOrTooLongAreRefusedBeforeAnythingIsCreated)
{
    // Gives `count` folders and a file "f" below them, so the path has count + 1 levels: 2999
    // folders make 3000 levels, and 63 make the 64 that are still accepted.
    const auto repeated = [](const std::string& segment, int count) {
        std::string path;
        for (int i = 0; i < count; ++i) path += segment + "/";
        return path + "f";
    };
    // Twenty such folders and "f" make 20 * 251 + 1 = 5021 bytes in only 21 levels, with no name
    // above 255. Neither of the other two rules applies, so the total length must be what refuses
    // the path.
    const std::string longName(250, 'n');
    const struct {
        const char* name;
        std::string path;
        std::string problem;  // empty: accepted
    } cases[] = {
        {"3000 folders deep", repeated("a", 2999), "(3000 levels deep (at most 64))"},
        {"65 levels", repeated("a", 64), "(65 levels deep (at most 64))"},
        {"a name of 256 bytes", "a/" + std::string(256, 'x'), "(a name of 256 bytes (at most 255))"},
        {"past the path limit in 20 long names", repeated(longName, 20), "bytes with its temporary file (at most "},
        {"64 levels", repeated("a", 63), ""},
        {"a name of 255 bytes", "a/" + std::string(255, 'x'), ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(target.path());
        fs::create_directories(target.path());
        server.serveContent("/m/manifest.json", oneItemManifest(c.path, "content"));
        // The content is served for refused paths too, so a client that wrongly accepted one could
        // go on to create folders, and the check for an empty target would notice.
        server.serveContent("/m/content/" + c.path, "content", "application/octet-stream");
        auto sync = makeSync(server.url("/m/manifest.json"));
        const SyncResult result = runSync(*sync);
        if (c.problem.empty()) {
            EXPECT_EQ(result.status, 0) << c.name << ": " << result.message;
            EXPECT_EQ(readFile(detail::appendSegments(target.path(), c.path)), "content") << c.name;
            continue;
        }
        EXPECT_EQ(result.status, -1) << c.name;
        EXPECT_EQ(result.message.find("Path in manifest too long for this system "), 0u) << c.name << ": "
                                                                                        << result.message;
        EXPECT_NE(result.message.find(c.problem), std::string::npos) << c.name << ": " << result.message;
        // The first case has a path of 5999 bytes, so the message can stay this short only by
        // abbreviating it.
        EXPECT_LT(result.message.size(), 300u) << c.name;
        EXPECT_TRUE(entriesBelow(target.path()).empty()) << c.name;
    }
}

// Cleanup removes files the manifest does not list, but folders too deep to walk must not make the
// sync fail or keep it from removing stale files elsewhere.
TEST_F(HostileManifestTest, CleanupPassesOverWhatItCannotReach)
{
    writeFile(source / "kept.txt", "kept");
    publish();
    writeFile(target / "stale.txt", "stale");
    // What a hostile manifest may have left: a chain deeper than the descriptor limit, one past the path limit.
    const FolderChain deep(target.path(), "d", 1100);
    // 20 names of 250 bytes, each with its slash, add up to 5020 bytes below the target.
    const FolderChain longNames(target.path(), std::string(250, 'n'), 20);
    // Lies two levels down in the deep chain, so it shows that cleanup works inside the chain and
    // does not pass over the whole of it.
    writeFile(target / "d/d/stale.txt", "stale within reach");
    auto sync = makeSync();
    const SyncResult result = runSync(*sync);
    EXPECT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(readFile(target / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(target / "stale.txt"));
    // What lies within reach is still cleaned.
    EXPECT_FALSE(fs::exists(target / "d/d/stale.txt"));
}

}  // namespace
