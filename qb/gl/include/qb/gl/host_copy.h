#pragma once

// The host-copy path between compute objects and OpenGL textures and buffers, for devices
// that do not share memory with OpenGL. Needs the object's GL context current; GL errors
// throw GLException.

#include <cstdint>

#include "qb/image_format.h"

namespace qb {
namespace gl {

// Level 0 of the 2D texture into host memory (toHost) or back, in the pixel format and type
// of the format code, with tight rows.
void copyTexture(std::uint32_t texture, ImageFormat format, std::uint64_t width, std::uint64_t height, void* host,
                 bool toHost);
// size bytes between the buffer and host memory through a mapping of the buffer. False when
// the buffer could not be mapped (it is unbound again then).
bool copyBuffer(std::uint32_t buffer, std::uint64_t size, void* host, bool toHost);

}  // namespace gl
}  // namespace qb
