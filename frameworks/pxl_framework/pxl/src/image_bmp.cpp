/*
 * Reads an uncompressed BMP of 8, 24 or 32 bits per pixel and rewrites it as tightly packed rows
 * in the requested vertical order. One cursor takes the header fields strictly in file order, and
 * the checks on format, size and length all come before the pixel array is allocated. After the
 * palette is skipped the cursor stays at the first stored row, and rows are addressed as offsets
 * from it. Colour pixels change from BGR to RGB order, while 8-bit pixels are copied unchanged.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image_decode.h"
#include "pxl/pxl_image_format.h"

namespace PXL {

namespace {

constexpr std::uint16_t kBmpMagic = 0x4D42;  // "BM"
// The fields read from headerSize up to the final skip add up to this: 4 + 4 + 4 + 2 + 2 + 4 + 20.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::size_t kPaletteSize = 1024;

}  // namespace

bool ReadBmp(const std::string& path, bool flipToTopDown, DecodedImage& out)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    ByteCursor in(bytes.data(), bytes.size());
    std::uint16_t magic = 0, planes, bitsPerPixel;
    std::uint32_t fileSize, dataOffset, headerSize, compression;
    std::int32_t width, height;
    if (!in.u16(magic) || magic != kBmpMagic) return ImageError("not a BMP file: %s", path.c_str());
    // The chain stops at the first short read, so the fields are used only when all of them were
    // filled.
    if (!(in.u32(fileSize) && in.skip(4) && in.u32(dataOffset) && in.u32(headerSize) && in.read(&width, 4) &&
          in.read(&height, 4) && in.u16(planes) && in.u16(bitsPerPixel) && in.u32(compression) && in.skip(20)))
        return ImageError("BMP header truncated: %s", path.c_str());
    if (headerSize < kInfoHeaderSize) return ImageError("BMP information header of %u bytes: %s", headerSize, path.c_str());
    if ((bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) || compression != 0)
        return ImageError("BMP with %u bits per pixel, compression %u is not read: %s", bitsPerPixel, compression,
                           path.c_str());
    // a negative height stores the rows top-down
    const bool topDown = height < 0;
    // Widening to long long first lets the most negative 32-bit height be negated without
    // overflow; the side limit then refuses it.
    const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(height));
    if (width <= 0 || rows == 0 || std::uint64_t(width) > kMaxImageSide || rows > kMaxImageSide)
        return ImageError("BMP image of %d x %d: %s", width, height, path.c_str());
    // a larger information header, then the palette
    if (!in.skip(headerSize - kInfoHeaderSize) || (bitsPerPixel == 8 && !in.skip(kPaletteSize)))
        return ImageError("BMP palette truncated: %s", path.c_str());

    const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
    const std::uint64_t rowBytes = std::uint64_t(width) * bytesPerPixel;
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and
    // occupy 16. Rows of 32-bit pixels are multiples of 4 already.
    const std::uint64_t fileRowBytes = bitsPerPixel == 32 ? rowBytes : (rowBytes + 3) / 4 * 4;
    // the last row needs no padding
    if (fileRowBytes * (rows - 1) + rowBytes > in.remaining())
        return ImageError("BMP pixel data of %llu rows truncated: %s", static_cast<unsigned long long>(rows),
                           path.c_str());
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(rows);
    out.format = bitsPerPixel == 8 ? IMAGE_FORMAT_I8 : bitsPerPixel == 24 ? IMAGE_FORMAT_RGB888 : IMAGE_FORMAT_RGBA8888;
    // The pitch describes the output rows, which carry no padding.
    out.rowPitch = rowBytes;
    if (!out.Allocate(rowBytes * rows)) return ImageError("no memory for %s", path.c_str());
    // With the flag set the output is top-down, and without it bottom-up, whichever way the file
    // stores its rows. Rows are reversed only when the two orders differ.
    const bool reverse = flipToTopDown != topDown;
    for (std::uint64_t i = 0; i < rows; ++i) {
        const unsigned char* source = in.here() + i * fileRowBytes;
        unsigned char* target = out.pixels.get() + (reverse ? rows - 1 - i : i) * rowBytes;
        if (bytesPerPixel == 1) {
            std::memcpy(target, source, rowBytes);
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x, source += bytesPerPixel, target += bytesPerPixel) {
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            if (bytesPerPixel == 4) target[3] = source[3];
        }
    }
    return true;
}

}  // namespace PXL
