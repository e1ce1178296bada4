/*
 * Syncs a generated tree of 300 files in both download modes, compares each file with its source,
 * and then runs a second client over the same target. That client must find everything up to date
 * and request nothing but the manifest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <random>

#include "sync_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

// Some 300 files, about 50 MB, in nested folders; a few empty and a few compressible.
void generateTree(const fs::path& root)
{
    // A fixed seed gives the same sizes and contents in each run, so a failure can be repeated.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 300; ++i) {
        // Multiples of 37 from 0 to 296 give 9 empty files. The other 291 average about 170000
        // bytes, which makes the 50 MB in total.
        const std::size_t size = i % 37 == 0 ? 0 : static_cast<std::size_t>(rng() % 340000);
        std::string content(size, '\0');
        if (i % 10 == 0) {
            // Runs of 64 equal letters compress well. File 10, for instance, starts with 64 times
            // "d", as 10 % 7 is 3.
            for (std::size_t k = 0; k < size; ++k) content[k] = static_cast<char>('a' + (k / 64 + i) % 7);
        } else {
            // Fills whole groups of 8 bytes and leaves a rest of up to 7 as zeros, so the copy
            // never passes the end: with 20 bytes, the last 4 stay zero.
            for (std::size_t k = 0; k + 8 <= size; k += 8) {
                const std::uint64_t v = rng();
                std::memcpy(&content[k], &v, 8);
            }
        }
        writeFile(root / ("dir " + std::to_string(i % 7)) / ("sub" + std::to_string(i % 3)) /
                      ("file " + std::to_string(i) + ".bin"),
                  content);
    }
}

class LargeTreeTest : public SyncFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(LargeTreeTest, FullSyncThenASecondRunTransfersNothing)
{
    const bool stream = GetParam();
    generateTree(source.path());
    ManifestOptions options;
    if (stream) options.stream = "stream.bin";
    // Matches the numbers ending in 0, such as "file 10.bin", which are the files generateTree()
    // fills with repeated letters.
    options.compress = [](const std::string& path, std::int64_t) { return path.find("0.bin") != std::string::npos; };
    publish(options);

    auto first = makeSync();
    ASSERT_EQ(first->connect().status, 0);
    const SyncInfo planned = first->plan();
    EXPECT_EQ(planned.files, 300u);
    // About 42 million bytes, a lower bound well under the expected 50 MB.
    EXPECT_GT(planned.bytes, 40ll << 20);
    const SyncResult result = first->sync();
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_FLOAT_EQ(first->getProgress().fraction, 1.0f);
    for (const ManifestEntry& e : publication.entries)
        ASSERT_TRUE(readFile(target / e.path) == readFile(source / e.path)) << e.path;

    // Drops the requests of the first run, so the count below is that of the second client alone.
    server.clearRequests();
    auto second = makeSync();
    ASSERT_EQ(second->connect().status, 0);
    const SyncInfo replanned = second->plan();
    EXPECT_EQ(replanned.files, 0u);
    EXPECT_EQ(replanned.upToDateFiles, 300u);
    // The transfer total includes files that are already in place, so equal numbers mean that
    // nothing remains to be fetched.
    EXPECT_EQ(replanned.transferBytes, replanned.upToDateTransferBytes);
    EXPECT_EQ(second->sync().status, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, publication.manifestPath);
}

INSTANTIATE_TEST_SUITE_P(PerFileAndStream, LargeTreeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Stream" : "PerFile";
                         });

}  // namespace
