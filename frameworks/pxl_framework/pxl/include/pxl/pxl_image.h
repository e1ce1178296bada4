#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_image_format.h"

namespace PXL {

struct MipLayout;

// Combines the same 8-bit channel of four pixels into one (the mip halving's filter).
using ChannelFunction = unsigned char (*)(unsigned char, unsigned char, unsigned char, unsigned char);
// (a + b + c + d) / 4, truncated.
unsigned char AverageChannel(unsigned char a, unsigned char b, unsigned char c, unsigned char d);

// Replaces everything after the first '.' of `text` with `extension` (given without its
// dot); `text` must hold a '.' and room for the new ending.
void ReplaceTextAfterFirstDot(char* text, const char* extension);

// The CPU image that textures are made of. Layers (faces, slices) follow one another at
// slicePitch, each with its top level first and its mip levels after it. The loaders find
// their files through the read paths of PXL::File; every load releases first, and a load
// that returns false (or 0) leaves the image without pixels. Pointers into the pixels are
// valid until the next load, release or destruction. One thread at a time.
class Image {
public:
    Image();
    // Copies the description; the pixels only when copyPixels. srgb and fileName are not copied.
    Image(const Image& source, bool copyPixels);
    Image(std::uint32_t width, std::uint32_t height, std::int32_t format);
    // A volume (type 3); the pixels are not cleared.
    Image(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::int32_t format);
    Image(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint64_t rowPitch,
          std::uint64_t slicePitch, std::int32_t type, std::int32_t format);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A single 2D image of the given size and format; the pixels are not cleared.
    void Create(std::uint32_t width, std::uint32_t height, std::int32_t format);
    // Frees the pixels and sets width and height to 0; the other fields stay.
    void Release();
    void UpdateMinLevelSize();

    std::string GetName() const { return name; }
    std::int32_t GetType() const { return type; }
    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }
    std::int32_t GetFormat() const { return format; }
    std::uint64_t GetDataSize() const { return dataSize; }
    unsigned char* GetData() const { return pixels.get(); }
    const std::string& GetFilename() const { return fileName; }
    std::uint32_t GetBitsPerPixel() const { return GetFormatBitsPerPixel(format); }
    bool IsPlainFormat() const { return PXL::IsPlainFormat(format); }
    // Null for an index at or past depth.
    unsigned char* GetLayer(std::uint32_t index) const;
    void GetBlockSize(std::uint32_t& blockWidth, std::uint32_t& blockHeight, std::uint32_t& blockDepth) const;
    std::uint32_t GetBitsPerBlock() const;

    // Level `level` of layer 0 and its size; with mip levels also its width, height and row
    // pitch. Null without pixels or when the level would lie past the pixel data.
    unsigned char* GetMipLevel(std::uint32_t level, std::uint64_t* size = nullptr, std::uint32_t* levelWidth = nullptr,
                               std::uint32_t* levelHeight = nullptr, std::uint64_t* levelRowPitch = nullptr) const;
    // Level `level` of a square power-of-two chain whose mip count includes the top level;
    // null without mip levels or past the pixel data.
    unsigned char* GetMipData(std::uint32_t level) const;

    // One file (type 2): the name's extension is replaced by .pvr, .astc, .tga, .png, .raw,
    // .hdr in turn and the first file that exists is read. False when none exists or its
    // reader fails. The flag has no effect.
    bool Load(const std::string& name, bool flag = false);
    // "<name>_0001.png" ... while the files exist (type 3 / type 5): the slice count.
    int LoadSequence(const std::string& name);
    int LoadSequenceArray(const std::string& name);
    // "<name>_8515.bmp" ... "<name>_851a.bmp" (type 4): all six or false.
    bool LoadCube(const std::string& name);
    // "<name>000_8515.png" ... six faces per cube (type 6): the face count, 0 on failure.
    int LoadCubeArray(const std::string& name);
    // Stacks `count` files pattern(name, first + i) (0x7FFFFFFF: as many as exist) of one
    // size and format; returns the layers taken. Polls cancellation between files.
    int LoadLayers(const std::string& name, const char* pattern, int first, int count);
    int LoadLayersFromList(const std::vector<std::string>& names);
    // Whether the name with .pvr, .astc, .tga or .png exists.
    static bool ImageFileExists(const std::string& name);

    // Each returns false and changes nothing for a type or format it does not take.
    bool MirrorHorizontally();
    bool FlipVertically();
    bool ReverseLayers();
    // Halves every layer (even sizes); null means AverageChannel.
    bool Downsample(ChannelFunction combine = nullptr);
    // Between plain formats that WritePixel can write; top levels only, mip levels 0.
    bool ConvertFormat(std::int32_t newFormat);
    // A decoded or widened copy (RGB888 to RGBA8888, ETC1 to RGB888, RGBA8888 or RGB565);
    // null, logged, for any other pair.
    static std::unique_ptr<Image> CreateConverted(const Image& source, std::int32_t targetFormat);
    // RGBA8888 pixels read as RGBE become RGB9E5 in place (first layer).
    bool ConvertRgbeToRgb9e5();
    // RGB9E5 to RGB888, each channel clamped to 0..1 (every layer).
    bool ConvertRgb9e5ToRgb888();

    // Writers of the caller's pixels: PNG of formats 5, 6, 7 (rows padded to 4 bytes);
    // uncompressed 24-bit TGA of formats 5, 6, 7. False, logged, when the file cannot be
    // written.
    static bool SavePng(const char* path, std::uint32_t width, std::uint32_t height, const unsigned char* pixels,
                        std::int32_t format, bool flipVertical);
    static bool SaveTga(const char* path, std::uint32_t width, std::uint32_t height, const unsigned char* pixels,
                        std::int32_t format, bool bottomUp);

    // Readers of one file found through the read paths (LoadBmp and the Radiance reader open
    // their path directly). Every count and size is checked against the bytes present; a
    // reader that fails logs a "!!!error:" line (or the format's own message) and leaves
    // the image as it was.
    static bool LoadPvr(Image& image, const std::string& name);
    static bool LoadPvr3(Image& image, const std::string& name);
    static bool LoadFromAstc(Image& image, const std::string& name);
    static bool LoadTga(Image& image, const std::string& name);
    static bool LoadPng(Image& image, const std::string& name);
    static bool LoadRaw(Image& image, const std::string& name);
    static bool LoadHdr(Image& image, const std::string& name);
    static bool LoadBmp(Image& image, const std::string& path, bool flipToTopDown);

    std::string name;
    std::uint64_t dataSize = 0;
    std::uint64_t rowPitch = 0;
    std::uint64_t slicePitch = 0;
    std::int32_t type = IMAGE_TYPE_NONE;
    std::int32_t format = IMAGE_FORMAT_NONE;
    bool srgb = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t mipLevels = 0;  // levels after the top level
    std::uint32_t minLevelWidth = 1;
    std::uint32_t minLevelHeight = 1;
    std::unique_ptr<unsigned char[]> pixels;
    std::string fileName;

private:
    MipLayout layout() const;
};

}  // namespace PXL
