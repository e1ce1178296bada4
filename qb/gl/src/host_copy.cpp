/*
 * Copies between host memory and an existing GL texture or buffer, with toHost choosing the
 * direction. Textures go through GL's pixel transfers, buffers through a mapping and memcpy, and a
 * completed copy leaves the target unbound.
 */
#include "qb/gl/host_copy.h"

#include <GL/glew.h>

#include <cstring>

#include "qb/gl/gl_error.h"
#include "qb/gl/image_formats.h"
#include "qb/gl/texture2d.h"

namespace qb {
namespace gl {

void copyTexture(std::uint32_t texture, ImageFormat format, std::uint64_t width, std::uint64_t height, void* host,
                 bool toHost)
{
    const GLenum pixelFormat = ImageFormats::glPixelFormatOf(format);
    const GLenum type = ImageFormats::glPixelTypeOf(format);
    QB_GL_CHECK();
    // Lives until the function returns: an R8 row of 3 pixels takes 3 host bytes, not 4.
    const TightRows rows;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Reading returns the whole level 0 whatever width and height say, so host needs room for all
    // of it.
    if (toHost)
        glGetTexImage(GL_TEXTURE_2D, 0, pixelFormat, type, host);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), pixelFormat,
                        type, host);
    glBindTexture(GL_TEXTURE_2D, 0);
    QB_GL_CHECK();
}

bool copyBuffer(std::uint32_t buffer, std::uint64_t size, void* host, bool toHost)
{
    QB_GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Writing invalidates the whole buffer, so bytes beyond size are undefined afterwards.
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size),
                                    toHost ? GL_MAP_READ_BIT : GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    QB_GL_CHECK();
    if (!mapped) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        QB_GL_CHECK();
        return false;
    }
    if (toHost)
        std::memcpy(host, mapped, size);
    else
        std::memcpy(mapped, host, size);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    QB_GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
    return true;
}

}  // namespace gl
}  // namespace qb
