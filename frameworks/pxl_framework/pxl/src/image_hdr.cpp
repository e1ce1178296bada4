#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image_decode.h"
#include "pxl/pxl_image_format.h"
#include "pxl/pxl_image_pixels.h"

namespace PXL {

namespace {

constexpr std::uint32_t kRawWidth = 1024;
constexpr std::uint32_t kRawHeight = 512;
constexpr std::uint64_t kRawRowPitch = kRawWidth * 12;
constexpr std::uint64_t kRawSize = kRawRowPitch * kRawHeight;

constexpr char kRadianceMagic[] = "#?RADIANCE";
constexpr std::size_t kMaxResolutionLine = 200;
constexpr int kMinRunLengthWidth = 8;
constexpr int kMaxRunLengthWidth = 32767;
// Pixels of a Radiance picture beyond this are refused (1 GiB of floats).
constexpr std::uint64_t kMaxRadiancePixels = std::uint64_t{1} << 26;
// The most pixels a byte of scanline data can give: a run of 127 takes two bytes in each of
// the four components. A picture declaring more than its bytes can hold is refused before
// its pixels are allocated.
constexpr std::uint64_t kMaxPixelsPerByte = 16;

// Flat pixels from position `start` on, with the old run convention: (1, 1, 1, n) repeats
// the previous pixel n << shift times.
bool readFlat(unsigned char* scanline, int start, int width, ByteCursor& in)
{
    int shift = 0;
    for (int x = start; x < width;) {
        unsigned char* pixel = scanline + 4 * x;
        if (!in.read(pixel, 4)) return false;
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            const std::uint64_t count = std::uint64_t{pixel[3]} << shift;
            // a marker in the first position has nothing to repeat
            for (std::uint64_t i = 0; x > 0 && i < count && x < width; ++i, ++x)
                std::memcpy(scanline + 4 * x, scanline + 4 * (x - 1), 4);
            if (shift < 32) shift += 8;
        } else {
            ++x;
            shift = 0;
        }
    }
    return true;
}

bool readRunLengthComponent(unsigned char* scanline, int component, int width, ByteCursor& in)
{
    for (int x = 0; x < width;) {
        std::uint8_t count;
        if (!in.u8(count) || count == 0) return false;
        if (count > 128) {
            std::uint8_t value;
            if (!in.u8(value)) return false;
            for (int i = 0; i < count - 128 && x < width; ++i, ++x) scanline[4 * x + component] = value;
        } else {
            for (int i = 0; i < count; ++i) {
                std::uint8_t value;
                if (!in.u8(value)) return false;
                if (x < width) scanline[4 * x++ + component] = value;
            }
        }
    }
    return true;
}

bool skipHeaderLines(ByteCursor& in)
{
    // the magic line's own line feed counts as the one before: an empty line ends the header
    std::uint8_t previous = '\n', c;
    while (in.u8(c)) {
        if (c == '\n' && previous == '\n') return true;
        previous = c;
    }
    return false;
}

bool readResolution(ByteCursor& in, int& width, int& height)
{
    char line[kMaxResolutionLine + 1] = {};
    std::size_t n = 0;
    std::uint8_t c = 0;
    while (n < kMaxResolutionLine && in.u8(c) && c != '\n') line[n++] = static_cast<char>(c);
    return c == '\n' && std::sscanf(line, "-Y %d +X %d", &height, &width) == 2;
}

}  // namespace

bool ReadRgbeScanline(unsigned char* scanline, int width, ByteCursor& in)
{
    if (width < kMinRunLengthWidth || width > kMaxRunLengthWidth) return readFlat(scanline, 0, width, in);
    std::uint8_t c0;
    if (!in.u8(c0)) return false;
    if (c0 != 2) {
        in.stepBack();
        return readFlat(scanline, 0, width, in);
    }
    std::uint8_t c[3];
    if (!in.read(c, 3)) return false;
    if (c[0] != 2 || (c[1] & 0x80)) {
        scanline[0] = 2;
        std::memcpy(scanline + 1, c, 3);
        return readFlat(scanline, 1, width, in);
    }
    for (int component = 0; component < 4; ++component)
        if (!readRunLengthComponent(scanline, component, width, in)) return false;
    return true;
}

bool ReadRgbeFlatScanline(unsigned char* scanline, int width, ByteCursor& in) { return readFlat(scanline, 0, width, in); }

void RgbeToFloat(const unsigned char* scanline, int width, float* out)
{
    for (int x = 0; x < width; ++x, scanline += 4, out += 4) {
        const Vector3D v = RgbeToVector(scanline);
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        out[3] = 0;
    }
}

namespace {

// Decodes the picture at `path` into the float buffer that allocate (width, height) returns
// (null: no memory), so that the pixels are held once.
template <typename Allocate>
bool DecodeRadiance(const std::string& path, int& width, int& height, const Allocate& allocate)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    ByteCursor in(bytes.data(), bytes.size());
    char magic[sizeof kRadianceMagic - 1];
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kRadianceMagic, sizeof magic) != 0)
        return ImageError("not a Radiance picture: %s", path.c_str());
    if (!in.skip(1) || !skipHeaderLines(in)) return ImageError("Radiance header without end: %s", path.c_str());
    if (!readResolution(in, width, height))
        return ImageError("Radiance resolution line is not \"-Y h +X w\": %s", path.c_str());
    if (width <= 0 || height <= 0 || std::uint64_t(width) > kMaxImageSide || std::uint64_t(height) > kMaxImageSide ||
        std::uint64_t(width) * std::uint64_t(height) > kMaxRadiancePixels)
        return ImageError("Radiance picture of %d x %d: %s", width, height, path.c_str());
    // every scanline takes at least one pixel's 4 bytes
    if (std::uint64_t(height) * 4 > in.remaining())
        return ImageError("Radiance scanlines truncated: %d rows in %zu bytes: %s", height, in.remaining(), path.c_str());
    if (std::uint64_t(width) * std::uint64_t(height) > in.remaining() * kMaxPixelsPerByte)
        return ImageError("Radiance picture of %d x %d cannot come from %zu bytes: %s", width, height, in.remaining(),
                          path.c_str());

    float* pixels = allocate(width, height);
    if (!pixels) return ImageError("no memory for %s", path.c_str());
    std::vector<unsigned char> scanline(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        if (!ReadRgbeScanline(scanline.data(), width, in))
            return ImageError("Radiance scanline %d of %d truncated or malformed: %s", y, height, path.c_str());
        RgbeToFloat(scanline.data(), width, pixels + std::size_t(y) * std::size_t(width) * 4);
    }
    return true;
}

}  // namespace

bool LoadRadianceHDR(const std::string& path, RadianceImage& out)
{
    int width = 0, height = 0;
    std::unique_ptr<float[]> pixels;
    const bool loaded = DecodeRadiance(path, width, height, [&](int w, int h) {
        pixels.reset(new (std::nothrow) float[std::size_t(w) * std::size_t(h) * 4]);
        return pixels.get();
    });
    if (!loaded) return false;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}

bool ReadHdr(const std::string& name, DecodedImage& out)
{
    // every read path in the order added; the data path alone when there is none
    const int paths = File::GetReadPathCount() > 0 ? File::GetReadPathCount() : 1;
    int width = 0, height = 0;
    const auto allocate = [&](int w, int h) -> float* {
        out.rowPitch = std::uint64_t(w) * 16;
        if (!out.Allocate(out.rowPitch * std::uint64_t(h))) return nullptr;
        return reinterpret_cast<float*>(out.pixels.get());
    };
    bool loaded = false;
    for (int i = 0; i < paths && !loaded; ++i) loaded = DecodeRadiance(File::GetReadPath(i) + name, width, height, allocate);
    if (!loaded) {
        out.pixels.reset();
        return false;
    }
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.mipLevels = 0;
    out.format = IMAGE_FORMAT_RGBA_FLOAT;
    return true;
}

bool ReadRaw(const std::string& name, DecodedImage& out)
{
    AssetBytes file(name);
    if (!file.ok()) return false;
    ByteCursor in = file.cursor();
    if (in.remaining() < kRawSize)
        return ImageError("RAW image of %zu bytes, %llu needed: %s", in.remaining(),
                           static_cast<unsigned long long>(kRawSize), name.c_str());
    out.width = kRawWidth;
    out.height = kRawHeight;
    out.rowPitch = kRawRowPitch;
    out.mipLevels = 0;
    out.format = IMAGE_FORMAT_RGB_FLOAT;
    if (!out.Allocate(kRawSize)) return ImageError("no memory for %s", name.c_str());
    in.read(out.pixels.get(), kRawSize);
    return true;
}

}  // namespace PXL
