/*
 * Maps image formats to the GL enums and pixel size needed to create and transfer a texture, all
 * from one table. Lookups go by format code or by GL internal format, and one that finds no row
 * throws.
 */
#include "qb/gl/image_formats.h"

#include <GL/glew.h>

#include "qb/exception.h"

namespace qb {
namespace gl {

namespace {

struct Format {
    ImageFormat code;
    std::uint32_t internalFormat;
    std::uint32_t pixelFormat;
    std::uint32_t pixelType;
    std::uint32_t bytesPerPixel;
};

// Each code and each internal format appears once, so a search in either direction has one answer.
// bytesPerPixel is channels x channel size, as in 4 x 4 = 16 for RGBA32F. Integer formats need an
// _INTEGER pixel format, or GL refuses the transfer.
constexpr Format kFormats[] = {
    {ImageFormat::RGBA32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16},
    {ImageFormat::R32F, GL_R32F, GL_RED, GL_FLOAT, 4},
    {ImageFormat::RGBA8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {ImageFormat::R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1},
    {ImageFormat::RGBA8I, GL_RGBA8I, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4},
    {ImageFormat::R8I, GL_R8I, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1},
    {ImageFormat::RGBA8UI, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4},
    {ImageFormat::R8UI, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1},
};

// noreturn lets the lookups end without a return value; line is the caller's, so the exception
// points at the lookup that failed.
[[noreturn]] void unknownFormat(int line)
{
    throw qb::Exception("[ImageFormats] Error: Unknown format.", __FILE__, line);
}

const Format& byCode(ImageFormat code)
{
    for (const Format& f : kFormats)
        if (f.code == code) return f;
    unknownFormat(__LINE__);
}

const Format& byInternalFormat(std::uint32_t internalFormat)
{
    for (const Format& f : kFormats)
        if (f.internalFormat == internalFormat) return f;
    unknownFormat(__LINE__);
}

}  // namespace

std::uint32_t ImageFormats::glInternalFormat(ImageFormat format) { return byCode(format).internalFormat; }
ImageFormat ImageFormats::codeOf(std::uint32_t internalFormat) { return byInternalFormat(internalFormat).code; }
std::uint32_t ImageFormats::bytesPerPixel(std::uint32_t internalFormat)
{
    return byInternalFormat(internalFormat).bytesPerPixel;
}
std::uint32_t ImageFormats::glPixelFormat(std::uint32_t internalFormat)
{
    return byInternalFormat(internalFormat).pixelFormat;
}
std::uint32_t ImageFormats::glPixelType(std::uint32_t internalFormat)
{
    return byInternalFormat(internalFormat).pixelType;
}
// Goes through the internal format: RGBA8UI gives GL_RGBA8UI, whose row gives GL_RGBA_INTEGER.
std::uint32_t ImageFormats::glPixelFormatOf(ImageFormat format) { return glPixelFormat(glInternalFormat(format)); }
std::uint32_t ImageFormats::glPixelTypeOf(ImageFormat format) { return glPixelType(glInternalFormat(format)); }

}  // namespace gl
}  // namespace qb
