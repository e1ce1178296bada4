#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "syncdir_manifest/manifest_writer.h"
#include "syncdir_manifest/md5.h"

namespace {

struct Vector {
    const char* name;
    std::string text;
    const char* digest;
};

// The test suite of RFC 1321, and a text much longer than a hashing buffer.
const Vector kVectors[] = {
    {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"alphanumerics", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"eight times 1234567890", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"a million a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
};

}  // namespace

TEST(Md5, DigestsOfTheReferenceTexts)
{
    syncdir::Md5 shared;  // handed to md5Hex for every text, with something left in it each time
    for (const Vector& v : kVectors) {
        syncdir::Md5 md5;
        md5.update(v.text.data(), v.text.size());
        EXPECT_EQ(md5.hexDigest(), v.digest) << v.name;
        std::istringstream in(v.text);
        EXPECT_EQ(syncdir::md5Hex(in), v.digest) << v.name;
        std::istringstream again(v.text);
        shared.update("left over", 9);
        EXPECT_EQ(syncdir::md5Hex(again, shared), v.digest) << v.name;
    }
}

TEST(Md5, PiecesGiveTheWholeTextsDigestAndADigestStartsOver)
{
    const Vector& million = kVectors[7];
    syncdir::Md5 md5;
    // uneven pieces across block boundaries, as a network read hands them over
    for (std::size_t at = 0, piece = 1; at < million.text.size(); at += piece, piece = piece * 3 % 8191 + 1)
        md5.update(million.text.data() + at, std::min(piece, million.text.size() - at));
    EXPECT_EQ(md5.hexDigest(), million.digest);
    // after a digest, and after a reset, only what comes next counts
    md5.update("abc", 3);
    EXPECT_EQ(md5.hexDigest(), kVectors[2].digest);
    md5.update("junk", 4);
    md5.reset();
    md5.update("a", 1);
    EXPECT_EQ(md5.hexDigest(), kVectors[1].digest);
    syncdir::Md5 moved = std::move(md5);
    moved.update("message digest", 14);
    EXPECT_EQ(moved.hexDigest(), kVectors[3].digest);
}

// Taken on its own thread, the digest is the same, piece by piece, also with more pieces
// queued than the queue holds; reset and a digest start over after the pieces handed over.
TEST(BackgroundMd5, GivesTheDigestsOfTheReferenceTexts)
{
    syncdir::BackgroundMd5 md5;
    for (const Vector& v : kVectors) {
        for (std::size_t at = 0; at < v.text.size(); at += 1000)
            md5.update(v.text.data() + at, std::min<std::size_t>(1000, v.text.size() - at));
        EXPECT_EQ(md5.hexDigest(), v.digest) << v.name;
    }
    md5.update("junk", 4);
    md5.reset();
    md5.update("abc", 3);
    EXPECT_EQ(md5.hexDigest(), kVectors[2].digest);
    // the pieces are copies: a buffer reused at once changes nothing
    std::string buffer = "message ";
    md5.update(buffer.data(), buffer.size());
    buffer = "digest";
    md5.update(buffer.data(), buffer.size());
    buffer = "overwritten";
    EXPECT_EQ(md5.hexDigest(), kVectors[3].digest);
}

// Each index once, with the Md5 of the thread that runs it (a shared one would mix the texts of
// two threads). Where two threads are asked for, the first index waits until another has begun,
// so that two surely run side by side.
TEST(ForEachWithMd5, EveryIndexRunsOnceOnAtMostTheThreadsAskedEachWithItsOwnMd5)
{
    const struct {
        std::size_t count;
        unsigned threads;
    } cases[] = {{0, 4}, {1, 4}, {3, 4}, {200, 4}, {50, 1}, {10, 0}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " on " << c.threads);
        const bool sideBySide = c.count >= 2 && c.threads >= 2;
        std::vector<std::string> digests(c.count);
        std::vector<std::atomic<int>> runs(c.count);
        std::mutex mutex;
        std::condition_variable begun;
        std::size_t started = 0;
        std::map<const syncdir::Md5*, std::set<std::thread::id>> users;
        syncdir::forEachWithMd5(c.count, c.threads, [&](std::size_t i, syncdir::Md5& md5) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                users[&md5].insert(std::this_thread::get_id());
                ++started;
                begun.notify_all();
                if (i == 0 && sideBySide) begun.wait(lock, [&] { return started >= 2; });
            }
            const std::string text = std::string(1000 + i, 'a' + static_cast<char>(i % 26));
            md5.update(text.data(), text.size());
            digests[i] = md5.hexDigest();
            ++runs[i];
        });
        std::set<std::thread::id> threads;
        for (const auto& [md5, ids] : users) {
            EXPECT_EQ(ids.size(), 1u);
            threads.insert(ids.begin(), ids.end());
        }
        for (std::size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(runs[i], 1) << i;
            std::istringstream in(std::string(1000 + i, 'a' + static_cast<char>(i % 26)));
            EXPECT_EQ(digests[i], syncdir::md5Hex(in)) << i;
        }
        EXPECT_LE(threads.size(), std::max(1u, c.threads));
        if (sideBySide) {
            EXPECT_GE(threads.size(), 2u);
        }
    }
}

TEST(ForEachWithMd5, TheFirstFailureStopsTheRestAndIsRethrown)
{
    std::atomic<std::size_t> runs{0};
    try {
        syncdir::forEachWithMd5(100000, 4, [&](std::size_t i, syncdir::Md5&) {
            ++runs;
            if (i == 0) throw std::runtime_error("cannot read the first file");
        });
        FAIL() << "the failure was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot read the first file");
    }
    EXPECT_LT(runs.load(), 100000u);
}
