// The host-copy path between OpenCL objects and their OpenGL textures and buffers, for
// devices without OpenCL/OpenGL sharing.
#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/gl/host_copy.h"

namespace qb {
namespace cl {

namespace {

// The copies below pass through host memory, so an object without a host pointer is refused before
// any transfer starts.
void* requireHostCopy(const Buffer* object)
{
    if (!object->hostPtr)
        throw qb::Exception("[CommandQueue] Error: Cannot call this on device only memory object.", __FILE__, __LINE__);
    return object->hostPtr;
}

// With toHost true the texture is read into host memory, otherwise host memory is written to the
// texture.
void copyGLTexture(const Image2D* image, void* host, bool toHost)
{
    qb::gl::copyTexture(image->glObject, image->formatCode, image->width, image->height, host, toHost);
}

// A buffer that cannot be mapped is CL_MAP_FAILURE.
void copyGLBuffer(std::uint32_t name, std::uint64_t size, void* host, bool toHost)
{
    if (qb::gl::copyBuffer(name, size, host, toHost)) return;
    const cl_int status = CL_MAP_FAILURE;
    QB_CL_CHECK(status);
}

}  // namespace

// Moves data from the texture to host memory and on to the OpenCL image. Without a texture, the
// host memory is written as the caller left it. A shared image needs no copy and succeeds at once,
// even without a host pointer.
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
    // The texture copy reads the host memory right after this call, so the read must be finished
    // by then. A non-blocking request is therefore kept only when there is no texture.
    const cl_int status = enqueueReadImage(image, nonBlocking && !toTexture);
    QB_CL_CHECK(status);
    if (toTexture) copyGLTexture(image, host, false);
    return CL_SUCCESS;
}

cl_int CommandQueue::uploadBuffer(Buffer* buffer, bool nonBlocking)
{
    if (buffer->glShared) return CL_SUCCESS;
    void* host = requireHostCopy(buffer);
    // Has to come before the write, which sends the host memory to the device.
    if (buffer->glObject != 0) copyGLBuffer(buffer->glObject, buffer->size, host, true);
    const cl_int status = enqueueWriteBuffer(buffer, nonBlocking);
    QB_CL_CHECK(status);
    return CL_SUCCESS;
}

// The reverse of uploadBuffer: device to host memory, then to the OpenGL buffer if there is one.
cl_int CommandQueue::synchronizeBuffer(Buffer* buffer, bool nonBlocking)
{
    if (buffer->glShared) return CL_SUCCESS;
    void* host = requireHostCopy(buffer);
    const bool toGL = buffer->glObject != 0;
    // Blocks whenever an OpenGL buffer is to be filled, for the same reason as in synchronize.
    const cl_int status = enqueueReadBuffer(buffer, nonBlocking && !toGL);
    QB_CL_CHECK(status);
    if (toGL) copyGLBuffer(buffer->glObject, buffer->size, host, false);
    return CL_SUCCESS;
}

}  // namespace cl
}  // namespace qb
