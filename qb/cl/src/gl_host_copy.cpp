// The host-copy path between OpenCL objects and their OpenGL textures and buffers, for
// devices without OpenCL/OpenGL sharing.
#include <GL/glew.h>

#include <cstring>

#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "src/gl_pixels.h"

namespace qb {
namespace cl {

namespace {

void* requireHostCopy(const Buffer* object)
{
    if (!object->hostPtr)
        throw qb::Exception("[CommandQueue] Error: Cannot call this on device only memory object.", __FILE__, __LINE__);
    return object->hostPtr;
}

// Tight pixel rows for the transfers, whatever the caller's alignment settings.
class TightRows {
public:
    TightRows()
    {
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~TightRows()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, pack_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
    }

private:
    GLint pack_ = 4;
    GLint unpack_ = 4;
};

// Copies size bytes between the OpenGL buffer and host memory through a mapping of the
// buffer; toHost picks the direction. A null mapping is CL_MAP_FAILURE.
void copyGLBuffer(std::uint32_t name, std::uint64_t size, void* host, bool toHost)
{
    gl_pixels::checkGLError(__FILE__, __LINE__);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(size),
                                    toHost ? GL_MAP_READ_BIT : GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    gl_pixels::checkGLError(__FILE__, __LINE__);
    if (!mapped) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl_pixels::checkGLError(__FILE__, __LINE__);
        const cl_int status = CL_MAP_FAILURE;
        QB_CL_CHECK(status);
    }
    if (toHost)
        std::memcpy(host, mapped, size);
    else
        std::memcpy(mapped, host, size);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    gl_pixels::checkGLError(__FILE__, __LINE__);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_pixels::checkGLError(__FILE__, __LINE__);
}

}  // namespace

cl_int CommandQueue::uploadImage(Image2D* image, bool nonBlocking)
{
    if (image->glShared) return CL_SUCCESS;
    void* host = requireHostCopy(image);
    if (image->glObject != 0) {
        const gl_pixels::PixelFormat pixels = gl_pixels::pixelFormat(image->formatCode);
        gl_pixels::checkGLError(__FILE__, __LINE__);
        const TightRows rows;
        glBindTexture(GL_TEXTURE_2D, image->glObject);
        glGetTexImage(GL_TEXTURE_2D, 0, pixels.format, pixels.type, host);
        glBindTexture(GL_TEXTURE_2D, 0);
        gl_pixels::checkGLError(__FILE__, __LINE__);
    }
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
    if (toTexture) {
        const gl_pixels::PixelFormat pixels = gl_pixels::pixelFormat(image->formatCode);
        gl_pixels::checkGLError(__FILE__, __LINE__);
        const TightRows rows;
        glBindTexture(GL_TEXTURE_2D, image->glObject);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image->width), static_cast<GLsizei>(image->height),
                        pixels.format, pixels.type, host);
        glBindTexture(GL_TEXTURE_2D, 0);
        gl_pixels::checkGLError(__FILE__, __LINE__);
    }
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
