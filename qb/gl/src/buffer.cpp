/*
 * Wraps one GL buffer object and copies its whole content to and from host memory through a
 * mapping. Transfers move exactly size bytes, do nothing on a null pointer and unbind target_ when
 * done; upload and download run them against hostData. The GL context has to be current.
 */
#include "qb/gl/buffer.h"

#include <GL/glew.h>

#include <cstring>

#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {

Buffer::Buffer(std::uint32_t sizeInBytes, void* data, std::uint32_t target, bool noHostCopy)
    : BaseBuffer(sizeInBytes, data), target_(target)
{
    glGenBuffers(1, &handle);
    // A host copy is allocated here only without initial data, and its bytes are uninitialised:
    // fill hostData before the first upload.
    if (!data && !noHostCopy) {
        hostData = new std::uint8_t[sizeInBytes];
        ownsHostData = true;
    }
    glBindBuffer(target_, handle);
    glBufferData(target_, static_cast<GLsizeiptr>(size), data, GL_STATIC_DRAW);
    glBindBuffer(target_, 0);
    QB_GL_CHECK();
}

Buffer::~Buffer()
{
    if (handle != 0) {
        glBindBuffer(target_, 0);
        glDeleteBuffers(1, &handle);
        handle = 0;
        // A destructor does not throw: a pending error is left for the next check.
    }
}

void Buffer::bind() { glBindBuffer(target_, handle); }

void Buffer::write(const void* source)
{
    if (handle == 0 || !source) return;
    bind();
    // Invalidating lets the driver drop the old bytes, so the copy has to cover the whole size.
    void* mapped = glMapBufferRange(target_, 0, static_cast<GLsizeiptr>(size), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    QB_GL_CHECK();
    std::memcpy(mapped, source, size);
    glUnmapBuffer(target_);
    glBindBuffer(target_, 0);
    QB_GL_CHECK();
}

void Buffer::read(void* destination)
{
    if (handle == 0 || !destination) return;
    bind();
    const void* mapped = glMapBufferRange(target_, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    QB_GL_CHECK();
    std::memcpy(destination, mapped, size);
    glUnmapBuffer(target_);
    glBindBuffer(target_, 0);
    QB_GL_CHECK();
}

void Buffer::upload() { write(hostData); }

void Buffer::download() { read(hostData); }

}  // namespace gl
}  // namespace qb
