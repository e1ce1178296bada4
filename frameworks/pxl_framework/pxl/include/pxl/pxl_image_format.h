#pragma once

#include <cstdint>

namespace PXL {

// Pixel format codes shared by every image class.
enum ImageFormat : std::int32_t {
    IMAGE_FORMAT_NONE = 0,
    IMAGE_FORMAT_RGB_FLOAT = 3,   // three 32-bit floats
    IMAGE_FORMAT_RGBA_FLOAT = 4,  // four 32-bit floats
    IMAGE_FORMAT_RGB888 = 5,
    IMAGE_FORMAT_BGR888 = 6,
    IMAGE_FORMAT_RGBA8888 = 7,
    IMAGE_FORMAT_RGB565 = 8,
    IMAGE_FORMAT_RGBA5551 = 9,
    IMAGE_FORMAT_RGBA4444 = 10,
    IMAGE_FORMAT_ASTC_4x4 = 11,
    IMAGE_FORMAT_ASTC_5x5 = 12,
    IMAGE_FORMAT_ASTC_6x6 = 13,
    IMAGE_FORMAT_ASTC_8x8 = 14,
    IMAGE_FORMAT_RGB9E5 = 15,
    IMAGE_FORMAT_ETC1 = 16,
    IMAGE_FORMAT_ETC2_RGB = 17,
    IMAGE_FORMAT_ETC2_RGB_A1 = 18,
    IMAGE_FORMAT_ETC2_RGBA = 19,
    IMAGE_FORMAT_DXT1 = 20,
    IMAGE_FORMAT_DXT1_A1 = 21,
    IMAGE_FORMAT_DXT2 = 22,
    IMAGE_FORMAT_DXT3 = 23,
    IMAGE_FORMAT_DXT4 = 24,
    IMAGE_FORMAT_DXT5 = 25,
    IMAGE_FORMAT_PVRTC2 = 26,
    IMAGE_FORMAT_PVRTC4 = 27,
    IMAGE_FORMAT_I8 = 33,
    IMAGE_FORMAT_A8 = 34,
    IMAGE_FORMAT_IA88 = 35,
};

// Image kinds (field `type` of Image).
enum ImageType : std::int32_t {
    IMAGE_TYPE_NONE = 0,
    IMAGE_TYPE_1 = 1,  // made by no loader
    IMAGE_TYPE_2D = 2,
    IMAGE_TYPE_VOLUME = 3,
    IMAGE_TYPE_CUBE = 4,
    IMAGE_TYPE_2D_ARRAY = 5,
    IMAGE_TYPE_CUBE_ARRAY = 6,
};

// A record of the format-information table: the level size below which a mip level is
// not made smaller, and the format's name.
struct FormatInfo {
    std::int32_t format;
    std::uint32_t minLevelWidth;
    std::uint32_t minLevelHeight;
    std::uint32_t bitsPerPixel;
    const char* name;
};

// The table record of `format`, null for a code without one.
const FormatInfo* FindFormatInfo(std::int32_t format);

// 0 for formats without a per-pixel size (the float formats, ASTC, RGB9E5 among them).
std::uint32_t GetFormatBitsPerPixel(std::int32_t format);

// Uncompressed, one value per pixel: what the flips and the mip halving accept.
bool IsPlainFormat(std::int32_t format);

// The compression block of `format` (1 x 1 x 1 for the uncompressed formats that have
// one); all 0 and 0 bits for a code without an entry.
struct BlockLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t bits = 0;
};
BlockLayout GetFormatBlock(std::int32_t format);

// Bytes of one stored level of a plain or per-pixel format, at least minWidth x minHeight.
std::uint64_t LevelBytes(std::int32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t minWidth,
                         std::uint32_t minHeight);

// Bytes of one row of a level `width` pixels wide, as the images store it.
std::uint64_t RowPitchOf(std::int32_t format, std::uint32_t width);

}  // namespace PXL
