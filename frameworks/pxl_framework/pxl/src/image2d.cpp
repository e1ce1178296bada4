/*
 * Holds single 2D pictures and cubes whose six faces each own a separate pixel block. Image2D
 * picks a reader by the extension found on disk, and its conversions decode into a new block, swap
 * it in and then refresh the format details. ImageCube loads each face through a temporary Image2D
 * and copies the bytes out. Size and format are shared by all faces of a cube, so a conversion has
 * to succeed for all six or change none.
 */
#include "pxl/pxl_image2d.h"

#include <cstdio>
#include <cstring>

#include "image_decode.h"
#include "pxl/pxl_image_pixels.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

// Load has a branch for .pvr and .astc and sends anything else to the PNG reader, so a new entry
// here needs its own branch there.
const char* const kLoadExtensions[] = {".pvr", ".astc", ".png", nullptr};
constexpr int kFirstCubeFace = 0x8515;

}  // namespace

// The format must already be set in the image, since UpdateFormatInfo looks it up.
void TakeRest(Image2D& image, const DecodedImage& decoded)
{
    image.hasAlpha = decoded.hasAlpha;
    image.UpdateFormatInfo();
}

ImageBase::~ImageBase() = default;

void ImageBase::UpdateFormatInfo()
{
    // For a format without an entry the former pointer stays in place.
    if (const FormatInfo* info = FindFormatInfo(format)) formatInfo = info;
}

std::uint32_t ImageBase::GetBitsPerPixel() const
{
    // DXT1_A1 reports 0 here, and sizes computed from this value, as in Create, come out as 0 too.
    return format == IMAGE_FORMAT_DXT1_A1 ? 0 : GetFormatBitsPerPixel(format);
}

Image2D::~Image2D() = default;

bool Image2D::Load(const std::string& fileName, bool)
{
    if (fileName.empty()) return false;
    name = fileName;
    const std::string candidate = FindImageFile(fileName, kLoadExtensions);
    // When nothing is found the name has already changed, but the former pixels are still there.
    if (candidate.empty()) return false;
    const std::string extension = candidate.substr(candidate.rfind('.'));
    if (extension == ".pvr") return LoadPvr(*this, candidate);
    if (extension == ".astc") return LoadFromAstc(*this, candidate);
    return LoadPng(*this, candidate);
}

void Image2D::Create(std::uint32_t w, std::uint32_t h, std::int32_t f)
{
    // Must come first: it sets the format that GetBitsPerPixel reads, and it frees the old pixels.
    SetSize(w, h, f);
    dataSize = std::uint64_t{w} * h * (GetBitsPerPixel() / 8);
    pixels = AllocatePixels(dataSize);
}

// Drops the pixels because they no longer match the size. Call it before SetData, not after, or
// the new data is lost.
void Image2D::SetSize(std::uint32_t w, std::uint32_t h, std::int32_t f)
{
    width = w;
    height = h;
    format = f;
    Release();
}

void Image2D::SetData(std::uint64_t size, const unsigned char* data)
{
    // Frees the old block before the copy, so data must not point into this picture's own pixels.
    Release();
    pixels = AllocatePixels(size);
    if (size) std::memcpy(pixels.get(), data, size);
    dataSize = size;
}

// Keeps width, height and format; Reset clears those as well. Returns whether there was anything
// to free.
bool Image2D::Release()
{
    const bool had = pixels != nullptr;
    pixels.reset();
    dataSize = 0;
    return had;
}

bool Image2D::Reset()
{
    Release();
    width = height = 0;
    format = 0;
    return true;
}

MipLayout Image2D::layout() const
{
    // Before any format details are known, levels may shrink to 1 x 1.
    const std::uint32_t minWidth = formatInfo ? formatInfo->minLevelWidth : 1;
    const std::uint32_t minHeight = formatInfo ? formatInfo->minLevelHeight : 1;
    return {pixels.get(), dataSize, format, width, height, mipLevels, minWidth, minHeight};
}

unsigned char* Image2D::GetMipLevel(std::uint32_t level, std::uint64_t* size, std::uint32_t* levelWidth,
                                    std::uint32_t* levelHeight, std::uint64_t* levelRowPitch) const
{
    return FindMipLevel(layout(), level, size, levelWidth, levelHeight, levelRowPitch);
}

unsigned char* Image2D::GetMipData(std::uint32_t level) const { return FindMipData(layout(), level, GetBitsPerPixel()); }

// Fills each mip level with one colour that holds the given value, the level number and the level
// count, so a sampled colour shows which level it came from. The size should be a power of two.
void Image2D::CreateMipTestPattern(unsigned char value, std::uint32_t size)
{
    Release();
    width = height = size;
    format = IMAGE_FORMAT_RGB888;
    std::uint32_t levels = 0;
    std::uint64_t pixelCount = 0;
    // Adds up the levels from the smallest: size 4 gives 1 + 4 + 16 = 21 pixels in 3 levels, 63
    // bytes. The 64-bit side keeps the doubling from wrapping for large sizes.
    for (std::uint64_t side = 1; side <= size; side *= 2, ++levels) pixelCount += side * side;
    mipLevels = levels;
    dataSize = pixelCount * 3;
    pixels = AllocatePixels(dataSize);
    unsigned char* p = pixels.get();
    for (std::uint32_t level = 0; level < levels; ++level) {
        // Levels are stored largest first: with 3 levels the counts are 16, 4 and 1, matching the
        // sum above.
        const std::uint64_t count = std::uint64_t{1} << (2 * (levels - 1 - level));
        for (std::uint64_t i = 0; i < count; ++i, p += 3) {
            p[0] = value;
            p[1] = static_cast<unsigned char>(level);
            p[2] = static_cast<unsigned char>(levels);
        }
    }
    UpdateFormatInfo();
}

// ETC1 becomes RGB565. ASTC 8x8 returns true with its data left compressed, so look at the format
// afterwards; other formats return false.
bool Image2D::Decompress()
{
    if (format == IMAGE_FORMAT_ETC1) return ConvertEtc1ToRgb565();
    return format == IMAGE_FORMAT_ASTC_8x8;
}

bool Image2D::ExpandToRgba8888()
{
    const std::uint64_t count = std::uint64_t{width} * height;
    // 0 marks a format that cannot be expanded.
    const std::uint64_t sourcePixel = format == IMAGE_FORMAT_RGB888 ? 3 : format == IMAGE_FORMAT_I8 ? 1 : 0;
    if (sourcePixel == 0 || !pixels || count * sourcePixel > dataSize) return false;
    std::unique_ptr<unsigned char[]> rgba = AllocatePixels(count * 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* s = pixels.get() + i * sourcePixel;
        unsigned char* t = rgba.get() + i * 4;
        if (sourcePixel == 3) {
            std::memcpy(t, s, 3);
        } else {
            // A single intensity is spread over the three colours: 200 becomes 200, 200, 200, 255.
            t[0] = t[1] = t[2] = s[0];
        }
        t[3] = 255;
    }
    pixels = std::move(rgba);
    dataSize = count * 4;
    format = IMAGE_FORMAT_RGBA8888;
    mipLevels = 0;
    UpdateFormatInfo();
    return true;
}

bool Image2D::ConvertEtc1(std::int32_t target)
{
    // Checked before any decoding, so on failure the picture is unchanged.
    if (format != IMAGE_FORMAT_ETC1 || !pixels || Etc1DataSize(width, height) > dataSize)
        return ImageError("%s holds no ETC1 image of %u x %u", name.c_str(), width, height);
    // Any target but RGB888 is treated as RGB565 with 2 bytes per pixel; the two wrappers below
    // pass just these two.
    const std::uint64_t pixelSize = target == IMAGE_FORMAT_RGB888 ? 3 : 2;
    std::unique_ptr<unsigned char[]> decoded = AllocatePixels(std::uint64_t{width} * height * pixelSize);
    if (target == IMAGE_FORMAT_RGB888)
        DecodeEtc1ToRgb888(width, height, pixels.get(), decoded.get());
    else
        DecodeEtc1ToRgb565(width, height, pixels.get(), decoded.get());
    pixels = std::move(decoded);
    dataSize = std::uint64_t{width} * height * pixelSize;
    format = target;
    mipLevels = 0;
    UpdateFormatInfo();
    return true;
}

bool Image2D::ConvertEtc1ToRgb888() { return ConvertEtc1(IMAGE_FORMAT_RGB888); }
bool Image2D::ConvertEtc1ToRgb565() { return ConvertEtc1(IMAGE_FORMAT_RGB565); }

bool Image2D::LoadPvr(Image2D& image, const std::string& fileName)
{
    return LoadDecoded(image, ReadPvr2, fileName, FormatTable::Image2D);
}

bool Image2D::LoadPvr3(Image2D& image, const std::string& fileName)
{
    return LoadDecoded(image, ReadPvr3, fileName, FormatTable::Image2D);
}

bool Image2D::LoadFromAstc(Image2D& image, const std::string& fileName)
{
    return LoadDecoded(image, ReadAstc, fileName);
}

bool Image2D::LoadPng(Image2D& image, const std::string& fileName)
{
    return LoadDecoded(image, ReadPng, fileName);
}

bool Image2D::LoadBmp(Image2D& image, const std::string& path, bool flipToTopDown)
{
    return LoadDecoded(image, ReadBmp, path, flipToTopDown);
}

ImageCube::~ImageCube() = default;

// Stops at the first face that fails and leaves the earlier ones loaded. The six files should
// agree in size and format, as the shared fields end up with the values of the last face.
bool ImageCube::Load(const std::string& baseName)
{
    for (int f = 0; f < kFaces; ++f) {
        std::snprintf(faceNames[f], kFaceNameSize, "%s_%0x.bmp", baseName.c_str(), kFirstCubeFace + f);
        Image2D face;
        if (!face.Load(faceNames[f])) {
            if (g_os) g_os->Log("ERROR: file not found=%s", faceNames[f]);
            return false;
        }
        format = face.format;
        mipLevels = face.mipLevels;
        width = face.width;
        height = face.height;
        // Copies the bytes, because the temporary picture and its pixels end with this pass of the
        // loop.
        SetFaceData(f, face.dataSize, face.pixels.get());
    }
    return true;
}

void ImageCube::Create(std::uint32_t w, std::uint32_t h, std::int32_t f)
{
    SetSize(w, h, f);
    const std::uint64_t size = std::uint64_t{w} * h * (GetBitsPerPixel() / 8);
    for (int i = 0; i < kFaces; ++i) {
        faces[i] = AllocatePixels(size);
        faceSizes[i] = size;
    }
}

// Unlike Image2D::SetSize, this leaves the face data in place.
void ImageCube::SetSize(std::uint32_t w, std::uint32_t h, std::int32_t f)
{
    width = w;
    height = h;
    format = f;
}

void ImageCube::SetFaceData(int face, std::uint64_t size, const unsigned char* data)
{
    // A face number outside 0 to kFaces - 1 is silently ignored.
    if (face < 0 || face >= kFaces) return;
    // The old face block is freed here, before the copy, so data must not point into it.
    faces[face] = AllocatePixels(size);
    if (size) std::memcpy(faces[face].get(), data, size);
    faceSizes[face] = size;
}

bool ImageCube::Decompress()
{
    if (format != IMAGE_FORMAT_ETC1) return false;
    const std::uint64_t needed = Etc1DataSize(width, height);
    // All faces are checked before the first is decoded. A failure halfway would leave decoded and
    // compressed faces under one shared format.
    for (int f = 0; f < kFaces; ++f)
        if (!faces[f] || faceSizes[f] < needed) return ImageError("cube face %d holds no ETC1 image of %u x %u", f, width, height);
    const std::uint64_t size = std::uint64_t{width} * height * 3;
    for (int f = 0; f < kFaces; ++f) {
        std::unique_ptr<unsigned char[]> decoded = AllocatePixels(size);
        DecodeEtc1ToRgb888(width, height, faces[f].get(), decoded.get());
        faces[f] = std::move(decoded);
        faceSizes[f] = size;
    }
    format = IMAGE_FORMAT_RGB888;
    mipLevels = 0;
    return true;
}

}  // namespace PXL
