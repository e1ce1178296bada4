/*
 * Converts single pixels between byte formats, packed words and floats. Byte formats meet in one
 * 32-bit value with red in the top byte and alpha in the lowest: ReadPixel widens to it,
 * WritePixel narrows from it, and ConvertPixels chains the two over an image. The shared-exponent
 * functions come in pairs that must agree on their exponent bias, PackRgb9e5 with UnpackRgb9e5 and
 * FloatToRgbe with RgbeToVector. Untwiddle16 stands apart and only reorders 16-bit texels.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pxl/pxl_image_format.h"
#include "pxl/pxl_image_pixels.h"

namespace PXL {

namespace {

std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return (r << 24) | (g << 16) | (b << 8) | a;
}

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Repeats the top bits in the freed low bits so that the full range is reached: 31 becomes 248 | 7
// = 255, 16 becomes 128 | 4 = 132, and 0 stays 0.
std::uint32_t widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }
std::uint32_t widen6(std::uint32_t v) { return (v << 2) | (v >> 4); }

// The largest value the format holds: mantissa 511 with exponent 31 gives 511 * 2^(31 - 24) =
// 65408.
constexpr float kMaxRgb9e5 = 65408.0f;  // (511 / 512) * 2^16

float clampRgb9e5(float v)
{
    if (v > 0.0f) return v >= kMaxRgb9e5 ? kMaxRgb9e5 : v;
    return 0.0f;  // negative or not a number
}

// Takes the exponent field straight from the float's bits: 6.0 gives 2, 1.0 gives 0. Zero and
// denormals give -127, which PackRgb9e5 raises to -16. The sign bit is masked away, so v is
// expected to be clamped first.
int floorLog2(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return static_cast<int>((bits >> 23) & 0xFF) - 127;
}

}  // namespace

// Formats without alpha read as opaque. A format outside the list gives 0, the same value as a
// transparent black pixel.
std::uint32_t ReadPixel(const unsigned char* p, std::int32_t format)
{
    switch (format) {
    case IMAGE_FORMAT_RGB888: return rgba(p[0], p[1], p[2], 255);
    case IMAGE_FORMAT_BGR888: return rgba(p[2], p[1], p[0], 255);
    case IMAGE_FORMAT_RGBA8888: return rgba(p[0], p[1], p[2], p[3]);
    case IMAGE_FORMAT_RGB565: {
        const std::uint32_t v = le16(p);
        return rgba(widen5(v >> 11), widen6((v >> 5) & 0x3F), widen5(v & 0x1F), 255);
    }
    case IMAGE_FORMAT_RGBA5551: {
        const std::uint32_t v = le16(p);
        return rgba(widen5(v >> 11), widen5((v >> 6) & 0x1F), widen5((v >> 1) & 0x1F), (v & 1) ? 255 : 0);
    }
    case IMAGE_FORMAT_RGBA4444:
        return rgba((p[0] & 0xF0) | (p[0] >> 4), (p[0] & 0x0F) * 16, (p[1] & 0xF0) | (p[1] >> 4), (p[1] & 0x0F) * 16);
    case IMAGE_FORMAT_I8: return rgba(p[0], p[0], p[0], 255);
    case IMAGE_FORMAT_A8: return rgba(0, 0, 0, p[0]);
    case IMAGE_FORMAT_IA88: return rgba(p[0], p[0], p[0], p[1]);
    default: return 0;
    }
}

// Returns the number of bytes written, or -1 for a format it cannot write. It takes fewer formats
// than ReadPixel: RGB565 and RGBA5551 can be read but not written.
int WritePixel(std::uint32_t value, unsigned char* p, std::int32_t format)
{
    const unsigned char r = value >> 24, g = (value >> 16) & 0xFF, b = (value >> 8) & 0xFF, a = value & 0xFF;
    // The fraction is cut off, not rounded: (100, 50, 200) gives 30 + 29.5 + 22 = 81.5, stored as
    // 81.
    const auto luminance = [&] { return static_cast<unsigned char>(0.3f * r + 0.59f * g + 0.11f * b); };
    switch (format) {
    case IMAGE_FORMAT_RGB888: p[0] = r, p[1] = g, p[2] = b; return 3;
    case IMAGE_FORMAT_BGR888: p[0] = b, p[1] = g, p[2] = r; return 3;
    case IMAGE_FORMAT_RGBA8888: p[0] = r, p[1] = g, p[2] = b, p[3] = a; return 4;
    case IMAGE_FORMAT_RGBA4444:
        p[0] = static_cast<unsigned char>((r & 0xF0) | (g >> 4));
        p[1] = static_cast<unsigned char>((b & 0xF0) | (a >> 4));
        return 2;
    case IMAGE_FORMAT_I8: p[0] = luminance(); return 1;
    case IMAGE_FORMAT_A8: p[0] = a; return 1;
    case IMAGE_FORMAT_IA88: p[0] = luminance(), p[1] = a; return 2;
    default: return -1;
    }
}

// Both images are taken as tightly packed, with no padding between rows. WritePixel's result
// depends on the format alone, so a target it cannot write fails at the first pixel; an image with
// no pixels returns true.
bool ConvertPixels(std::int32_t sourceFormat, const unsigned char* source, std::int32_t targetFormat,
                   unsigned char* target, std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t sourceStep = GetFormatBitsPerPixel(sourceFormat) / 8;
    const int targetStep = static_cast<int>(GetFormatBitsPerPixel(targetFormat) / 8);
    const std::uint64_t count = std::uint64_t{width} * height;
    for (std::uint64_t i = 0; i < count; ++i, source += sourceStep, target += targetStep)
        if (WritePixel(ReadPixel(source, sourceFormat), target, targetFormat) != targetStep) return false;
    return true;
}

// Keeps the top 5, 6 and 5 bits: (255, 128, 0) gives 31 << 11 | 32 << 5 = 0xFC00.
std::uint16_t PackRgb565(unsigned char red, unsigned char green, unsigned char blue)
{
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// The largest channel picks the exponent and all three share it. For (1, 0.5, 0) the exponent is
// 16 and the scale 2^-8, so the mantissas are 256, 128 and 0 and the word is 0x80010100.
std::uint32_t PackRgb9e5(float red, float green, float blue)
{
    const float r = clampRgb9e5(red), g = clampRgb9e5(green), b = clampRgb9e5(blue);
    const float largest = std::fmax(r, std::fmax(g, b));
    int exponent = std::max(-16, floorLog2(largest)) + 16;
    double scale = std::ldexp(1.0, exponent - 24);
    // Rounding can push the largest mantissa to 512, one more than 9 bits hold. At 1.999 it would
    // be 511.74, rounded to 512; doubling the scale makes it 256 with exponent 17. The clamp to
    // 65408 keeps the exponent from passing 31 here.
    if (static_cast<int>(std::floor(largest / scale + 0.5)) == 512) {
        scale *= 2;
        exponent += 1;
    }
    const auto mantissa = [&](float v) { return static_cast<std::uint32_t>(std::floor(v / scale + 0.5)); };
    return mantissa(r) | (mantissa(g) << 9) | (mantissa(b) << 18) | (static_cast<std::uint32_t>(exponent) << 27);
}

Vector3D UnpackRgb9e5(std::uint32_t value)
{
    const double scale = std::ldexp(1.0, static_cast<int>(value >> 27) - 24);
    return {static_cast<float>((value & 0x1FF) * scale), static_cast<float>(((value >> 9) & 0x1FF) * scale),
            static_cast<float>(((value >> 18) & 0x1FF) * scale)};
}

// The 136 is the exponent bias 128 plus 8 for the mantissa's division by 256: {128, 64, 0, 129}
// has the factor 2^-7 and gives (1, 0.5, 0). Exponent byte 0 means black whatever the mantissas
// hold.
Vector3D RgbeToVector(const unsigned char rgbe[4])
{
    if (rgbe[3] == 0) return {0, 0, 0};
    const float f = std::ldexp(1.0f, rgbe[3] - 136);
    return {rgbe[0] * f, rgbe[1] * f, rgbe[2] * f};
}

void FloatToRgbe(unsigned char rgbe[4], float red, float green, float blue)
{
    float v = std::fmax(red, std::fmax(green, blue));
    // Too small to be worth an exponent, and a v of 0 would be divided by below.
    if (v < 1e-32f) {
        std::memset(rgbe, 0, 4);
        return;
    }
    int e;
    // Yields the factor that brings the largest channel into 128 to 255. For (1, 0.5, 0) frexp
    // gives 0.5 with e = 1, so the factor is 128 and the bytes are 128, 64, 0 and 129.
    v = std::frexp(v, &e) * 256.0f / v;
    rgbe[0] = static_cast<unsigned char>(red * v);
    rgbe[1] = static_cast<unsigned char>(green * v);
    rgbe[2] = static_cast<unsigned char>(blue * v);
    rgbe[3] = static_cast<unsigned char>(e + 128);
}

// Source texels are read in sequence through the shared cursor while the recursion picks the
// target: upper left, lower left, upper right, lower right. With size 2 and stride 4 they land at
// grid indexes 0, 4, 1 and 5. Reordering the four calls changes the layout. The size must be a
// power of two, at least 1, and the cursor ends size * size texels further on.
void Untwiddle16(std::uint32_t x, std::uint32_t y, std::uint32_t size, std::uint32_t stride, std::uint16_t* grid,
                 const std::uint16_t*& cursor)
{
    if (size == 1) {
        grid[x + y * stride] = *cursor++;
        return;
    }
    const std::uint32_t h = size / 2;
    Untwiddle16(x, y, h, stride, grid, cursor);
    Untwiddle16(x, y + h, h, stride, grid, cursor);
    Untwiddle16(x + h, y, h, stride, grid, cursor);
    Untwiddle16(x + h, y + h, h, stride, grid, cursor);
}

}  // namespace PXL
