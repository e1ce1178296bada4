#pragma once

#include <cstdint>

namespace qb {
namespace gl {

// The qb texture format codes (shared with the OpenCL and CUDA libraries; not qb::Image's)
// and their OpenGL forms. Every function throws qb::Exception "[ImageFormats] Error: Unknown
// format." for a value outside the table.
class ImageFormats {
public:
    enum Code : std::int32_t {
        RGBA32F = 1,
        R32F = 3,
        RGBA8 = 5,
        R8 = 6,
        RGBA8I = 8,
        R8I = 9,
        RGBA8UI = 10,
        R8UI = 11,
    };

    static std::uint32_t glInternalFormat(std::int32_t code);
    static std::int32_t codeOf(std::uint32_t internalFormat);
    static std::uint32_t bytesPerPixel(std::uint32_t internalFormat);
    static std::uint32_t glPixelFormat(std::uint32_t internalFormat);
    static std::uint32_t glPixelType(std::uint32_t internalFormat);
    static std::uint32_t glPixelFormatOf(std::int32_t code);
    static std::uint32_t glPixelTypeOf(std::int32_t code);
};

}  // namespace gl
}  // namespace qb
