/*
 * Turns Radiance pictures and headerless float images into float pixels. Both Radiance loaders go
 * through DecodeRadiance, which reads the file, checks the signature and header, asks its caller
 * for a buffer once the size is known, and then expands one RGBE row at a time into it. The caller
 * owns that buffer, so it also drops a half-filled one when a later row fails. ReadRaw shares none
 * of this: its size is fixed and the bytes are copied as they are. The scanline functions at the
 * top offer the same row decoding to code that holds a ByteCursor.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image_decode.h"
#include "pxl/pxl_image_format.h"
#include "pxl/pxl_image_pixels.h"
#include "rgbe/rgbe_decode.h"

namespace PXL {

namespace {

// A RAW image has no header, so its size is fixed here: 1024 pixels of 12 bytes (three floats)
// make a row of 12288 bytes, and 512 rows make 6291456 bytes.
constexpr std::uint32_t kRawWidth = 1024;
constexpr std::uint32_t kRawHeight = 512;
constexpr std::uint64_t kRawRowPitch = kRawWidth * 12;
constexpr std::uint64_t kRawSize = kRawRowPitch * kRawHeight;

// The array includes the terminating zero, which is why its users compare sizeof minus 1 bytes.
constexpr char kRadianceMagic[] = "#?RADIANCE";

// Reads through a cursor with the shared decoder's scanline readers.
template <typename Read>
bool readThroughCursor(ByteCursor& in, const Read& read)
{
    // Counts from the cursor's present position, not from the start of the file; the scanline
    // reader moves it forward as it consumes bytes.
    std::size_t at = 0;
    const bool whole = read(in.here(), in.remaining(), at) == rgbe::Fault::None;
    // Runs after a failed read too, so the cursor then stands wherever the reader left the offset.
    in.skip(at);
    return whole;
}

}  // namespace

bool ReadRgbeScanline(unsigned char* scanline, int width, ByteCursor& in)
{
    return readThroughCursor(in, [&](const unsigned char* data, std::size_t size, std::size_t& at) {
        return rgbe::readScanline(data, size, at, width, scanline);
    });
}

bool ReadRgbeFlatScanline(unsigned char* scanline, int width, ByteCursor& in)
{
    return readThroughCursor(in, [&](const unsigned char* data, std::size_t size, std::size_t& at) {
        return rgbe::readFlatScanline(data, size, at, width, scanline);
    });
}

// Expands four bytes a pixel to four floats a pixel, so out needs room for width * 4 floats.
void RgbeToFloat(const unsigned char* scanline, int width, float* out)
{
    for (int x = 0; x < width; ++x, scanline += 4, out += 4) {
        const Vector3D v = RgbeToVector(scanline);
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        // The fourth float is filler that keeps the four-float spacing; it is 0, not an opaque
        // alpha of 1.
        out[3] = 0;
    }
}

namespace {

// Logs why the header of `path` was refused; false.
bool HeaderError(const rgbe::Decoder& in, rgbe::Fault fault, const std::string& path)
{
    const char* file = path.c_str();
    switch (fault) {
    case rgbe::Fault::NoSignature: return ImageError("not a Radiance picture: %s", file);
    case rgbe::Fault::HeaderWithoutEnd: return ImageError("Radiance header without end: %s", file);
    case rgbe::Fault::NotRgbe: return ImageError("Radiance format %s is not RGBE: %s", in.format().c_str(), file);
    case rgbe::Fault::ResolutionCut:
    case rgbe::Fault::Resolution: return ImageError("Radiance resolution line is not \"-Y h +X w\": %s", file);
    case rgbe::Fault::BadSize: return ImageError("Radiance picture of %d x %d: %s", in.width(), in.height(), file);
    case rgbe::Fault::RowsTruncated:
        return ImageError("Radiance scanlines truncated: %d rows in %zu bytes: %s", in.height(), in.remaining(), file);
    case rgbe::Fault::TooFewBytes:
        return ImageError("Radiance picture of %d x %d cannot come from %zu bytes: %s", in.width(), in.height(),
                          in.remaining(), file);
    case rgbe::Fault::None:
    case rgbe::Fault::ScanlineCut:
    case rgbe::Fault::BadRun: break;  // not faults of a header
    }
    return ImageError("Radiance header refused: %s", file);
}

// Decodes the picture at `path` into the float buffer that allocate (width, height) returns
// (null: no memory), so that the pixels are held once.
template <typename Allocate>
bool DecodeRadiance(const std::string& path, int& width, int& height, const Allocate& allocate)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    // this reader takes only the signature the Radiance programs write
    if (bytes.size() < sizeof kRadianceMagic - 1 || std::memcmp(bytes.data(), kRadianceMagic, sizeof kRadianceMagic - 1) != 0)
        return ImageError("not a Radiance picture: %s", path.c_str());
    rgbe::Decoder in(bytes.data(), bytes.size());
    const rgbe::Fault header = in.readHeader();
    if (header != rgbe::Fault::None) return HeaderError(in, header, path);
    // The size is stored before allocate runs, so width and height can be set even when the call
    // fails later; callers copy them on only after success.
    width = in.width();
    height = in.height();

    float* pixels = allocate(width, height);
    if (!pixels) return ImageError("no memory for %s", path.c_str());
    // One row of packed RGBE, reused for each line, so the packed form of the whole picture is not
    // held a second time in decoded shape.
    std::vector<unsigned char> scanline(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        if (in.readRow(scanline.data()) != rgbe::Fault::None)
            return ImageError("Radiance scanline %d of %d truncated or malformed: %s", y, height, path.c_str());
        // Widening y and width before multiplying keeps the offset out of int arithmetic, which a
        // large picture could overflow.
        RgbeToFloat(scanline.data(), width, pixels + std::size_t(y) * std::size_t(width) * 4);
    }
    return true;
}

}  // namespace

// Fills out only once the whole picture is decoded; on failure out keeps its earlier contents and
// the local buffer frees itself.
bool LoadRadianceHDR(const std::string& path, RadianceImage& out)
{
    int width = 0, height = 0;
    std::unique_ptr<float[]> pixels;
    const bool loaded = DecodeRadiance(path, width, height, [&](int w, int h) {
        // The nothrow form gives null when memory runs out, which DecodeRadiance reports as an
        // error instead of letting an exception escape.
        pixels.reset(new (std::nothrow) float[std::size_t(w) * std::size_t(h) * 4]);
        return pixels.get();
    });
    if (!loaded) return false;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}

// Tries the read paths in turn and stops at the first one that decodes fully. A file that is
// present but malformed counts as a miss, so the next path still gets its chance.
bool ReadHdr(const std::string& name, DecodedImage& out)
{
    // every read path in the order added; the data path alone when there is none
    const int paths = File::GetReadPathCount() > 0 ? File::GetReadPathCount() : 1;
    int width = 0, height = 0;
    const auto allocate = [&](int w, int h) -> float* {
        // Four floats of 4 bytes make 16 bytes a pixel: a 1024 pixel row takes 16384 bytes.
        out.rowPitch = std::uint64_t(w) * 16;
        if (!out.Allocate(out.rowPitch * std::uint64_t(h))) return nullptr;
        return reinterpret_cast<float*>(out.pixels.get());
    };
    bool loaded = false;
    for (int i = 0; i < paths && !loaded; ++i) loaded = DecodeRadiance(File::GetReadPath(i) + name, width, height, allocate);
    if (!loaded) {
        // A failed attempt may have left a partly decoded buffer in out, so it is dropped before
        // returning.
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
    // Checked before the allocation, and it ensures that the copy below has enough bytes. Bytes
    // beyond kRawSize are ignored.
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
