#pragma once

// OpenGL pixel transfer formats of the qb texture format codes and the OpenGL error check
// of the host-copy path.

#include <GL/glew.h>

#include <cstdint>

namespace qb {
namespace cl {
namespace gl_pixels {

struct PixelFormat {
    GLenum format;
    GLenum type;
};

// Throws qb::Exception "[ImageFormats] Error: Unknown format." for a code without one.
PixelFormat pixelFormat(std::int32_t formatCode);

// A pending OpenGL error throws qb::Exception "OpenGL error: [<name>]" with the call site.
void checkGLError(const char* file, int line);

}  // namespace gl_pixels
}  // namespace cl
}  // namespace qb
