/*
 * Tests the compressor and the stream reader against each other and against zlib itself, on bytes
 * from a seeded generator so that failures repeat. Inputs are compressed members joined with raw
 * bytes, or members cut, overwritten or limited by an allowance. Besides the decoded bytes, the
 * cases check memberEnded() and what the next raw read returns, because a reader that takes too
 * much or too little shows up there.
 */
#include "syncdir_gzip/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

using syncdir::gzip::StreamReader;

// Six random bits per byte keep the compressed form near three quarters of the input, so long
// inputs span many buffer refills.
std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0x3f);  // compressible but not trivial
    return s;
}

// Stops at the first 0, which also comes from truncated input, so callers check memberEnded()
// themselves. chunk must not be 0, or nothing is read.
std::string readWholeMember(StreamReader& reader, std::size_t chunk)
{
    std::string out;
    std::string buf(chunk, '\0');
    reader.beginMember();
    while (std::size_t n = reader.readMember(&buf[0], buf.size())) out.append(buf.data(), n);
    return out;
}

TEST(GzipStreamReader, MembersAndRawBytesShareOneBufferWithoutReadingAhead)
{
    const std::string a = randomBytes(100000, 1), b = randomBytes(3, 2), raw = randomBytes(5000, 3);
    const std::string za = syncdir::gzip::compress(a), zb = syncdir::gzip::compress(b);
    // The empty member at the end checks that a trailer is reached even when there is nothing to
    // decode.
    const std::string body = za + zb + raw + syncdir::gzip::compress("");
    // Small chunks fill the output on nearly every call, so inflate has to resume in the middle of
    // its data; 8192 lets one call span several refills.
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(8192)}) {
        std::istringstream in(body);
        StreamReader reader(in, 8192);
        EXPECT_EQ(readWholeMember(reader, chunk), a);
        EXPECT_TRUE(reader.memberEnded());
        // The input is buffered 8192 bytes at a time, so equality shows that consumed() follows
        // what inflate took, not what was read ahead.
        EXPECT_EQ(reader.consumed(), static_cast<std::int64_t>(za.size()));
        EXPECT_EQ(readWholeMember(reader, chunk), b);
        EXPECT_EQ(reader.consumed(), static_cast<std::int64_t>(za.size() + zb.size()));
        std::string got(raw.size(), '\0');
        ASSERT_EQ(reader.readRaw(&got[0], got.size()), raw.size());
        EXPECT_EQ(got, raw);
        EXPECT_EQ(readWholeMember(reader, chunk), "");
        EXPECT_TRUE(reader.memberEnded());
        char c;
        EXPECT_EQ(reader.readRaw(&c, 1), 0u);
    }
}

TEST(GzipStreamReader, FinishMemberConsumesTheTrailerAndCountsSurplus)
{
    const std::string a = randomBytes(20000, 4);
    std::istringstream in(syncdir::gzip::compress(a) + "XY");
    StreamReader reader(in);
    reader.beginMember();
    // Ten bytes short, so the member cannot have ended yet and finishMember has exactly 10 left to
    // count.
    std::string buf(a.size() - 10, '\0');
    std::size_t got = 0;
    while (got < buf.size()) got += reader.readMember(&buf[got], buf.size() - got);
    EXPECT_FALSE(reader.memberEnded());
    EXPECT_EQ(reader.finishMember(), 10);
    char xy[2];
    ASSERT_EQ(reader.readRaw(xy, 2), 2u);
    // Getting these two bytes shows that the trailer was consumed and nothing after it.
    EXPECT_EQ(std::string(xy, 2), "XY");
}

TEST(GzipStreamReader, AMemberTakesNoMoreInputThanAllowed)
{
    const std::string a = randomBytes(50000, 7);
    const std::string z = syncdir::gzip::compress(a);
    const std::int64_t length = static_cast<std::int64_t>(z.size());
    // The allowances stop the reader in the last byte of the trailer, in the middle of the data
    // and inside the gzip header.
    for (const std::int64_t allowed : {length - 1, length / 2, std::int64_t(1)}) {
        std::istringstream in(z + "XY");
        StreamReader reader(in);
        reader.beginMember(allowed);
        std::string buf(4096, '\0');
        std::size_t decoded = 0;
        while (std::size_t n = reader.readMember(&buf[0], buf.size())) decoded += n;
        // Not strictly less: with length - 1 all the data can be decoded, and only the trailer is
        // incomplete.
        EXPECT_LE(decoded, a.size()) << allowed;
        EXPECT_FALSE(reader.memberEnded()) << allowed;
        // The allowance is used up completely but not exceeded, although the following bytes are
        // already buffered.
        EXPECT_EQ(reader.consumed(), allowed);
    }
    std::istringstream in(z + "XY");
    StreamReader reader(in);
    reader.beginMember(length);
    // The spare byte keeps the last request above zero; a request for 0 bytes returns at once and
    // could leave the trailer unread.
    std::string whole(a.size() + 1, '\0');
    std::size_t got = 0;
    while (std::size_t n = reader.readMember(&whole[got], whole.size() - got)) got += n;
    EXPECT_EQ(got, a.size());
    EXPECT_TRUE(reader.memberEnded());
    char xy[2];
    ASSERT_EQ(reader.readRaw(xy, 2), 2u);
    EXPECT_EQ(std::string(xy, 2), "XY");
}

TEST(GzipStreamReader, TruncatedMemberEndsShortAndCorruptMemberThrows)
{
    const std::string a = randomBytes(50000, 5);
    const std::string z = syncdir::gzip::compress(a);
    {
        // Truncation is no exception: the reader returns what it could decode and leaves
        // memberEnded() false.
        std::istringstream in(z.substr(0, z.size() / 2));
        StreamReader reader(in);
        std::string got = readWholeMember(reader, 4096);
        EXPECT_LT(got.size(), a.size());
        EXPECT_FALSE(reader.memberEnded());
    }
    {
        std::string bad = z;
        // Starts behind the 10-byte gzip header, so the damage hits the compressed data and not
        // the header check.
        for (std::size_t i = 20; i < 60; ++i) bad[i] = static_cast<char>(0xff);
        std::istringstream in(bad);
        StreamReader reader(in);
        EXPECT_THROW(readWholeMember(reader, 4096), std::runtime_error);
    }
}

TEST(GzipMemberStream, ReadsOneMemberAsAStreamAndLeavesWhatFollows)
{
    const std::string a = randomBytes(200000, 8);
    std::istringstream in(syncdir::gzip::compress(a) + "tail");
    // Buffers of 1000 and 777 bytes run out at different points, so input and output refills do
    // not line up.
    StreamReader reader(in, 1000);
    reader.beginMember();
    syncdir::gzip::MemberStream decoded(reader, 777);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string got((std::istreambuf_iterator<char>(decoded)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, a);
    EXPECT_TRUE(reader.memberEnded());
    char tail[8] = {};
    // Asks for 8 bytes but expects 4: the rest of the input and no more.
    EXPECT_EQ(reader.readRaw(tail, sizeof tail), 4u);
    EXPECT_EQ(std::string(tail, 4), "tail");

    std::string bad = syncdir::gzip::compress(a);
    for (std::size_t i = 20; i < 60; ++i) bad[i] = static_cast<char>(0xff);
    std::istringstream corrupt(bad);
    StreamReader badReader(corrupt);
    badReader.beginMember();
    syncdir::gzip::MemberStream badStream(badReader);
    char buffer[4096];
    // istream::read catches what the buffer throws and sets badbit; because the stream's exception
    // mask holds badbit, the original runtime_error is rethrown.
    EXPECT_THROW(badStream.read(buffer, sizeof buffer), std::runtime_error);
}

TEST(GzipCompress, IsDeterministicAndDecodesWithZlib)
{
    const std::string a = randomBytes(70000, 6);
    const std::string z = syncdir::gzip::compress(a);
    EXPECT_EQ(z, syncdir::gzip::compress(a));
    // 18 bytes are the 10-byte header plus the 8-byte trailer, the least a gzip member can have
    // around its data.
    ASSERT_GE(z.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x8b);
    // An independent decode through zlib's own gzip reader.
    z_stream zs{};
    ASSERT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
    // The 16 spare bytes let a result that is too long show up in total_out instead of being cut
    // to the expected size.
    std::string out(a.size() + 16, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    zs.avail_in = static_cast<uInt>(z.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    // All input and enough room are given at once, so one call must finish; Z_STREAM_END also
    // means that the checksum and length in the trailer matched.
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(out, a);
}

}  // namespace
