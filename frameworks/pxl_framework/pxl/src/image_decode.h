#pragma once

// The readers of the image file formats, shared by PXL::Image and PXL::Image2D: each fills
// a DecodedImage, which the image classes then take over.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pxl/pxl_image_files.h"
#include "pxl/pxl_io.h"

namespace PXL {

// Larger sides are refused as corrupt before anything is allocated.
constexpr std::uint32_t kMaxImageSide = 32768;

// A pixel array of `size` bytes (one for 0), not cleared; throws std::bad_alloc.
std::unique_ptr<unsigned char[]> AllocatePixels(std::uint64_t size);

struct DecodedImage {
    std::int32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 0;
    std::uint64_t rowPitch = 0;
    bool srgb = false;
    bool hasAlpha = false;
    std::uint64_t dataSize = 0;
    std::unique_ptr<unsigned char[]> pixels;

    // dataSize bytes, not cleared; false when they cannot be had.
    bool Allocate(std::uint64_t size);
};

// Bytes that the top level and `mipLevels` levels after it take in `format`, each level
// at least the format's minimum level size (the rule of Image::GetMipLevel; block formats
// without a per-pixel size count whole blocks). 0 for a format with neither.
std::uint64_t MipChainBytes(std::int32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t mipLevels);

// What the mip-level queries of both image families read.
struct MipLayout {
    unsigned char* pixels;
    std::uint64_t dataSize;
    std::int32_t format;
    std::uint32_t width, height, mipLevels, minLevelWidth, minLevelHeight;
};
// Image::GetMipLevel and Image::GetMipData over a layout; null past the pixel data.
unsigned char* FindMipLevel(const MipLayout& image, std::uint32_t level, std::uint64_t* size,
                            std::uint32_t* levelWidth, std::uint32_t* levelHeight, std::uint64_t* levelRowPitch);
unsigned char* FindMipData(const MipLayout& image, std::uint32_t level, std::uint32_t bitsPerPixel);

// Logs "!!!error: " + text through g_os (when set) and returns false.
bool ImageError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A data file found through the read paths, held in memory.
class AssetBytes {
public:
    explicit AssetBytes(const std::string& name);
    bool ok() const { return m_ok; }
    ByteCursor cursor() const;
    int length() const;

private:
    std::unique_ptr<AssetFile> m_file;
    bool m_ok = false;
};

// The whole content of `path`, opened directly; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// Which table maps the file's pixel types: Image's full one or Image2D's shorter one.
enum class FormatTable { Image, Image2D };

bool ReadPvr2(const std::string& name, FormatTable table, DecodedImage& out);
bool ReadPvr3(const std::string& name, FormatTable table, DecodedImage& out);
bool ReadAstc(const std::string& name, DecodedImage& out);
bool ReadTga(const std::string& name, DecodedImage& out);
bool ReadPng(const std::string& name, DecodedImage& out);
bool ReadRaw(const std::string& name, DecodedImage& out);
bool ReadHdr(const std::string& name, DecodedImage& out);
bool ReadBmp(const std::string& path, bool flipToTopDown, DecodedImage& out);

class Image;
class Image2D;

// What each image class takes from a decoded file besides the pixels, their size, the
// format, the size and the mip count.
void TakeRest(Image& image, const DecodedImage& decoded);
void TakeRest(Image2D& image, const DecodedImage& decoded);

// Runs read(args..., decoded) and moves the result into `image`; a failed reader leaves
// the image without pixels.
template <class Target, class Reader, class... Args>
bool LoadDecoded(Target& image, Reader read, const Args&... args)
{
    DecodedImage decoded;
    if (!read(args..., decoded)) {
        image.Release();
        image.dataSize = 0;
        return false;
    }
    image.pixels = std::move(decoded.pixels);
    image.dataSize = decoded.dataSize;
    image.format = decoded.format;
    image.width = decoded.width;
    image.height = decoded.height;
    image.mipLevels = decoded.mipLevels;
    TakeRest(image, decoded);
    return true;
}

// The extension search of the single-image loaders: the name with everything from its
// last '.' replaced by each extension in turn; the first that exists, or "".
std::string FindImageFile(const std::string& name, const char* const* extensions);

}  // namespace PXL
