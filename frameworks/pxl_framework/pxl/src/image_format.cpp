/*
 * Answers what the image code needs to know about a pixel format: bits per pixel, block shape,
 * minimum level size, and the level and row sizes that follow from them. Lookups scan one constant
 * table, and an unknown code yields zero, null or an empty layout, not an error. The information
 * records are a filtered copy of that table, built on first use, so a format can have a block
 * layout or a bit count and still have no record.
 */
#include "pxl/pxl_image_format.h"

namespace PXL {

namespace {

// Kept apart from 0 because rows with a minimum of 0 do get a record.
constexpr std::uint32_t kNoMinLevel = 0xFFFFFFFFu;

// One row per format code: minimum level (kNoMinLevel where the information table has no
// record), bits per pixel, block, plain, name.
struct FormatTraits {
    // Must be unique, since the first match wins, and must not be 0, which ends the record list.
    std::int32_t code;
    std::uint32_t minWidth, minHeight, bitsPerPixel;
    // A bitsPerBlock of 0 means the format has no block layout here, as for RGB565.
    std::uint32_t blockWidth, blockHeight, bitsPerBlock;
    bool plain;
    const char* name;
};

constexpr FormatTraits kTraits[] = {
    {2, kNoMinLevel, kNoMinLevel, 0, 0, 0, 0, true, nullptr},
    {3, kNoMinLevel, kNoMinLevel, 0, 0, 0, 0, false, nullptr},
    {4, kNoMinLevel, kNoMinLevel, 0, 1, 1, 128, true, nullptr},
    {5, 1, 1, 24, 1, 1, 24, true, "RGB888"},
    {6, 1, 1, 24, 0, 0, 0, false, "BGR888"},
    {7, 1, 1, 32, 1, 1, 32, true, "RGBA8888"},
    {8, 1, 1, 16, 0, 0, 0, true, "RGB565"},
    {9, 1, 1, 16, 0, 0, 0, true, "RGBA5551"},
    {10, 1, 1, 16, 0, 0, 0, true, "RGBA4444"},
    {11, kNoMinLevel, kNoMinLevel, 0, 4, 4, 128, false, nullptr},
    {12, kNoMinLevel, kNoMinLevel, 0, 5, 5, 128, false, nullptr},
    {13, kNoMinLevel, kNoMinLevel, 0, 6, 6, 128, false, nullptr},
    {14, kNoMinLevel, kNoMinLevel, 0, 8, 8, 128, false, nullptr},
    {15, kNoMinLevel, kNoMinLevel, 0, 1, 1, 32, false, nullptr},
    {16, 4, 4, 4, 4, 4, 64, false, "ETC1"},
    {17, 4, 4, 4, 4, 4, 64, false, "ETC2 RGB"},
    {18, kNoMinLevel, kNoMinLevel, 4, 4, 4, 64, false, nullptr},
    {19, 4, 4, 8, 4, 4, 128, false, "ETC2 RGBA"},
    {20, 4, 4, 4, 4, 4, 64, false, "DXT1"},
    {21, 4, 4, 4, 4, 4, 64, false, "DXT1"},
    {22, 0, 0, 0, 0, 0, 0, false, "NOT SUPPORTED"},
    {23, 4, 4, 8, 0, 0, 0, false, "DXT3"},
    {24, 0, 0, 0, 0, 0, 0, false, "NOT SUPPORTED"},
    {25, 4, 4, 8, 4, 4, 128, false, "DXT5"},
    {26, 16, 8, 2, 0, 0, 0, false, "PVRTC2"},
    {27, 8, 8, 4, 0, 0, 0, false, "PVRTC4"},
    {28, 0, 0, 0, 0, 0, 0, false, "NOT SUPPORTED"},
    {29, 0, 0, 0, 0, 0, 0, false, "NOT SUPPORTED"},
    {30, 0, 0, 0, 0, 0, 0, false, "NOT SUPPORTED"},
    {31, 0, 0, 0, 0, 0, 0, false, "NOT SUPPORTED"},
    {32, 0, 0, 0, 0, 0, 0, false, "NOT SUPPORTED"},
    {33, 1, 1, 8, 0, 0, 0, true, "I8"},
    {34, 1, 1, 8, 0, 0, 0, true, "A8"},
    {35, 1, 1, 16, 0, 0, 0, true, "IA88"},
};

// The information table proper: the rows of kTraits that have a record, in code order.
struct InfoTable {
    // The extra element leaves room for the terminator even if each row had a record.
    FormatInfo records[sizeof kTraits / sizeof kTraits[0] + 1] = {};
    InfoTable()
    {
        int n = 0;
        // Only minWidth is tested, so a row without a record has to carry the marker there.
        for (const FormatTraits& t : kTraits)
            if (t.minWidth != kNoMinLevel) records[n++] = {t.code, t.minWidth, t.minHeight, t.bitsPerPixel, t.name};
        records[n] = {0, 0, 0, 0, nullptr};
    }
};

const InfoTable& infoTable()
{
    // Built on the first call, so it is ready even for callers that run during static
    // initialisation, and the record pointers handed out stay valid while the program runs.
    static const InfoTable table;
    return table;
}

const FormatTraits* traitsOf(std::int32_t format)
{
    for (const FormatTraits& t : kTraits)
        if (t.code == format) return &t;
    return nullptr;
}

// These codes have no row in the table: they count as plain, yet their bits per pixel come out as
// 0.
bool isHostFormat(std::int32_t format) { return format >= 128 && format <= 137; }

}  // namespace

const FormatInfo* FindFormatInfo(std::int32_t format)
{
    // The walk stops at the record with format 0, so asking for format 0 gives null.
    for (const FormatInfo* r = infoTable().records; r->format != 0; ++r)
        if (r->format == format) return r;
    return nullptr;
}

std::uint32_t GetFormatBitsPerPixel(std::int32_t format)
{
    const FormatTraits* t = traitsOf(format);
    return t ? t->bitsPerPixel : 0;
}

bool IsPlainFormat(std::int32_t format)
{
    if (isHostFormat(format)) return true;
    const FormatTraits* t = traitsOf(format);
    return t && t->plain;
}

BlockLayout GetFormatBlock(std::int32_t format)
{
    const FormatTraits* t = traitsOf(format);
    if (!t || t->bitsPerBlock == 0) return {};
    return {t->blockWidth, t->blockHeight, 1, t->bitsPerBlock};
}

std::uint64_t LevelBytes(std::int32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t minWidth,
                         std::uint32_t minHeight)
{
    const std::uint64_t w = width > minWidth ? width : minWidth;
    const std::uint64_t h = height > minHeight ? height : minHeight;
    // Multiplying before dividing keeps formats below 8 bits exact. A 2 x 2 level at 4 bits per
    // pixel with a 4 x 4 minimum takes 8 bytes, not 2.
    return w * h * GetFormatBitsPerPixel(format) / 8;
}

std::uint64_t RowPitchOf(std::int32_t format, std::uint32_t width)
{
    switch (format) {
    case IMAGE_FORMAT_DXT1:
    // The pitch covers a row of blocks, not of pixels: a 4-pixel-wide DXT1 block has 8 bytes, so
    // 256 pixels give 512. DXT5 blocks are twice as large.
    case IMAGE_FORMAT_DXT1_A1: return std::uint64_t{width} * 2;
    case IMAGE_FORMAT_DXT5: return std::uint64_t{width} * 4;
    // Rounds up to whole bytes; a format without a bit count gives 0.
    default: return (std::uint64_t{GetFormatBitsPerPixel(format)} * width + 7) / 8;
    }
}

}  // namespace PXL
