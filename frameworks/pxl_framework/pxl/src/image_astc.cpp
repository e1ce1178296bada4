/*
 * Loads an ASTC texture and its separate mip files and joins their block data into one contiguous
 * array, top level first. Each file takes the same path: its 16-byte header is read and checked,
 * the payload size is computed from it, and that many bytes are appended to a shared vector. The
 * top file has to be handled first because its payload size then caps that of each mip. Any
 * failure abandons the whole load, so the caller gets either the complete chain or no pixels.
 */
#include <cstring>
#include <vector>

#include "image_decode.h"
#include "pxl/pxl_image_format.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

constexpr std::uint32_t kAstcIdentifier = 0x5CA1AB13;
constexpr std::uint32_t kAstcMipFiles = 9;

struct AstcHeader {
    std::uint8_t block[3];
    std::uint32_t size[3];  // width, height, depth
};

enum class HeaderResult { Ok, Unreadable, BadBlock };

// Joins three bytes, least significant first: 00 01 00 gives 256.
std::uint32_t u24(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

HeaderResult readHeader(ByteCursor& in, AstcHeader& header)
{
    unsigned char raw[16];
    if (!in.read(raw, sizeof raw)) return HeaderResult::Unreadable;
    std::uint32_t id;
    // Copied in host byte order, so the comparison holds on a little-endian machine.
    std::memcpy(&id, raw, 4);
    if (id != kAstcIdentifier) return HeaderResult::Unreadable;
    // The footprint is stored before it is checked, so that a BadBlock result still leaves the
    // values for logNotRecognized to print.
    std::memcpy(header.block, raw + 4, 3);
    for (int i = 0; i < 3; ++i) header.size[i] = u24(raw + 7 + 3 * i);
    const auto inRange = [](std::uint8_t b) { return b >= 3 && b <= 12; };
    // A block depth of 1 marks a flat (2D) footprint and is let through separately, since the
    // range test starts at 3.
    if (!inRange(header.block[0]) || !inRange(header.block[1]) || !(header.block[2] == 1 || inRange(header.block[2])))
        return HeaderResult::BadBlock;
    return HeaderResult::Ok;
}

// Needs a header that passed readHeader, because the footprint is used as a divisor.
std::uint64_t blockBytes(const AstcHeader& header)
{
    std::uint64_t blocks = 1;
    // Each axis rounds up to whole blocks: 100 x 100 x 1 in 8 x 8 x 1 blocks is 13 * 13 * 1
    // blocks, or 2704 bytes. A side of 0 makes the product 0, which appendLevel refuses.
    for (int i = 0; i < 3; ++i) blocks *= (std::uint64_t{header.size[i]} + header.block[i] - 1) / header.block[i];
    return blocks * 16;
}

void logNotRecognized(const std::string& name, const AstcHeader& header)
{
    if (g_os) g_os->Log("File %s not recognized %d %d %d\n", name.c_str(), header.block[0], header.block[1], header.block[2]);
}

// One level's blocks appended to `result`; `limit` bounds the level's size (the top
// level's size for a mip file).
bool appendLevel(const std::string& file, const std::string& baseName, ByteCursor& in, std::uint64_t limit,
                 std::vector<unsigned char>& result, AstcHeader& header)
{
    switch (readHeader(in, header)) {
    case HeaderResult::Unreadable: return ImageError("not an ASTC file (short or wrong identifier): %s", file.c_str());
    case HeaderResult::BadBlock: logNotRecognized(baseName, header); return false;
    case HeaderResult::Ok: break;
    }
    const std::uint64_t size = blockBytes(header);
    if (size == 0) return ImageError("ASTC image of %u x %u x %u: %s", header.size[0], header.size[1], header.size[2], file.c_str());
    if (size > limit) return ImageError("ASTC level larger than the top level: %s", file.c_str());
    // The cursor already stands behind the header, so this compares payload with payload. Extra
    // bytes at the end of the file are ignored.
    if (size > in.remaining()) {
        if (g_os) g_os->Log("Failed to read file %s\n", file.c_str());
        return false;
    }
    result.insert(result.end(), in.here(), in.here() + size);
    return true;
}

std::string mipFileName(const std::string& name, std::uint32_t level)
{
    // Cuts at the first dot: "a.b.astc" at level 1 becomes "a_mip_1.astc". A name without a dot is
    // kept whole.
    return name.substr(0, name.find('.')) + "_mip_" + std::to_string(level) + ".astc";
}

}  // namespace

std::unique_ptr<unsigned char[]> ParseAstcFile(const std::string& name, std::uint64_t& size, std::uint32_t& width,
                                               std::uint32_t& height, std::uint32_t& mipCount)
{
    mipCount = 0;
    AssetBytes top(name);
    if (!top.ok()) return nullptr;
    ByteCursor in = top.cursor();
    std::vector<unsigned char> result;
    AstcHeader header{};
    const std::uint64_t noLimit = ~std::uint64_t{0};
    if (!appendLevel(name, name, in, noLimit, result, header)) return nullptr;
    // The comma drops ImageError's bool, which could not become the returned pointer, and yields
    // nullptr instead.
    if (header.size[0] > kMaxImageSide || header.size[1] > kMaxImageSide)
        return ImageError("ASTC image of %u x %u: %s", header.size[0], header.size[1], name.c_str()), nullptr;
    width = header.size[0];
    height = header.size[1];
    const std::uint64_t topSize = result.size();

    // All kAstcMipFiles files are required whatever the size of the top level; the first one
    // missing fails the load.
    for (std::uint32_t level = 1; level <= kAstcMipFiles; ++level) {
        const std::string file = mipFileName(name, level);
        AssetBytes mip(file);
        if (!mip.ok()) {
            if (g_os) g_os->Log("Missing ASTC mipmaps!!!");
            return nullptr;
        }
        // The top level is not counted, which matches how MipChainBytes reads a mip count.
        ++mipCount;
        ByteCursor mipIn = mip.cursor();
        AstcHeader mipHeader{};
        if (!appendLevel(file, name, mipIn, topSize, result, mipHeader)) return nullptr;
    }
    size = result.size();
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    std::memcpy(bytes.get(), result.data(), size);
    return bytes;
}

bool ReadAstc(const std::string& name, DecodedImage& out)
{
    std::uint64_t size = 0;
    std::uint32_t width = 0, height = 0, mips = 0;
    std::unique_ptr<unsigned char[]> bytes = ParseAstcFile(name, size, width, height, mips);
    if (!bytes) return false;
    // The output is first touched here, so a failed parse leaves it as it was.
    out.pixels = std::move(bytes);
    out.dataSize = size;
    out.width = width;
    out.height = height;
    out.mipLevels = mips;
    out.format = IMAGE_FORMAT_ASTC_8x8;
    out.rowPitch = 0;
    return true;
}

}  // namespace PXL
