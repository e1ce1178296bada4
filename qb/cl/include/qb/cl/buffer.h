#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clew/clew.h"
#include "qb/image_format.h"
#include "qb/object_list.h"

namespace qb {

class BaseTexture2D;

namespace cl {

class CommandQueue;
class Context;

// The base of every OpenCL memory object, and the plain buffer. The host copy (hostPtr) is
// a staging area of its own: objects are created without a host pointer, and data moves
// only through explicit command-queue transfers. A null hostPtr makes the object device-only.
// Construction failures release what was built; destruction never throws (a failed release
// is logged). Used on one thread.
class Buffer {
public:
    // GL-shared (clCreateFromGLBuffer) when shareWithGL and the context's glSharingExtension
    // hold; with a queue and host memory the contents are then written between acquire and
    // release. Otherwise clCreateBuffer; without host memory and not deviceOnly the object
    // allocates its own uninitialised host copy; with the caller's memory and a queue the
    // whole buffer is uploaded (blocking, checked).
    Buffer(Context* context, cl_mem_flags flags, std::uint64_t size, void* hostPtr, std::uint32_t glObject,
           CommandQueue* queue, bool shareWithGL, bool deviceOnly = false);
    virtual ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    bool isDeviceOnly() const { return hostPtr == nullptr; }
    bool isGLShared() const { return glShared; }

    Context* context;
    cl_mem_flags flags;
    cl_mem handle = nullptr;
    std::uint32_t glObject;
    void* hostPtr;
    void* mappedPtr = nullptr;  // written by the command queue's map and unmap
    std::uint64_t size;
    bool glShared = false;
    bool ownsHostCopy = false;

protected:
    // For the kinds that create their own handle.
    Buffer(Context* context, cl_mem_flags flags, std::uint64_t size, void* hostPtr, std::uint32_t glObject);
    // True when the GL path applies; then glShared is set.
    bool takeGLPath(bool shareWithGL);
    // Allocates the owned host copy when needed (no host memory, not device-only).
    void prepareHostCopy(bool deviceOnly);
    // Releases the handle and the owned host copy; safe to call twice.
    void release() noexcept;
};

// A 2-D image of an image format; size = pixel size x width x height.
class Image2D : public Buffer {
public:
    Image2D(Context* context, cl_mem_flags flags, ImageFormat formatCode, std::uint64_t width, std::uint64_t height,
            void* hostPtr, std::uint32_t glObject, CommandQueue* queue, bool shareWithGL, bool deviceOnly = false);

    ImageFormat formatCode;
    std::uint64_t width;
    std::uint64_t height;
};

// A 3-D image; the pitches are always 0.
class Image3D : public Buffer {
public:
    Image3D(Context* context, cl_mem_flags flags, ImageFormat formatCode, std::uint64_t width, std::uint64_t height,
            std::uint64_t depth, void* hostPtr, std::uint32_t glObject, CommandQueue* queue, bool shareWithGL,
            bool deviceOnly = false);

    ImageFormat formatCode;
    std::uint64_t width;
    std::uint64_t height;
    std::uint64_t depth;
    std::uint64_t rowPitch = 0;
    std::uint64_t slicePitch = 0;
};

// An OpenCL 2.0 pipe; no host memory.
class Pipe : public Buffer {
public:
    Pipe(Context* context, cl_mem_flags flags, std::uint32_t packetSize, std::uint32_t maxPackets);

    std::uint32_t packetSize;
    std::uint32_t maxPackets;
};

// An owning, ordered list of memory objects of any kind; destroying it destroys each once.
class MemoryObjectList : public qb::ObjectList<Buffer> {};

// An image over a texture (its handle, format code, width and height), owned by the caller.
std::unique_ptr<Image2D> makeImage2D(Context* context, const BaseTexture2D* texture, bool shareWithGL,
                                     cl_mem_flags flags);

class MappedBuffer;

// Creation helpers: each object goes into the list, which owns it from then on; a failed
// creation appends nothing.
Buffer* createDeviceOnlyBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, cl_mem_flags flags);
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, cl_mem_flags flags);
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, void* hostPtr, cl_mem_flags flags);
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, void* hostPtr, CommandQueue* queue,
                     cl_mem_flags flags);
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, std::uint32_t glObject,
                     bool shareWithGL, cl_mem_flags flags);
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, std::uint32_t glObject,
                     void* hostPtr, bool shareWithGL, cl_mem_flags flags);
Buffer* createBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, std::uint32_t glObject,
                     void* hostPtr, CommandQueue* queue, bool shareWithGL, cl_mem_flags flags);
Buffer* createBuffer(MemoryObjectList& list, Context* context, cl_mem_flags flags, std::uint64_t size, void* hostPtr,
                     std::uint32_t glObject, CommandQueue* queue, bool shareWithGL);

Image2D* createDeviceOnlyImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode,
                                 std::uint64_t width, std::uint64_t height, cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, void* hostPtr, cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, void* hostPtr, CommandQueue* queue, cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, std::uint32_t glObject, bool shareWithGL, cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, std::uint32_t glObject, void* hostPtr, bool shareWithGL,
                       cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, ImageFormat formatCode, std::uint64_t width,
                       std::uint64_t height, std::uint32_t glObject, void* hostPtr, CommandQueue* queue,
                       bool shareWithGL, cl_mem_flags flags);
// From a texture: its handle, format code, width and height.
Image2D* createImage2D(MemoryObjectList& list, Context* context, const BaseTexture2D* texture, bool shareWithGL,
                       cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, const BaseTexture2D* texture, void* hostPtr,
                       bool shareWithGL, cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, const BaseTexture2D* texture, void* hostPtr,
                       CommandQueue* queue, bool shareWithGL, cl_mem_flags flags);
Image2D* createImage2D(MemoryObjectList& list, Context* context, cl_mem_flags flags, ImageFormat formatCode,
                       std::uint64_t width, std::uint64_t height, void* hostPtr, std::uint32_t glObject,
                       CommandQueue* queue, bool shareWithGL);
MappedBuffer* createMappedBuffer(MemoryObjectList& list, Context* context, std::uint64_t size, cl_mem_flags flags,
                                 std::int32_t mode);
Image3D* createImage3D(MemoryObjectList& list, Context* context, cl_mem_flags flags, ImageFormat formatCode,
                       std::uint64_t width, std::uint64_t height, std::uint64_t depth, void* hostPtr,
                       std::uint32_t glObject, CommandQueue* queue, bool shareWithGL);
Pipe* createPipe(MemoryObjectList& list, Context* context, std::uint32_t packetSize, std::uint32_t maxPackets,
                 cl_mem_flags flags);

// list.destroy(object).
void destroyMemoryObject(MemoryObjectList& list, Buffer* object);

}  // namespace cl
}  // namespace qb
