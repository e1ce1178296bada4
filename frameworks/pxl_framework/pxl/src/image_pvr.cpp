/*
 * Reads PVR textures with either of two header layouts, both 52 bytes long. ReadPvr2 is the entry
 * that copes with both: if its identifier is absent it hands the name to ReadPvr3, which opens the
 * asset afresh and reads from the start. Each one translates its header into the fields of
 * DecodedImage, and then readPvrData checks those fields against the bytes present and copies the
 * data. The FormatTable argument selects which pixel codes are recognised, so the same file can
 * give different formats to different callers.
 */
#include "image_decode.h"
#include "pxl/pxl_image_format.h"

namespace PXL {

namespace {

constexpr std::uint32_t kPvr2Identifier = 0x21525650;
constexpr std::size_t kPvr2HeaderSize = 52;
// Set in the flags word when the mip count field may be used; without it the image is taken to
// have its base level alone.
constexpr std::uint32_t kPvr2MipCountValid = 0x100;
constexpr std::uint32_t kPvr2HasAlpha = 0x8000;
constexpr std::uint64_t kPvr3Rgba8888 = 0x0808080861626772ull;

// Takes the low byte of the flags word. Several formats have two codes, and an unknown code gives
// IMAGE_FORMAT_NONE.
std::int32_t pvr2Format(std::uint32_t pixelType, bool hasAlpha, FormatTable table)
{
    switch (pixelType) {
    case 0x02:
    case 0x13: return IMAGE_FORMAT_RGB565;
    case 0x04:
    case 0x15: return IMAGE_FORMAT_RGB888;
    case 0x05:
    case 0x12: return IMAGE_FORMAT_RGBA8888;
    case 0x08:
    case 0x17: return IMAGE_FORMAT_IA88;
    case 0x10: return IMAGE_FORMAT_RGBA4444;
    case 0x11: return IMAGE_FORMAT_RGBA5551;
    case 0x16: return IMAGE_FORMAT_I8;
    case 0x18: return IMAGE_FORMAT_PVRTC2;
    case 0x0D:
    case 0x19: return IMAGE_FORMAT_PVRTC4;
    // Both values are DXT1 data; the variant with one-bit alpha is reported only to callers using
    // the Image table.
    case 0x20: return hasAlpha && table == FormatTable::Image ? IMAGE_FORMAT_DXT1_A1 : IMAGE_FORMAT_DXT1;
    case 0x21: return IMAGE_FORMAT_DXT2;
    case 0x22: return IMAGE_FORMAT_DXT3;
    case 0x23: return IMAGE_FORMAT_DXT4;
    case 0x24: return IMAGE_FORMAT_DXT5;
    case 0x36: return IMAGE_FORMAT_ETC1;
    default: return IMAGE_FORMAT_NONE;
    }
}

// The 64-bit code is either a small number naming a format or, with its upper half set, a channel
// description. The tables differ in how strictly they take the latter.
std::int32_t pvr3Format(std::uint64_t pixelFormat, FormatTable table)
{
    if (table == FormatTable::Image2D) {
        // Under this table every channel description counts as RGBA8888, while the other table
        // accepts just the one exact value.
        if (pixelFormat >> 32) return IMAGE_FORMAT_RGBA8888;
        switch (pixelFormat) {
        case 6: return IMAGE_FORMAT_ETC1;
        case 7: return IMAGE_FORMAT_DXT1;
        case 22: return IMAGE_FORMAT_ETC2_RGB;
        case 23: return IMAGE_FORMAT_ETC2_RGBA;
        default: return IMAGE_FORMAT_NONE;
        }
    }
    switch (pixelFormat) {
    case 6: return IMAGE_FORMAT_ETC1;
    case 7: return IMAGE_FORMAT_DXT1;
    case 11: return IMAGE_FORMAT_DXT5;
    case 19: return IMAGE_FORMAT_RGB9E5;
    case 22: return IMAGE_FORMAT_ETC2_RGB;
    case 23: return IMAGE_FORMAT_ETC2_RGBA;
    case 24: return IMAGE_FORMAT_ETC2_RGB_A1;
    // Each of these ASTC sizes answers to two codes, a small number and one starting at 0xFF0000;
    // 6x6 has the small one alone.
    case 27:
    case 0xFF0000: return IMAGE_FORMAT_ASTC_4x4;
    case 29:
    case 0xFF0002: return IMAGE_FORMAT_ASTC_5x5;
    case 31: return IMAGE_FORMAT_ASTC_6x6;
    case 34:
    case 0xFF0009: return IMAGE_FORMAT_ASTC_8x8;
    case kPvr3Rgba8888: return IMAGE_FORMAT_RGBA8888;
    default: return IMAGE_FORMAT_NONE;
    }
}

// For block formats this is the size of one row of 4x4 blocks: with 8-byte blocks a width of 256
// makes 64 blocks, 512 bytes, hence width * 2. Blocks of 16 bytes and pixels of 4 bytes both come
// to width * 4. The remaining formats, ASTC among them, get 0.
std::uint64_t pvr3RowPitch(std::int32_t format, std::uint32_t width)
{
    switch (format) {
    case IMAGE_FORMAT_ETC1:
    case IMAGE_FORMAT_DXT1:
    case IMAGE_FORMAT_ETC2_RGB:
    case IMAGE_FORMAT_ETC2_RGB_A1: return std::uint64_t{width} * 2;
    case IMAGE_FORMAT_DXT5:
    case IMAGE_FORMAT_RGB9E5:
    case IMAGE_FORMAT_ETC2_RGBA:
    case IMAGE_FORMAT_RGBA8888: return std::uint64_t{width} * 4;
    default: return 0;
    }
}

// The pixel data of a PVR file: the levels its header promises must be present.
bool readPvrData(const std::string& name, ByteCursor& in, std::uint64_t size, DecodedImage& out)
{
    // The side limits come first so that the mip chain is computed from bounded sizes.
    if (out.width == 0 || out.height == 0 || out.width > kMaxImageSide || out.height > kMaxImageSide)
        return ImageError("PVR image of %u x %u: %s", out.width, out.height, name.c_str());
    if (size > in.remaining())
        return ImageError("PVR data of %llu bytes, %zu present: %s", static_cast<unsigned long long>(size),
                           in.remaining(), name.c_str());
    const std::uint64_t chain = MipChainBytes(out.format, out.width, out.height, out.mipLevels);
    // A header may promise more levels than its data holds, and code that walks the levels would
    // then run past the buffer. A surplus is accepted and copied along with the rest.
    if (chain > size)
        return ImageError("PVR mip chain of %u levels needs %llu bytes, %llu present: %s", out.mipLevels + 1,
                           static_cast<unsigned long long>(chain), static_cast<unsigned long long>(size),
                           name.c_str());
    if (!out.Allocate(size)) return ImageError("no memory for %s", name.c_str());
    in.read(out.pixels.get(), static_cast<std::size_t>(size));
    return true;
}

}  // namespace

// The fields are read in file order, so the sequence must not change. The first one that does not
// fit ends the chain and leaves the later fields as they were.
bool PvrHeaderV3::Read(ByteCursor& in)
{
    return in.u32(version) && in.u32(flags) && in.u64(pixelFormat) && in.u32(colourSpace) && in.u32(channelType) &&
           in.u32(height) && in.u32(width) && in.u32(depth) && in.u32(surfaces) && in.u32(faces) &&
           in.u32(mipCount) && in.u32(metadataSize);
}

bool ReadPvr2(const std::string& name, FormatTable table, DecodedImage& out)
{
    AssetBytes file(name);
    if (!file.ok()) return false;
    ByteCursor in = file.cursor();
    std::uint32_t word[13];
    if (!in.read(word, sizeof word)) {
        // too short for either version's header
        return ImageError("PVR header truncated (%zu bytes): %s", in.remaining(), name.c_str());
    }
    // Word 11 lies at byte 44. The newer layout has no identifier there, so a mismatch leads to
    // the other reader, which reports its own errors.
    if (word[11] != kPvr2Identifier) return ReadPvr3(name, table, out);

    const std::uint32_t flags = word[4];
    out.height = word[1];
    out.width = word[2];
    out.hasAlpha = (flags & kPvr2HasAlpha) != 0;
    out.format = pvr2Format(flags & 0xFF, out.hasAlpha, table);
    // This count leaves out the base level: 3 means four levels in all.
    out.mipLevels = (flags & kPvr2MipCountValid) ? word[3] : 0;
    if (out.mipLevels > 31) return ImageError("PVR mip count %u: %s", out.mipLevels, name.c_str());
    switch (out.format) {
    case IMAGE_FORMAT_ASTC_4x4:
    case IMAGE_FORMAT_ASTC_5x5:
    case IMAGE_FORMAT_ASTC_6x6:
    case IMAGE_FORMAT_ASTC_8x8: out.rowPitch = 0; break;
    case IMAGE_FORMAT_DXT1:
    case IMAGE_FORMAT_DXT1_A1: out.rowPitch = std::uint64_t{out.width} * 2; break;
    case IMAGE_FORMAT_DXT5: out.rowPitch = std::uint64_t{out.width} * 4; break;
    // Word 6 is the number of bits per pixel, and the row is rounded up to whole bytes: 4 bits at
    // width 5 make 20 bits, so 3 bytes.
    default: out.rowPitch = (std::uint64_t{word[6]} * out.width + 7) / 8;
    }
    // Word 5 is the data size the header declares, which readPvrData compares with what is really
    // left.
    return readPvrData(name, in, word[5], out);
}

bool ReadPvr3(const std::string& name, FormatTable table, DecodedImage& out)
{
    AssetBytes file(name);
    if (!file.ok()) return false;
    ByteCursor in = file.cursor();
    PvrHeaderV3 header;
    if (!header.Read(in)) return ImageError("PVR header truncated: %s", name.c_str());
    // Returns without a message, as the file is then simply not of this layout.
    if (header.version != PvrHeaderV3::kVersion) return false;
    // This count includes the base level, so 0 is refused before the subtraction below could wrap.
    // At most 32 here matches the limit of 31 in ReadPvr2.
    if (header.mipCount == 0 || header.mipCount > 32)
        return ImageError("PVR mip count %u: %s", header.mipCount, name.c_str());
    out.height = header.height;
    out.width = header.width;
    out.srgb = header.colourSpace != 0;
    out.format = pvr3Format(header.pixelFormat, table);
    out.rowPitch = pvr3RowPitch(out.format, out.width);
    out.mipLevels = header.mipCount - 1;
    // The metadata must be passed before remaining() is taken as the size, or it would be counted
    // and copied as pixels.
    if (!in.skip(header.metadataSize))
        return ImageError("PVR metadata of %u bytes runs past the end: %s", header.metadataSize, name.c_str());
    return readPvrData(name, in, in.remaining(), out);
}

}  // namespace PXL
