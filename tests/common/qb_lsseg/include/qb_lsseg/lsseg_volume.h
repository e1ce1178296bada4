#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The level-set input volume: a headerless file of one unsigned byte per voxel, x fastest,
// then y, then z, of the scan size; padded with zeros to multiples of 32 for the kernels and
// optionally halved. Every grid is stored x fastest: (x, y, z) at x + W * (y + z * H).
class LSSegVolume {
public:
    using Size = std::array<std::int32_t, 3>;

    // The scan the test reads.
    static constexpr Size kScanSize{181, 217, 181};
    static constexpr std::int32_t kPadMultiple = 32;
    static constexpr std::int32_t kFormat = 1;

    // Each dimension raised to the next multiple of 32 (unchanged when it is one).
    static Size paddedSizeOf(const Size& size);
    static std::uint64_t voxelCount(const Size& size);

    LSSegVolume() = default;
    ~LSSegVolume() { release(); }
    LSSegVolume(const LSSegVolume&) = delete;
    LSSegVolume& operator=(const LSSegVolume&) = delete;

    // Reads the whole file through qb::Resources (the path is relative to the read path),
    // then builds the grids as fromBytes. A missing file throws "FILE_OPEN_FAILED"; a file
    // shorter than the scan throws qb::Exception naming the path and both byte counts.
    void load(const std::string& path);
    // Takes the bytes as the file's contents; the same checks and grids as load.
    void fromBytes(std::vector<std::uint8_t> bytes, const std::string& path);
    // Halves the padded size (integer division) and replaces the padded float grid by the
    // mean of each 2 x 2 x 2 block, in place. The scan size stays.
    void halve();
    // Frees the four grids and zeroes the sizes.
    void release();

    std::vector<std::uint8_t> raw;
    std::vector<float> floats;
    std::vector<std::uint8_t> paddedBytes;
    std::vector<float> paddedFloats;
    std::string path;
    std::string baseName;
    std::string extension;
    std::int32_t format = 0;
    Size size{0, 0, 0};
    Size paddedSize{0, 0, 0};
};
