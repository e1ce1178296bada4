#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pxl/pxl_image_format.h"

namespace PXL {

// The light image family, which shares the format codes and table of PXL::Image.
class ImageBase {
public:
    virtual ~ImageBase();
    virtual void Setup(int, int) = 0;
    virtual bool Check() { return false; }

    // Points formatInfo at the table record of format, when there is one.
    void UpdateFormatInfo();
    // GetFormatBitsPerPixel, but 0 for format 21.
    std::uint32_t GetBitsPerPixel() const;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t format = IMAGE_FORMAT_RGB888;
    std::uint32_t mipLevels = 0;
    const FormatInfo* formatInfo = nullptr;
};

struct MipLayout;

// A two-dimensional image with its mip chain, as the material-texture cache holds it.
// Loaded from .pvr, .astc or .png; owns its pixels. One thread at a time.
class Image2D : public ImageBase {
public:
    Image2D() = default;
    ~Image2D() override;
    Image2D(const Image2D&) = delete;
    Image2D& operator=(const Image2D&) = delete;

    void Setup(int, int) override {}

    // The name's extension replaced by .pvr, .astc, .png in turn: the first that exists is
    // read. False when none exists or its reader fails. The flag has no effect.
    bool Load(const std::string& fileName, bool flag = false);
    // width x height x whole bytes per pixel, not cleared.
    void Create(std::uint32_t w, std::uint32_t h, std::int32_t f);
    void SetSize(std::uint32_t w, std::uint32_t h, std::int32_t f);
    void SetData(std::uint64_t size, const unsigned char* data);
    // True when there were pixels.
    bool Release();
    // Releases and sets width, height and format to 0; true.
    bool Reset();
    unsigned char* GetData() const { return pixels.get(); }
    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }

    unsigned char* GetMipLevel(std::uint32_t level, std::uint64_t* size = nullptr, std::uint32_t* levelWidth = nullptr,
                               std::uint32_t* levelHeight = nullptr, std::uint64_t* levelRowPitch = nullptr) const;
    unsigned char* GetMipData(std::uint32_t level) const;

    // A size x size RGB888 chain whose level L (of n, the top level included, stored as
    // mipLevels) is all (value, L, n).
    void CreateMipTestPattern(unsigned char value, std::uint32_t size);
    // ETC1 becomes RGB565; ASTC 8 x 8 stays. False for any other format.
    bool Decompress();
    // RGB888 or I8 becomes RGBA8888; false for any other format.
    bool ExpandToRgba8888();
    // The top level of an ETC1 image decoded; false for another format or short data.
    bool ConvertEtc1ToRgb888();
    bool ConvertEtc1ToRgb565();

    static bool LoadPvr(Image2D& image, const std::string& fileName);
    static bool LoadPvr3(Image2D& image, const std::string& fileName);
    static bool LoadFromAstc(Image2D& image, const std::string& fileName);
    static bool LoadPng(Image2D& image, const std::string& fileName);
    static bool LoadBmp(Image2D& image, const std::string& path, bool flipToTopDown);

    std::string name;
    std::uint64_t dataSize = 0;
    std::unique_ptr<unsigned char[]> pixels;
    bool hasAlpha = false;

private:
    MipLayout layout() const;
    bool ConvertEtc1(std::int32_t target);
};

// A cube of six faces loaded through Image2D.
class ImageCube : public ImageBase {
public:
    static constexpr int kFaces = 6;
    static constexpr std::size_t kFaceNameSize = 1024;

    ImageCube() = default;
    ~ImageCube() override;
    ImageCube(const ImageCube&) = delete;
    ImageCube& operator=(const ImageCube&) = delete;

    void Setup(int, int) override {}

    // Faces "<name>_8515.bmp" ... "<name>_851a.bmp" (the extension searched as
    // Image2D::Load does); false, logged, at the first face that does not load.
    bool Load(const std::string& baseName);
    void Create(std::uint32_t w, std::uint32_t h, std::int32_t f);
    void SetSize(std::uint32_t w, std::uint32_t h, std::int32_t f);
    void SetFaceData(int face, std::uint64_t size, const unsigned char* data);
    // ETC1 faces become RGB888; false for another format or a face with short data.
    bool Decompress();

    char faceNames[kFaces][kFaceNameSize] = {};
    std::unique_ptr<unsigned char[]> faces[kFaces];
    std::uint64_t faceSizes[kFaces] = {};
};

}  // namespace PXL
