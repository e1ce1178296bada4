/*
 * Gives the image readers their common ground: bounds-checked reading from memory, pixel
 * allocation, mip level arithmetic, error logging and file access. A reader takes a cursor from
 * AssetBytes or lays one over the bytes from ReadWholeFile, pulls its fields through it, and can
 * return ImageError's false as its own result. The level lookups add up level sizes from the top
 * down and return pointers into the image's own pixels, so these are valid only as long as that
 * array.
 */
#include "image_decode.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "pxl/pxl_image_format.h"
#include "pxl/pxl_os.h"
#include "pxl_format.h"

namespace PXL {

bool ByteCursor::read(void* out, std::size_t count)
{
    // Comparing with what is left, instead of adding to the position, means a huge count cannot
    // wrap around. A refused read moves nothing.
    if (count > remaining()) return false;
    // A cursor may lie over a null pointer with length 0, and memcpy must not be given that even
    // for no bytes.
    if (count) std::memcpy(out, m_data + m_position, count);
    m_position += count;
    return true;
}

bool ByteCursor::skip(std::size_t count)
{
    if (count > remaining()) return false;
    m_position += count;
    return true;
}

void ByteCursor::stepBack()
{
    if (m_position > 0) --m_position;
}

std::unique_ptr<unsigned char[]> AllocatePixels(std::uint64_t size)
{
    return std::unique_ptr<unsigned char[]>(new unsigned char[size ? size : 1]);
}

bool DecodedImage::Allocate(std::uint64_t size)
{
    // The old array goes first, so two arrays are never held at once and a failure leaves the
    // image empty with dataSize 0.
    pixels.reset();
    dataSize = 0;
    // Matters where size_t has 32 bits: the size would otherwise be cut down silently in the
    // allocation.
    if (size > SIZE_MAX) return false;
    pixels.reset(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!pixels) return false;
    dataSize = size;
    return true;
}

std::uint64_t MipChainBytes(std::int32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t mipLevels)
{
    const FormatInfo* info = FindFormatInfo(format);
    const std::uint32_t minWidth = info ? info->minLevelWidth : 1;
    const std::uint32_t minHeight = info ? info->minLevelHeight : 1;
    const BlockLayout block = GetFormatBlock(format);
    // Picks out formats that have a block layout but no per-pixel size. With 8 x 8 blocks of 128
    // bits, a 20 x 20 level takes 3 * 3 blocks, or 144 bytes.
    const bool byBlocks = GetFormatBitsPerPixel(format) == 0 && block.bits != 0;
    std::uint64_t total = 0;
    std::uint32_t w = width, h = height;
    // The bound is inclusive because mipLevels leaves out the top level: 8 x 8 with 2 levels adds
    // up sides 8, 4 and 2.
    for (std::uint32_t level = 0; level <= mipLevels; ++level) {
        if (byBlocks)
            total += std::uint64_t{(w + block.width - 1) / block.width} * ((h + block.height - 1) / block.height) *
                     block.bits / 8;
        else
            total += LevelBytes(format, w, h, minWidth, minHeight);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return total;
}

unsigned char* FindMipLevel(const MipLayout& image, std::uint32_t level, std::uint64_t* size,
                            std::uint32_t* levelWidth, std::uint32_t* levelHeight, std::uint64_t* levelRowPitch)
{
    const auto inside = [&](std::uint64_t offset, std::uint64_t bytes) {
        return image.pixels && offset + bytes <= image.dataSize ? image.pixels + offset : nullptr;
    };
    // Without mip levels the requested level is ignored and the whole image is returned; of the
    // outputs only size is written.
    if (image.mipLevels == 0) {
        const std::uint64_t bytes =
            LevelBytes(image.format, image.width, image.height, image.minLevelWidth, image.minLevelHeight);
        if (size) *size = bytes;
        return inside(0, bytes);
    }
    std::uint64_t offset = 0, bytes = 0;
    std::uint32_t w = image.width, h = image.height;
    // Each pass overwrites the outputs, so they end up describing the requested level, while
    // offset adds up the levels before it. At 4 bits per pixel and a 4 x 4 minimum, a 16 x 16
    // image has levels of 128, 32 and 8 bytes, which puts level 2 at offset 160.
    for (std::uint32_t i = 0; i <= level; ++i) {
        bytes = LevelBytes(image.format, w, h, image.minLevelWidth, image.minLevelHeight);
        const std::uint32_t rows = h > image.minLevelHeight ? h : image.minLevelHeight;
        if (size) *size = bytes;
        if (levelRowPitch) *levelRowPitch = rows ? bytes / rows : 0;
        // Halving can take a side down to 0. The byte count is then held up by the minimum level
        // size, and the side is reported as 1.
        if (levelWidth) *levelWidth = w ? w : 1;
        if (levelHeight) *levelHeight = h ? h : 1;
        if (i < level) offset += bytes;
        w /= 2;
        h /= 2;
    }
    return inside(offset, bytes);
}

unsigned char* FindMipData(const MipLayout& image, std::uint32_t level, std::uint32_t bitsPerPixel)
{
    if (image.mipLevels == 0 || !image.pixels) return nullptr;
    if (image.width != image.height) return image.pixels;
    // the chain's count includes the top level
    if (level >= image.mipLevels || image.mipLevels > 32) return nullptr;
    std::uint64_t offset = 0;
    // The side of the top level is taken as 2^(mipLevels - 1), not from width. With 4 levels the
    // top has 64 pixels and the next 16, so level 2 starts at pixel 80.
    for (std::uint32_t k = 0; k < level; ++k) offset += std::uint64_t{1} << (2 * (image.mipLevels - 1 - k));
    offset *= bitsPerPixel / 8;
    return offset < image.dataSize ? image.pixels + offset : nullptr;
}

bool ImageError(const char* format, ...)
{
    if (!g_os) return false;
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    g_os->Log("!!!error: %s", text.c_str());
    return false;
}

AssetBytes::AssetBytes(const std::string& name)
{
    try {
        m_file = std::make_unique<AssetFile>(name, true);
        // Set last, so an IOException from any of these calls leaves the object not ok instead of
        // escaping the constructor.
        m_ok = m_file->Opened() && m_file->GetLastError() == File::OK && m_file->GetLength() >= 0;
    } catch (const IOException& e) {
        ImageError("%s: %s", name.c_str(), e.what());
    }
}

// The cursor points into the file's buffer, so it must not outlive this object.
ByteCursor AssetBytes::cursor() const
{
    if (!m_ok) return ByteCursor(nullptr, 0);
    return ByteCursor(reinterpret_cast<const unsigned char*>(m_file->GetBuffer()),
                      static_cast<std::size_t>(m_file->GetLength()));
}

int AssetBytes::length() const { return m_ok ? m_file->GetLength() : -1; }

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    FILE* file = path.empty() ? nullptr : OpenFile(path, "rb");
    if (!file) return false;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it has to
    // be asked before the file is closed. After an error, bytes keeps what was read so far.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

std::string FindImageFile(const std::string& name, const char* const* extensions)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    // The table must end with a null pointer.
    for (const char* const* ext = extensions; *ext; ++ext) {
        const std::string candidate = name.substr(0, dot) + *ext;
        try {
            if (File::Exists(candidate)) return candidate;
        } catch (const IOException&) {
            // no usable folder to search: nothing exists
        }
    }
    return {};
}

}  // namespace PXL
