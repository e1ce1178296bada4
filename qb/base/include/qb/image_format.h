#pragma once

#include <cstdint>

namespace qb {

// The texture and image format codes that OpenGL textures, OpenCL images and the device
// objects share (not qb::Image's pixel formats). The values are the stored codes: never
// renumber them. Each API maps the ones it knows and throws for the others.
enum class ImageFormat : std::int32_t {
    RGBA32F = 1,
    R32F = 3,
    RGBA8 = 5,
    R8 = 6,
    RGBA8I = 8,
    R8I = 9,
    RGBA8UI = 10,
    R8UI = 11,
    RGBA32UI = 12,
};

}  // namespace qb
