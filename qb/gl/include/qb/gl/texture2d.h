#pragma once

#include <cstdint>
#include <vector>

#include "qb/device_objects.h"
#include "qb/gl/image_formats.h"

namespace qb {
namespace gl {

// Sampling parameters of a texture, applied in list order.
struct TexParameters {
    struct Param {
        std::uint32_t name;   // GL_TEXTURE_MIN_FILTER ...
        float floatValue;
        std::int32_t intValue;
        bool isInteger;       // set with intValue, else with floatValue
    };
    std::vector<Param> params;
};

// Appends an integer parameter.
void addTexParameter(TexParameters& list, std::uint32_t name, std::int32_t value);

// Pixel-store alignment 1 for packing and unpacking while it lives, so host pixel rows are
// tight at any width; the previous alignments come back afterwards. Needs a current context.
class TightRows {
public:
    TightRows();
    ~TightRows();
    TightRows(const TightRows&) = delete;
    TightRows& operator=(const TightRows&) = delete;

private:
    std::int32_t unpack_ = 4;
    std::int32_t pack_ = 4;
};

// An immutable-storage GL_TEXTURE_2D of one level, zero-filled at creation. Host pixel rows
// are tight (no row padding, any width): the texture sets the pixel-store alignment to 1
// around its own transfers. Created and released with the test's GL context current; GL
// errors throw GLException.
class Texture2D : public BaseTexture2D {
public:
    // From an image format.
    Texture2D(ImageFormat format, const TexParameters& parameters, std::uint32_t width, std::uint32_t height);
    // From a GL internal format; one outside the table throws before any GL call.
    Texture2D(std::uint32_t internalFormat, const TexParameters& parameters, std::uint32_t width,
              std::uint32_t height);
    ~Texture2D() override;

    void bind() override;
    // height rows of width pixels in the format's pixel format and type, the first row
    // first; null does nothing.
    void write(const void* pixels) override;
    // The whole level into destination (bytesPerPixel x width x height); null does nothing.
    void read(void* destination) override;

    std::uint32_t internalFormat() const;
    // bytes per pixel x width x height.
    std::uint64_t byteCount() const;
    const TexParameters& parameters() const { return parameters_; }

private:
    void create();

    TexParameters parameters_;
};

}  // namespace gl
}  // namespace qb
