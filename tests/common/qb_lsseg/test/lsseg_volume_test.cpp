/*
 * Checks how a raw byte scan becomes the grids used for segmentation: padding to multiples of 32,
 * conversion to floats, optional halving, loading by path and release. The tests feed a synthetic
 * scan whose values depend on position, then compare single voxels between the scan and the grids.
 * Both are addressed through one index helper that takes the grid's own size, since the same
 * position has a different offset in each.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qb/resources.h"
#include "qb_lsseg/lsseg_volume.h"
#include "qb/testing/temp_folder.h"

namespace {

using Size = LSSegVolume::Size;

// x runs fastest, then y, then z. The last voxel of the scan, (180, 216, 180), gives 180 + 181 *
// (216 + 180 * 217) = 7109136, one less than the voxel count.
std::size_t at(const Size& s, int x, int y, int z)
{
    return static_cast<std::size_t>(x) + static_cast<std::size_t>(s[0]) * (y + static_cast<std::size_t>(z) * s[1]);
}

// A scan whose voxels differ by position (and wrap through all byte values).
std::vector<std::uint8_t> patternScan()
{
    const Size s = LSSegVolume::kScanSize;
    std::vector<std::uint8_t> bytes(LSSegVolume::voxelCount(s));
    // The cast keeps the sum modulo 256: voxel (97, 13, 150) gives 679 + 39 + 1650 = 2368, stored
    // as 64. A swapped axis or a wrong stride therefore shows up as a wrong value.
    for (int z = 0; z < s[2]; ++z)
        for (int y = 0; y < s[1]; ++y)
            for (int x = 0; x < s[0]; ++x) bytes[at(s, x, y, z)] = static_cast<std::uint8_t>(x * 7 + y * 3 + z * 11);
    return bytes;
}

// Returns the message of a thrown std::exception, or an empty string when body finishes normally,
// so a missing error fails the comparison.
std::string errorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(LSSegVolume, PadsEachDimensionToTheNextMultipleOf32)
{
    // Exact multiples stay as they are and the rest round up: 181 becomes 6 * 32 = 192, 33 becomes
    // 64, and 1 becomes a full 32.
    struct Case {
        const char* name;
        Size size;
        Size padded;
    } const cases[] = {
        {"scan", {181, 217, 181}, {192, 224, 192}},
        {"already multiples", {32, 64, 192}, {32, 64, 192}},
        {"one above", {33, 1, 65}, {64, 32, 96}},
    };
    for (const Case& c : cases) EXPECT_EQ(LSSegVolume::paddedSizeOf(c.size), c.padded) << c.name;
}

TEST(LSSegVolume, CopiesTheScanIntoZeroPaddedGridsAtTheSamePositions)
{
    const std::vector<std::uint8_t> bytes = patternScan();
    LSSegVolume v;
    v.fromBytes(bytes, "media/20/lsseg/brain.rawb");

    EXPECT_EQ(v.size, (Size{181, 217, 181}));
    EXPECT_EQ(v.paddedSize, (Size{192, 224, 192}));
    EXPECT_EQ(v.format, 1);
    EXPECT_EQ(v.baseName, "media/20/lsseg/brain.");  // the path without its last four characters
    EXPECT_EQ(v.extension, "awb");
    ASSERT_EQ(v.paddedFloats.size(), 192u * 224u * 192u);
    ASSERT_EQ(v.floats.size(), bytes.size());

    // The corners of the scan and one voxel within it. Position (0, 1, 0) is offset 181 in the
    // scan but 192 in the padded grid, so a plain block copy would fail here.
    struct Voxel {
        int x, y, z;
    } const inside[] = {{0, 0, 0}, {180, 0, 0}, {0, 216, 0}, {0, 0, 180}, {180, 216, 180}, {97, 13, 150}};
    for (const Voxel& p : inside) {
        const std::uint8_t expected = bytes[at(v.size, p.x, p.y, p.z)];
        EXPECT_EQ(v.paddedBytes[at(v.paddedSize, p.x, p.y, p.z)], expected) << p.x << "," << p.y << "," << p.z;
        EXPECT_EQ(v.paddedFloats[at(v.paddedSize, p.x, p.y, p.z)], static_cast<float>(expected));
        EXPECT_EQ(v.floats[at(v.size, p.x, p.y, p.z)], static_cast<float>(expected));
    }
    // Starts one step past the scan on each axis and ends at the far corner of the padded grid;
    // one coordinate outside the scan is enough to make a voxel padding.
    const Voxel padding[] = {{181, 0, 0}, {191, 216, 180}, {0, 217, 0}, {5, 223, 7}, {0, 0, 181}, {191, 223, 191}};
    for (const Voxel& p : padding) {
        EXPECT_EQ(v.paddedBytes[at(v.paddedSize, p.x, p.y, p.z)], 0) << p.x << "," << p.y << "," << p.z;
        EXPECT_EQ(v.paddedFloats[at(v.paddedSize, p.x, p.y, p.z)], 0.0f);
    }
}

TEST(LSSegVolume, HalvingAveragesEachTwoByTwoByTwoBlock)
{
    const std::vector<std::uint8_t> bytes = patternScan();
    LSSegVolume full;
    full.fromBytes(bytes, "v.rawb");
    LSSegVolume half;
    half.fromBytes(bytes, "v.rawb");
    half.halve();

    EXPECT_EQ(half.paddedSize, (Size{96, 112, 96}));
    EXPECT_EQ(half.size, (Size{181, 217, 181}));  // the scan size stays
    ASSERT_EQ(half.paddedFloats.size(), 96u * 112u * 96u);
    // Includes the seam between scan and padding. Half voxel (90, 108, 90) covers x 180 to 181, y
    // 216 to 217 and z 180 to 181, where one voxel of eight belongs to the scan: 48 / 8 = 6. Voxel
    // (95, 111, 95) averages padding alone.
    struct Voxel {
        int x, y, z;
    } const probes[] = {{0, 0, 0}, {1, 0, 0}, {95, 111, 95}, {90, 108, 90}, {40, 3, 77}, {47, 60, 2}};
    for (const Voxel& p : probes) {
        float sum = 0.0f;
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) sum += full.paddedFloats[at(full.paddedSize, 2 * p.x + i, 2 * p.y + j, 2 * p.z + k)];
        EXPECT_FLOAT_EQ(half.paddedFloats[at(half.paddedSize, p.x, p.y, p.z)], sum / 8.0f)
            << p.x << "," << p.y << "," << p.z;
    }
}

TEST(LSSegVolume, RefusesAShortFileWithAClearError)
{
    std::vector<std::uint8_t> bytes = patternScan();
    bytes.pop_back();
    bytes.shrink_to_fit();  // a read past the end would leave the allocation
    LSSegVolume v;
    const std::string error = errorOf([&] { v.fromBytes(bytes, "media/20/lsseg/brain.rawb"); });
    // Compares the first line alone; without a line break, find returns npos and substr keeps the
    // whole message.
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "Volume file too short: media/20/lsseg/brain.rawb holds 7109136 bytes, 7109137 needed");
    // The refusal comes before any grid is filled or size set, so the object is still in its empty
    // state.
    EXPECT_TRUE(v.paddedFloats.empty());
    EXPECT_EQ(v.paddedSize, (Size{0, 0, 0}));
}

TEST(LSSegVolume, LoadsThroughTheReadPath)
{
    qb::testing::TempFolder folder("lsseg volume");
    const std::vector<std::uint8_t> bytes = patternScan();
    qb::testing::writeFile(folder.file("media/20/lsseg/brain.rawb"), std::string(bytes.begin(), bytes.end()));
    qb::testing::writeFile(folder.file("media/20/lsseg/short.rawb"), std::string(1000, '\x10'));
    // load gets relative names, so the read path has to point at the folder before the first call.
    qb::Resources::instance().setReadPath(folder.path());

    LSSegVolume v;
    v.load("media/20/lsseg/brain.rawb");
    EXPECT_EQ(v.raw, bytes);
    // The last voxel is 3888 modulo 256 = 48, not zero, so it cannot be mistaken for padding.
    EXPECT_EQ(v.paddedFloats[at(v.paddedSize, 180, 216, 180)], static_cast<float>(bytes.back()));

    EXPECT_NE(errorOf([&] { v.load("media/20/lsseg/short.rawb"); }).find("holds 1000 bytes"), std::string::npos);
    EXPECT_EQ(errorOf([&] { v.load("media/20/lsseg/missing.rawb"); }), "FILE_OPEN_FAILED");
}

TEST(LSSegVolume, ReleaseFreesTheGridsAndZeroesTheSizes)
{
    LSSegVolume v;
    v.fromBytes(patternScan(), "v.rawb");
    v.release();
    EXPECT_TRUE(v.raw.empty() && v.floats.empty() && v.paddedBytes.empty() && v.paddedFloats.empty());
    EXPECT_EQ(v.size, (Size{0, 0, 0}));
    EXPECT_EQ(v.paddedSize, (Size{0, 0, 0}));
}
