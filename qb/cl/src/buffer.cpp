/*
 * Wraps OpenCL buffers, images and pipes in classes that release their handle on destruction, and
 * builds them through overloaded factory functions. The buffer and image constructors first let
 * takeGLPath decide whether to wrap an existing GL object; if not, prepareHostCopy settles who
 * owns the host memory and new device memory is created. Contents are uploaded during construction
 * when the caller gives both a host pointer and a queue. The factories hand the finished object to
 * a MemoryObjectList and return a plain pointer that does not own it.
 */
#include "qb/cl/buffer.h"

#include <algorithm>
#include <cstdlib>

#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/image_formats.h"
#include "qb/cl/mapped_buffer.h"
#include "qb/device_objects.h"

#ifndef GL_TEXTURE_2D
#define GL_TEXTURE_2D 0x0DE1
#endif
#ifndef GL_TEXTURE_3D
#define GL_TEXTURE_3D 0x806F
#endif

namespace qb {
namespace cl {

namespace {

// Byte count of a tightly packed image, used as the base class size and so as the length of the
// host copy. With 4-byte pixels, 640 x 480 x 1 gives 1,228,800. The 64-bit dimensions keep large
// volumes from wrapping at 32 bits.
std::uint64_t imageSize(ImageFormat formatCode, std::uint64_t width, std::uint64_t height, std::uint64_t depth)
{
    return ImageFormats::pixelSize(ImageFormats::toCLFormat(formatCode)) * width * height * depth;
}

// Acquire, transfer, release on the queue, each checked.
template <typename Transfer>
void writeShared(CommandQueue* queue, Buffer* object, Transfer transfer)
{
    // OpenCL may touch a GL object only between acquire and release, so the transfer has to sit in
    // the middle. Callers pass blocking transfers, which means the data has arrived before GL gets
    // the object back.
    cl_int status = queue->acquireGLObject(object);
    QB_CL_CHECK(status);
    status = transfer();
    QB_CL_CHECK(status);
    status = queue->releaseGLObject(object);
    QB_CL_CHECK(status);
}

}  // namespace

// Stores the description and creates no OpenCL object. The images and Pipe build on it and set
// handle themselves; the full Buffer constructor delegates to it.
Buffer::Buffer(Context* context, cl_mem_flags flags, std::uint64_t size, void* hostPtr, std::uint32_t glObject)
    : context(context), flags(flags), glObject(glObject), hostPtr(hostPtr), size(size)
{
}

// Builds either a view of a GL buffer or a separate OpenCL buffer. A hostPtr supplied by the
// caller is kept, not copied, so it must outlive later calls that read or write through the stored
// pointer.
Buffer::Buffer(Context* context, cl_mem_flags flags, std::uint64_t size, void* hostPtr, std::uint32_t glObject,
               CommandQueue* queue, bool shareWithGL, bool deviceOnly)
    : Buffer(context, flags, size, hostPtr, glObject)
{
    // Delegated: an exception from here on runs the destructor, which releases what was built.
    cl_int status = CL_SUCCESS;
    if (takeGLPath(shareWithGL)) {
        handle = clew::clCreateFromGLBuffer(context->handle(), flags, glObject, &status);
        QB_CL_CHECK(status);
        // Without a queue or a host pointer the GL buffer keeps its present contents. The write
        // passes true for blocking, and the object is acquired just for its duration.
        if (queue && hostPtr)
            writeShared(queue, this,
                        [&] { return queue->enqueueWriteBuffer(this, true, 0, this->size, this->hostPtr); });
        return;
    }
    prepareHostCopy(deviceOnly);
    // The host pointer argument is null even when hostPtr is set, so flags must not contain
    // CL_MEM_USE_HOST_PTR or CL_MEM_COPY_HOST_PTR; OpenCL rejects those without a pointer.
    // Contents travel through the queue instead.
    handle = clew::clCreateBuffer(context->handle(), flags, size, nullptr, &status);
    QB_CL_CHECK(status);
    // A host copy allocated here holds no data yet, so there is nothing to upload. For the
    // caller's memory, false means nonBlocking is off: the write has finished when the constructor
    // returns.
    if (!ownsHostCopy && queue) {
        status = queue->enqueueWriteBuffer(this, false);
        QB_CL_CHECK(status);
    }
}

Buffer::~Buffer() { release(); }

// Records the decision in glShared, which the queue's map, unmap, acquire and release calls
// consult later. If sharing is requested but the context lacks the extension or has sharing off,
// construction falls back to ordinary device memory and glObject is merely stored.
bool Buffer::takeGLPath(bool shareWithGL)
{
    glShared = shareWithGL && context->glSharingExtension && context->glSharing;
    return glShared;
}

// Allocates host memory when the caller gave none and did not ask for a device-only object. A
// caller's pointer leaves ownsHostCopy false, so release will not delete it. The new bytes are
// uninitialised. Example: null with deviceOnly false allocates size bytes; null with deviceOnly
// true leaves hostPtr null.
void Buffer::prepareHostCopy(bool deviceOnly)
{
    ownsHostCopy = hostPtr == nullptr && !deviceOnly;
    if (ownsHostCopy) hostPtr = new unsigned char[size];
}

// Can run twice without harm, because handle and ownsHostCopy are reset after use. A borrowed
// hostPtr is neither deleted nor cleared.
void Buffer::release() noexcept
{
    if (handle) QB_CL_RELEASE(clew::clReleaseMemObject(handle));
    handle = nullptr;
    if (!glShared && ownsHostCopy && hostPtr) delete[] static_cast<unsigned char*>(hostPtr);
    if (ownsHostCopy) hostPtr = nullptr;
    ownsHostCopy = false;
}

// Follows the same two paths as Buffer, with the byte size derived from the format and dimensions.
// If a step throws, the base part is already complete, so its destructor releases the handle and
// any host copy.
Image2D::Image2D(Context* context, cl_mem_flags flags, ImageFormat formatCode, std::uint64_t width,
                 std::uint64_t height, void* hostPtr, std::uint32_t glObject, CommandQueue* queue, bool shareWithGL,
                 bool deviceOnly)
    : Buffer(context, flags, imageSize(formatCode, width, height, 1), hostPtr, glObject),
      formatCode(formatCode), width(width), height(height)
{
    cl_int status = CL_SUCCESS;
    if (takeGLPath(shareWithGL)) {
        // Wraps mipmap level 0. OpenCL takes the image format from the texture itself, so
        // formatCode, width and height must describe that texture or the computed size will not
        // match it.
        handle = clew::clCreateFromGLTexture2D(context->handle(), flags, GL_TEXTURE_2D, 0, glObject, &status);
        QB_CL_CHECK(status);
        if (queue && hostPtr)
            writeShared(queue, this, [&] { return queue->enqueueWriteImage(this, true, this->hostPtr); });
        return;
    }
    prepareHostCopy(deviceOnly);
    const cl_image_format format = ImageFormats::toCLFormat(formatCode);
    // The row pitch is 0 because OpenCL demands that when no host pointer is passed.
    handle = clew::clCreateImage2D(context->handle(), flags, &format, width, height, 0, nullptr, &status);
    QB_CL_CHECK(status);
    if (!ownsHostCopy && queue) {
        status = queue->enqueueWriteImage(this, false);
        QB_CL_CHECK(status);
    }
}

Image3D::Image3D(Context* context, cl_mem_flags flags, ImageFormat formatCode, std::uint64_t width,
                 std::uint64_t height, std::uint64_t depth, void* hostPtr, std::uint32_t glObject,
                 CommandQueue* queue, bool shareWithGL, bool deviceOnly)
    : Buffer(context, flags, imageSize(formatCode, width, height, depth), hostPtr, glObject),
      formatCode(formatCode), width(width), height(height), depth(depth)
{
    cl_int status = CL_SUCCESS;
    // Both paths use this blocking write. It passes the pointer explicitly, so it does not go
    // through the queue's check for a missing host copy.
    auto upload = [&] { return queue->enqueueWriteImage3D(this, true, this->hostPtr); };
    if (takeGLPath(shareWithGL)) {
        handle = clew::clCreateFromGLTexture3D(context->handle(), flags, GL_TEXTURE_3D, 0, glObject, &status);
        QB_CL_CHECK(status);
        if (queue && hostPtr) writeShared(queue, this, upload);
        return;
    }
    prepareHostCopy(deviceOnly);
    const cl_image_format format = ImageFormats::toCLFormat(formatCode);
    handle = clew::clCreateImage3D(context->handle(), flags, &format, width, height, depth, 0, 0, nullptr, &status);
    QB_CL_CHECK(status);
    if (!ownsHostCopy && queue) {
        status = upload();
        QB_CL_CHECK(status);
    }
}

// Has no host side: size is 0 and hostPtr null, so neither an upload nor a host copy takes place.
// Capacity is set by the packets instead; a packetSize of 16 with maxPackets 64 holds up to 1024
// bytes of payload.
Pipe::Pipe(Context* context, cl_mem_flags flags, std::uint32_t packetSize, std::uint32_t maxPackets)
    : Buffer(context, flags, 0, nullptr, 0), packetSize(packetSize), maxPackets(maxPackets)
{
    cl_int status = CL_SUCCESS;
    handle = clew::clCreatePipe(context->handle(), flags, packetSize, maxPackets, nullptr, &status);
    QB_CL_CHECK(status);
}

void destroyMemoryObject(MemoryObjectList& list, Buffer* object) { list.destroy(object); }

// Takes format, size and GL handle from the texture, which must not be null. The caller owns the
// result. With no queue passed, nothing is uploaded.
std::unique_ptr<Image2D> makeImage2D(Context* context, const BaseTexture2D* texture, bool shareWithGL,
                                     cl_mem_flags flags)
{
    return std::make_unique<Image2D>(context, flags, texture->format, texture->width, texture->height, nullptr,
                                     texture->handle, nullptr, shareWithGL);
}

// The final true suppresses the host copy, leaving hostPtr null. Queue calls that rely on the
// stored pointer throw for such a buffer; pass a pointer explicitly instead.
Buffer* createDeviceOnlyBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, cl_mem_flags flags)
{
    return list.add(std::make_unique<Buffer>(context, flags, size, nullptr, 0, nullptr, false, true));
}
// size and flags are both integers, so swapping them still compiles. Note that the full overload
// takes flags first, the shorter ones last.
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, cl_mem_flags flags)
{
    return createBuffer(list, context, flags, size, nullptr, 0, nullptr, false);
}
// Without a queue the pointer is remembered but nothing is written to the device; the caller has
// to enqueue the write.
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, void* hostPtr, cl_mem_flags flags)
{
    return createBuffer(list, context, flags, size, hostPtr, 0, nullptr, false);
}
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, void* hostPtr, CommandQueue* queue,
                     cl_mem_flags flags)
{
    return createBuffer(list, context, flags, size, hostPtr, 0, queue, false);
}
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, std::uint32_t glObject,
                     bool shareWithGL, cl_mem_flags flags)
{
    return createBuffer(list, context, flags, size, nullptr, glObject, nullptr, shareWithGL);
}
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, std::uint32_t glObject,
                     void* hostPtr, bool shareWithGL, cl_mem_flags flags)
{
    return createBuffer(list, context, flags, size, hostPtr, glObject, nullptr, shareWithGL);
}
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, std::uint32_t glObject,
                     void* hostPtr, CommandQueue* queue, bool shareWithGL, cl_mem_flags flags)
{
    return createBuffer(list, context, flags, size, hostPtr, glObject, queue, shareWithGL);
}
// The shorter createBuffer overloads end here. The object is fully built before it reaches the
// list, so a throwing constructor leaves no half-made entry behind.
Buffer* createBuffer(MemoryObjectList& list, Context* context, cl_mem_flags flags, std::uint64_t size, void* hostPtr,
                     std::uint32_t glObject, CommandQueue* queue, bool shareWithGL)
{
    return list.add(std::make_unique<Buffer>(context, flags, size, hostPtr, glObject, queue, shareWithGL));
}

Image2D* createDeviceOnlyImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode,
                                 std::uint64_t width, std::uint64_t height, cl_mem_flags flags)
{
    return list.add(
        std::make_unique<Image2D>(context, flags, formatCode, width, height, nullptr, 0, nullptr, false, true));
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, cl_mem_flags flags)
{
    return createImage2D(list, context, flags, formatCode, width, height, nullptr, 0, nullptr, false);
}
// As with buffers, hostPtr is stored but not uploaded, because no queue is passed on.
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, void* hostPtr, cl_mem_flags flags)
{
    return createImage2D(list, context, flags, formatCode, width, height, hostPtr, 0, nullptr, false);
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, void* hostPtr, CommandQueue* queue, cl_mem_flags flags)
{
    return createImage2D(list, context, flags, formatCode, width, height, hostPtr, 0, queue, false);
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, std::uint32_t glObject, bool shareWithGL, cl_mem_flags flags)
{
    return createImage2D(list, context, flags, formatCode, width, height, nullptr, glObject, nullptr, shareWithGL);
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, std::uint32_t glObject, void* hostPtr, bool shareWithGL,
                       cl_mem_flags flags)
{
    return createImage2D(list, context, flags, formatCode, width, height, hostPtr, glObject, nullptr, shareWithGL);
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, std::uint32_t glObject, void* hostPtr, CommandQueue* queue,
                       bool shareWithGL, cl_mem_flags flags)
{
    return createImage2D(list, context, flags, formatCode, width, height, hostPtr, glObject, queue, shareWithGL);
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, const BaseTexture2D* texture, bool shareWithGL,
                       cl_mem_flags flags)
{
    return list.add(makeImage2D(context, texture, shareWithGL, flags));
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, const BaseTexture2D* texture, void* hostPtr,
                       bool shareWithGL, cl_mem_flags flags)
{
    return createImage2D(list, context, texture, hostPtr, nullptr, shareWithGL, flags);
}
// The dimensions come from the texture, so hostPtr must cover its full width and height in the
// texture's format.
Image2D* createImage2D(MemoryObjectList& list, Context* context, const BaseTexture2D* texture, void* hostPtr,
                       CommandQueue* queue, bool shareWithGL, cl_mem_flags flags)
{
    return createImage2D(list, context, flags, texture->format, texture->width, texture->height, hostPtr,
                         texture->handle, queue, shareWithGL);
}
Image2D* createImage2D(MemoryObjectList& list, Context* context, cl_mem_flags flags, ImageFormat formatCode,
                       std::uint64_t width, std::uint64_t height, void* hostPtr, std::uint32_t glObject,
                       CommandQueue* queue, bool shareWithGL)
{
    return list.add(
        std::make_unique<Image2D>(context, flags, formatCode, width, height, hostPtr, glObject, queue, shareWithGL));
}
// mode selects how the queue later maps the memory: 0 goes through an OpenCL buffer handle, 1 to 3
// through shared virtual memory.
MappedBuffer* createMappedBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, cl_mem_flags flags,
                                 std::int32_t mode)
{
    return list.add(std::make_unique<MappedBuffer>(context, flags, size, mode));
}
Image3D* createImage3D(MemoryObjectList& list, Context* context, cl_mem_flags flags, ImageFormat formatCode,
                       std::uint64_t width, std::uint64_t height, std::uint64_t depth, void* hostPtr,
                       std::uint32_t glObject, CommandQueue* queue, bool shareWithGL)
{
    return list.add(std::make_unique<Image3D>(context, flags, formatCode, width, height, depth, hostPtr, glObject,
                                              queue, shareWithGL));
}
Pipe* createPipe(MemoryObjectList& list, Context* context, std::uint32_t packetSize, std::uint32_t maxPackets,
                 cl_mem_flags flags)
{
    return list.add(std::make_unique<Pipe>(context, flags, packetSize, maxPackets));
}

}  // namespace cl
}  // namespace qb
