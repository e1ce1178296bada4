#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
    for (const Vector& v : kVectors) {
        syncdir::Md5 md5;
        md5.update(v.text.data(), v.text.size());
        EXPECT_EQ(md5.hexDigest(), v.digest) << v.name;
        std::istringstream in(v.text);
        EXPECT_EQ(syncdir::md5Hex(in), v.digest) << v.name;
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
