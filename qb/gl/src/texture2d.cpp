/*
 * Owns one single-level GL texture from creation to deletion and copies whole images into and out
 * of it. Both constructors end in create(), which generates the name, applies the parameters,
 * fixes the storage and uploads zeroes through write(). A transfer in write() or read() runs
 * inside a TightRows scope and leaves GL_TEXTURE_2D unbound, so a binding the caller had there is
 * lost.
 */
#include "qb/gl/texture2d.h"

#include <GL/glew.h>

#include <vector>

#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {

// Saves both row alignments, then sets them to 1 until the destructor restores them. With GL's
// default of 4, a one-byte format 3 pixels wide would be taken as 4 bytes per row, which does not
// match the tightly packed size from byteCount().
TightRows::TightRows()
{
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

TightRows::~TightRows()
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
    glPixelStorei(GL_PACK_ALIGNMENT, pack_);
}

void addTexParameter(TexParameters& list, std::uint32_t name, std::int32_t value)
{
    list.params.push_back({name, 0.0f, value, true});
}

Texture2D::Texture2D(ImageFormat format, const TexParameters& parameters, std::uint32_t width,
                     std::uint32_t height)
    : BaseTexture2D(format, width, height), parameters_(parameters)
{
    ImageFormats::glInternalFormat(format);  // an unknown format throws before any GL call
    create();
}

Texture2D::Texture2D(std::uint32_t internalFormat, const TexParameters& parameters, std::uint32_t width,
                     std::uint32_t height)
    : BaseTexture2D(ImageFormats::codeOf(internalFormat), width, height), parameters_(parameters)
{
    create();
}

void Texture2D::create()
{
    glGenTextures(1, &handle);
    QB_GL_CHECK();
    glBindTexture(GL_TEXTURE_2D, handle);
    QB_GL_CHECK();
    for (const TexParameters::Param& p : parameters_.params) {
        if (p.isInteger)
            glTexParameteri(GL_TEXTURE_2D, p.name, p.intValue);
        else
            glTexParameterf(GL_TEXTURE_2D, p.name, p.floatValue);
        QB_GL_CHECK();
    }
    // The storage is immutable: size and format are fixed from here on, and write() only replaces
    // the contents.
    glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat(), static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    QB_GL_CHECK();
    // New storage has undefined contents, so it is zeroed. The temporary vector lives until the
    // full statement ends, after the upload.
    write(std::vector<std::uint8_t>(byteCount(), 0).data());  // unbinds and checks
}

Texture2D::~Texture2D()
{
    if (handle != 0) glDeleteTextures(1, &handle);
}

std::uint32_t Texture2D::internalFormat() const { return ImageFormats::glInternalFormat(format); }

std::uint64_t Texture2D::byteCount() const { return ImageFormats::bytesPerPixel(internalFormat()) * width * height; }

void Texture2D::bind() { glBindTexture(GL_TEXTURE_2D, handle); }

void Texture2D::write(const void* pixels)
{
    if (handle == 0 || !pixels) return;
    bind();
    QB_GL_CHECK();
    {
        TightRows rows;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                        ImageFormats::glPixelFormatOf(format), ImageFormats::glPixelTypeOf(format), pixels);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    QB_GL_CHECK();
}

void Texture2D::read(void* destination)
{
    if (handle == 0 || !destination) return;
    // An error still pending from earlier calls surfaces here, before this read issues any of its
    // own.
    QB_GL_CHECK();
    bind();
    QB_GL_CHECK();
    {
        TightRows rows;
        glGetTexImage(GL_TEXTURE_2D, 0, ImageFormats::glPixelFormatOf(format), ImageFormats::glPixelTypeOf(format),
                      destination);
    }
    QB_GL_CHECK();
    glBindTexture(GL_TEXTURE_2D, 0);
    QB_GL_CHECK();
}

}  // namespace gl
}  // namespace qb
