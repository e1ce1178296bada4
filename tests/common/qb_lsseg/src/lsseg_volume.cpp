/*
 * Reads a scan of fixed size from the resources and keeps it in several forms: the raw bytes, the
 * same as floats, and byte and float copies padded with zeros. load fetches the bytes and hands
 * them to fromBytes, which replaces whatever was held. halve then shrinks only the padded float
 * copy, so it has to come after loading.
 */
#include "qb_lsseg/lsseg_volume.h"

#include <algorithm>
#include <iterator>

#include "qb/exception.h"
#include "qb/resources.h"

LSSegVolume::Size LSSegVolume::paddedSizeOf(const Size& size)
{
    Size padded{};
    for (std::size_t i = 0; i < size.size(); ++i)
        padded[i] = (size[i] + kPadMultiple - 1) / kPadMultiple * kPadMultiple;
    return padded;
}

std::uint64_t LSSegVolume::voxelCount(const Size& size)
{
    // Widened before multiplying, so the product is not formed in 32 bits.
    return static_cast<std::uint64_t>(size[0]) * static_cast<std::uint64_t>(size[1]) *
           static_cast<std::uint64_t>(size[2]);
}

void LSSegVolume::load(const std::string& name)
{
    std::uint64_t byteCount = 0;
    qb::InputStream in = qb::Resources::instance().openWithSize(name, byteCount);
    std::vector<std::uint8_t> bytes(byteCount);
    in->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(byteCount));
    // A short read is cut to what arrived, so the length check in fromBytes sees the true count.
    bytes.resize(static_cast<std::size_t>(in->gcount()));
    fromBytes(std::move(bytes), name);
}

void LSSegVolume::fromBytes(std::vector<std::uint8_t> bytes, const std::string& name)
{
    // Comes before the length check, so after a throw the buffers are empty and the sizes zero.
    release();
    const std::uint64_t needed = voxelCount(kScanSize);
    if (bytes.size() < needed)
        throw qb::Exception("Volume file too short: " + name + " holds " + std::to_string(bytes.size()) +
                                " bytes, " + std::to_string(needed) + " needed",
                            __FILE__, __LINE__);
    path = name;
    // Assumes a dot and three letters at the end: "head.raw" splits into "head" and "raw".
    baseName = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    extension = name.size() >= 3 ? name.substr(name.size() - 3) : name;
    format = kFormat;
    size = kScanSize;
    paddedSize = paddedSizeOf(kScanSize);
    raw = std::move(bytes);

    // Bytes beyond the scan stay in raw but go no further.
    floats.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(needed));
    paddedBytes.assign(voxelCount(paddedSize), 0);
    paddedFloats.assign(voxelCount(paddedSize), 0.0f);
    const std::size_t rowLength = static_cast<std::size_t>(size[0]);
    for (std::int32_t z = 0; z < size[2]; ++z)
        for (std::int32_t y = 0; y < size[1]; ++y) {
            // Rows are copied one by one because they start at different offsets in the two grids.
            // The scan sits at the origin and the zeros fill the high end of each axis.
            const std::size_t from = static_cast<std::size_t>(size[0]) * (y + static_cast<std::size_t>(z) * size[1]);
            const std::size_t to =
                static_cast<std::size_t>(paddedSize[0]) * (y + static_cast<std::size_t>(z) * paddedSize[1]);
            std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(from), rowLength,
                        paddedBytes.begin() + static_cast<std::ptrdiff_t>(to));
            std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(from), rowLength,
                        paddedFloats.begin() + static_cast<std::ptrdiff_t>(to));
        }
}

// Averages each 2 x 2 x 2 block into one voxel, in place. paddedBytes keeps its full resolution,
// so paddedSize no longer describes it afterwards. An odd dimension would lose its last layer.
void LSSegVolume::halve()
{
    const Size old = paddedSize;
    const Size half{old[0] / 2, old[1] / 2, old[2] / 2};
    auto at = [](const Size& s, std::size_t x, std::size_t y, std::size_t z) {
        return x + static_cast<std::size_t>(s[0]) * (y + z * static_cast<std::size_t>(s[1]));
    };
    // Every write lands at or before each element still to be read.
    for (std::size_t z = 0; z < static_cast<std::size_t>(half[2]); ++z)
        for (std::size_t y = 0; y < static_cast<std::size_t>(half[1]); ++y)
            for (std::size_t x = 0; x < static_cast<std::size_t>(half[0]); ++x) {
                float sum = 0.0f;
                for (std::size_t k = 0; k < 2; ++k)
                    for (std::size_t j = 0; j < 2; ++j)
                        for (std::size_t i = 0; i < 2; ++i) sum += paddedFloats[at(old, 2 * x + i, 2 * y + j, 2 * z + k)];
                paddedFloats[at(half, x, y, z)] = sum / 8.0f;
            }
    paddedFloats.resize(voxelCount(half));
    paddedSize = half;
}

void LSSegVolume::release()
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<std::uint8_t>().swap(raw);
    std::vector<float>().swap(floats);
    std::vector<std::uint8_t>().swap(paddedBytes);
    std::vector<float>().swap(paddedFloats);
    size = Size{0, 0, 0};
    paddedSize = Size{0, 0, 0};
}
