// The host-copy path between OpenCL objects and their OpenGL textures and buffers, for
// devices without OpenCL/OpenGL sharing.
#include <GL/glew.h>

#include <cstring>

#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/gl/gl_error.h"
#include "qb/gl/image_formats.h"
#include "qb/gl/texture2d.h"

namespace qb {
namespace cl {

namespace {

void* requireHostCopy(const Buffer* object)
{
    if (!object->hostPtr)
        throw qb::Exception("[CommandQueue] Error: Cannot call this on device only memory object.", __FILE__, __LINE__);
    return object->hostPtr;
}

// Copies the whole level 0 of the image's OpenGL texture into the host copy (toHost) or
// back, in the pixel format and type of the image's format code, with tight rows.
void copyGLTexture(const Image2D* image, void* host, bool toHost)
{
    const GLenum format = qb::gl::ImageFormats::glPixelFormatOf(image->formatCode);
    const GLenum type = qb::gl::ImageFormats::glPixelTypeOf(image->formatCode);
    QB_GL_CHECK();
    const qb::gl::TightRows rows;
    glBindTexture(GL_TEXTURE_2D, image->glObject);
    if (toHost)
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, host);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image->width), static_cast<GLsizei>(image->height),
                        format, type, host);
    glBindTexture(GL_TEXTURE_2D, 0);
    QB_GL_CHECK();
}

// Copies size bytes between the OpenGL buffer and host memory through a mapping of the
// buffer; toHost picks the direction. A null mapping is CL_MAP_FAILURE.
void copyGLBuffer(std::uint32_t name, std::uint64_t size, void* host, bool toHost)
{
    QB_GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, name);
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size),
                                    toHost ? GL_MAP_READ_BIT : GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    QB_GL_CHECK();
    if (!mapped) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        QB_GL_CHECK();
        const cl_int status = CL_MAP_FAILURE;
        QB_CL_CHECK(status);
    }
    if (toHost)
        std::memcpy(host, mapped, size);
    else
        std::memcpy(mapped, host, size);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    QB_GL_CHECK();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
}

}  // namespace

cl_int CommandQueue::uploadImage(Image2D* image, bool nonBlocking)
{
    if (image->glShared) return CL_SUCCESS;
    void* host = requireHostCopy(image);
    if (image->glObject != 0) copyGLTexture(image, host, true);
    const cl_int status = enqueueWriteImage(image, nonBlocking);
    QB_CL_CHECK(status);
    return CL_SUCCESS;
}

cl_int CommandQueue::synchronize(Image2D* image, bool nonBlocking)
{
    if (image->glShared) return CL_SUCCESS;
    void* host = requireHostCopy(image);
    const bool toTexture = image->glObject != 0;
    const cl_int status = enqueueReadImage(image, nonBlocking && !toTexture);
    QB_CL_CHECK(status);
    if (toTexture) copyGLTexture(image, host, false);
    return CL_SUCCESS;
}

cl_int CommandQueue::uploadBuffer(Buffer* buffer, bool nonBlocking)
{
    if (buffer->glShared) return CL_SUCCESS;
    void* host = requireHostCopy(buffer);
    if (buffer->glObject != 0) copyGLBuffer(buffer->glObject, buffer->size, host, true);
    const cl_int status = enqueueWriteBuffer(buffer, nonBlocking);
    QB_CL_CHECK(status);
    return CL_SUCCESS;
}

cl_int CommandQueue::synchronizeBuffer(Buffer* buffer, bool nonBlocking)
{
    if (buffer->glShared) return CL_SUCCESS;
    void* host = requireHostCopy(buffer);
    const bool toGL = buffer->glObject != 0;
    const cl_int status = enqueueReadBuffer(buffer, nonBlocking && !toGL);
    QB_CL_CHECK(status);
    if (toGL) copyGLBuffer(buffer->glObject, buffer->size, host, false);
    return CL_SUCCESS;
}

}  // namespace cl
}  // namespace qb
