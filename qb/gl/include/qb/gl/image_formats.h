#pragma once

#include <cstdint>

#include "qb/image_format.h"

namespace qb {
namespace gl {

// The OpenGL forms of the image formats (all but RGBA32UI). Every function throws
// qb::Exception "[ImageFormats] Error: Unknown format." for a value outside the table.
class ImageFormats {
public:
    static std::uint32_t glInternalFormat(ImageFormat format);
    static ImageFormat codeOf(std::uint32_t internalFormat);
    static std::uint32_t bytesPerPixel(std::uint32_t internalFormat);
    static std::uint32_t glPixelFormat(std::uint32_t internalFormat);
    static std::uint32_t glPixelType(std::uint32_t internalFormat);
    static std::uint32_t glPixelFormatOf(ImageFormat format);
    static std::uint32_t glPixelTypeOf(ImageFormat format);
};

}  // namespace gl
}  // namespace qb
