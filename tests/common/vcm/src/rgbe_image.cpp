/*
 * Converts pictures between float pixels and RGBE bytes, where three colour bytes share one
 * exponent byte. Reading loads the whole file into memory, lets the decoder check the header, then
 * expands one scanline at a time; writing builds the whole byte array before it opens the file.
 * Failures on either path surface as std::runtime_error with the file's name in the text.
 */
#include "vcm/rgbe_image.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "rgbe/rgbe_decode.h"

namespace vcm {

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& why)
{
    throw std::runtime_error("Could not read the RGBE picture " + name + ": " + why);
}

// Why the header was refused, in words.
std::string headerFault(const rgbe::Decoder& in, rgbe::Fault fault)
{
    const std::string size = "size " + std::to_string(in.width()) + " x " + std::to_string(in.height());
    switch (fault) {
    case rgbe::Fault::NoSignature: return "no \"#?\" signature";
    case rgbe::Fault::HeaderWithoutEnd: return "the header does not end";
    case rgbe::Fault::NotRgbe: return "format " + in.format() + " is not RGBE";
    case rgbe::Fault::ResolutionCut: return "size line \"" + in.sizeLine() + "\" does not end";
    case rgbe::Fault::Resolution: return "size line \"" + in.sizeLine() + "\" is not \"-Y <height> +X <width>\"";
    case rgbe::Fault::BadSize:
        return size + " is outside 1 to " + std::to_string(rgbe::kMaxSide) + " a side and " +
               std::to_string(rgbe::kMaxPixels) + " pixels";
    case rgbe::Fault::RowsTruncated:
    case rgbe::Fault::TooFewBytes:
        // The height is widened first so that the product is formed in 64 bits.
        return size + " needs at least " +
               std::to_string(std::uint64_t(in.height()) * rgbe::minScanlineBytes(in.width())) +
               " bytes of scanlines, " + std::to_string(in.remaining()) + " present";
    case rgbe::Fault::None:
    case rgbe::Fault::ScanlineCut:
    case rgbe::Fault::BadRun: break;  // not faults of a header
    }
    return "the header is refused";
}

}  // namespace

// The largest channel sets the exponent: v = m x 2^e with m in [0.5, 1), so the scale is 2^(8 - e)
// and v lands in 128 to 255. For (1, 0.5, 0.25), e is 1 and the scale 128, giving bytes 128, 64,
// 32 and exponent 129.
void toRgbe(const float rgb[3], std::uint8_t out[4])
{
    const float v = std::max({rgb[0], rgb[1], rgb[2]});
    // Written as a negation so that a NaN maximum also becomes black.
    if (!(v > 1e-32f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int e = 0;
    const float scale = std::frexp(v, &e) * 256.0f / v;
    // A negative channel beside a positive one is clamped to 0; fractions are cut, not rounded.
    for (int c = 0; c < 3; ++c) out[c] = std::uint8_t(std::clamp(rgb[c] * scale, 0.0f, 255.0f));
    out[3] = std::uint8_t(e + 128);
}

void fromRgbe(const std::uint8_t in[4], float rgb[3])
{
    // Exponent byte 0 means black whatever the colour bytes hold.
    if (in[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    const float f = std::ldexp(1.0f, int(in[3]) - (128 + 8));
    // The half step puts the value in the middle of the interval that truncation cut. Bytes 128,
    // 64, 32 with exponent 129 have f = 1/128 and return 1.0039, 0.5039 and 0.2539, so a round
    // trip is close but not exact.
    for (int c = 0; c < 3; ++c) rgb[c] = (float(in[c]) + 0.5f) * f;
}

HdrImage decodeRgbe(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    rgbe::Decoder in(bytes.data(), bytes.size());
    const rgbe::Fault header = in.readHeader();
    if (header != rgbe::Fault::None) fail(name, headerFault(in, header));
    HdrImage image;
    image.width = in.width();
    image.height = in.height();
    // Sized only after the header was accepted, so a refused size is never allocated.
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    std::vector<std::uint8_t> scanline(std::size_t(image.width) * 4);
    for (std::int32_t y = 0; y < image.height; ++y) {
        // The decoder keeps its place in the bytes, so rows must be read in order, top row first.
        const rgbe::Fault row = in.readRow(scanline.data());
        if (row == rgbe::Fault::ScanlineCut) fail(name, "the file ends inside scanline " + std::to_string(y));
        if (row != rgbe::Fault::None) fail(name, "a run passes the end of scanline " + std::to_string(y));
        for (std::int32_t x = 0; x < image.width; ++x) {
            float* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
            fromRgbe(&scanline[std::size_t(x) * 4], p);
            p[3] = 1.0f;
        }
    }
    return image;
}

HdrImage readRgbe(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(path, "it cannot be opened");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return decodeRgbe(bytes, path);
}

std::vector<std::uint8_t> encodeRgbe(const HdrImage& image)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(image.height) + " +X " +
                               std::to_string(image.width) + "\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    // The fourth float of each pixel is not stored; decoding sets it to 1. Width and height go
    // into the header unchecked, so pixels must hold width x height x 4 floats. Adding 3 to p,
    // rather than subtracting it from the size, keeps an empty array from wrapping.
    for (std::size_t p = 0; p + 3 < image.pixels.size(); p += 4) {
        std::uint8_t e[4];
        toRgbe(&image.pixels[p], e);
        bytes.insert(bytes.end(), e, e + 4);
    }
    return bytes;
}

void writeRgbe(const HdrImage& image, const std::string& path)
{
    const std::vector<std::uint8_t> bytes = encodeRgbe(image);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Catches a failed open too, since writing to an unopened stream leaves it in a failed state.
    if (!file) throw std::runtime_error("Could not write the RGBE picture " + path);
}

}  // namespace vcm
