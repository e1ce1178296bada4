/*
 * Reads true-colour TGA images of 24 or 32 bits, plain or run-length coded, into tightly packed
 * RGB or RGBA rows. ReadTga validates the header and checks that enough bytes are present before
 * it allocates, then decodes straight into the image buffer. Both codings go through storePixel,
 * which swaps the file's blue-first order. Row order is settled last, by turning the finished
 * image over when the descriptor asks for it.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "image_decode.h"
#include "pxl/pxl_image_format.h"

namespace PXL {

namespace {

constexpr std::size_t kTgaHeaderSize = 18;
constexpr std::uint8_t kTgaTrueColour = 2;
constexpr std::uint8_t kTgaRunLength = 10;
constexpr std::uint8_t kTgaTopLeftOrigin = 32;

// A file pixel (B, G, R[, A]) as the image stores it (R, G, B[, A]).
void storePixel(const unsigned char* file, unsigned char* out, std::uint32_t bytes)
{
    out[0] = file[2];
    out[1] = file[1];
    out[2] = file[0];
    if (bytes == 4) out[3] = file[3];
}

// Decodes packets until count pixels are made. The low 7 bits of a packet byte plus 1 give its
// length and the top bit its kind: 0x83 repeats one pixel 4 times, 0x03 is followed by 4 separate
// pixels. Packets may cross row ends, since only the running total matters.
bool readRunLength(const std::string& name, ByteCursor& in, std::uint32_t bytes, std::uint64_t count, unsigned char* out)
{
    std::uint64_t made = 0;
    while (made < count) {
        std::uint8_t packet;
        if (!in.u8(packet)) break;
        // The last packet may claim more pixels than the image has left; cutting it here keeps the
        // writes inside the buffer.
        const std::uint64_t n = std::min<std::uint64_t>((packet & 0x7F) + 1, count - made);
        if (packet & 0x80) {
            unsigned char value[4];
            if (!in.read(value, bytes)) break;
            for (std::uint64_t i = 0; i < n; ++i, ++made) storePixel(value, out + made * bytes, bytes);
        } else {
            if (n * bytes > in.remaining()) break;
            // The cursor stays at the start of the packet's pixels during the loop and moves past
            // them in one step afterwards.
            for (std::uint64_t i = 0; i < n; ++i, ++made) storePixel(in.here() + i * bytes, out + made * bytes, bytes);
            in.skip(static_cast<std::size_t>(n * bytes));
        }
    }
    // Each break above means that the input ran out, and leaves made short of count.
    if (made < count)
        return ImageError("TGA run-length data ends after %llu of %llu pixels: %s",
                           static_cast<unsigned long long>(made), static_cast<unsigned long long>(count), name.c_str());
    return true;
}

// Swaps rows from the outside in: with 5 rows, 0 and 4, then 1 and 3, and the middle one stays. It
// needs at least one row, because rows - 1 would wrap at 0; ReadTga has refused such heights.
void reverseRows(unsigned char* pixels, std::uint64_t rowSize, std::uint32_t rows)
{
    std::vector<unsigned char> row(rowSize);
    for (std::uint32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = pixels + top * rowSize;
        unsigned char* b = pixels + bottom * rowSize;
        std::memcpy(row.data(), a, rowSize);
        std::memcpy(a, b, rowSize);
        std::memcpy(b, row.data(), rowSize);
    }
}

}  // namespace

bool ReadTga(const std::string& name, DecodedImage& out)
{
    AssetBytes file(name);
    if (!file.ok()) return false;
    ByteCursor in = file.cursor();
    unsigned char header[kTgaHeaderSize];
    if (!in.read(header, sizeof header)) return ImageError("TGA header truncated: %s", name.c_str());
    const std::uint8_t imageType = header[2];
    if (imageType != kTgaTrueColour && imageType != kTgaRunLength)
        return ImageError("TGA image type %u is not read: %s", imageType, name.c_str());
    // Signed 16-bit fields, so a stored size above 32767 turns negative and is refused together
    // with 0.
    std::int16_t width, height;
    std::memcpy(&width, header + 12, 2);
    std::memcpy(&height, header + 14, 2);
    const std::uint8_t bitsPerPixel = header[16];
    const std::uint8_t descriptor = header[17];
    if (width <= 0 || height <= 0) return ImageError("TGA image of %d x %d: %s", width, height, name.c_str());
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return ImageError("TGA with %u bits per pixel is not read: %s", bitsPerPixel, name.c_str());
    // the image-ID field lies between the header and the pixels
    if (!in.skip(header[0])) return ImageError("TGA image ID truncated: %s", name.c_str());

    const std::uint32_t bytes = bitsPerPixel / 8;
    const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.rowPitch = std::uint64_t{bytes} * out.width;
    out.format = bytes == 3 ? IMAGE_FORMAT_RGB888 : IMAGE_FORMAT_RGBA8888;
    // Plain data can be measured exactly, so the copy loop below needs no check of its own.
    if (imageType == kTgaTrueColour && count * bytes > in.remaining())
        return ImageError("TGA pixel data of %llu bytes, %zu present: %s",
                           static_cast<unsigned long long>(count * bytes), in.remaining(), name.c_str());
    // a packet makes at most 128 pixels from a header byte and one pixel value
    const std::uint64_t leastRunLength = (count + 127) / 128 * (1 + bytes);
    if (imageType == kTgaRunLength && leastRunLength > in.remaining())
        return ImageError("TGA run-length data of %zu bytes cannot make %d x %d pixels: %s", in.remaining(), width,
                           height, name.c_str());
    if (!out.Allocate(count * bytes)) return ImageError("no memory for %s", name.c_str());
    if (imageType == kTgaTrueColour) {
        for (std::uint64_t i = 0; i < count; ++i) storePixel(in.here() + i * bytes, out.pixels.get() + i * bytes, bytes);
    } else if (!readRunLength(name, in, bytes, count, out.pixels.get())) {
        out.pixels.reset();
        return false;
    }
    // Below 32 the first row in the file is the bottom one, so the rows are reversed: a descriptor
    // of 8 is turned over, 40 is left as it is.
    if (descriptor < kTgaTopLeftOrigin) reverseRows(out.pixels.get(), out.rowPitch, out.height);
    return true;
}

}  // namespace PXL
