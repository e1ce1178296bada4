/*
 * Holds the state common to all memory objects and implements linear buffers, either allocated on
 * the device or shared with a GL buffer. The base class manages the host side, which is the
 * caller's memory or a copy of its own, and Buffer adds the device side. A buffer lives in a
 * MemoryObjectList, which the create functions fill and destroyMemoryObject empties one by one.
 */
#include "qb/cu/memory.h"

#include "construction.h"
#include "qb/cu/base.h"
#include "qb/cu/stream.h"

namespace qb {
namespace cu {

// Interop needs a real GL object: asked for with name 0, the object becomes an ordinary device
// allocation.
Memory::Memory(void* host, std::uint32_t glName, std::int32_t flags, bool interopRequested)
    : hostData(host), glObject(glName), registerFlags(flags), interop(interopRequested && glName != 0)
{
}

Memory::~Memory() = default;

void Memory::allocateHostCopy()
{
    // The size must be set before this call; the bytes are left uninitialized.
    hostData = new std::uint8_t[size];
    ownsHostData = true;
}

void Memory::freeHostCopy() noexcept
{
    if (ownsHostData && hostData) delete[] static_cast<std::uint8_t*>(hostData);
    // A pointer from the caller is neither freed nor cleared.
    if (ownsHostData) hostData = nullptr;
    ownsHostData = false;
}

Buffer::Buffer(std::int32_t flags, std::uint64_t bytes, void* host, std::uint32_t glBuffer, Stream* stream,
               bool interopRequested, bool deviceOnlyRequested)
    : Memory(host, glBuffer, flags, interopRequested)
{
    // Set before construct, which allocates by it.
    size = bytes;
    constructOrRelease([&] { construct(stream, deviceOnlyRequested); }, [&] { releaseDevice(); });
}

void Buffer::construct(Stream* stream, bool deviceOnlyRequested)
{
    if (interop) {
        QB_CU_CHECK(cudaw::cuGraphicsGLRegisterBuffer(&graphicsResource, glObject,
                                                      static_cast<unsigned int>(registerFlags)));
        QB_CU_CHECK(cudaw::cuGraphicsMapResources(1, &graphicsResource, streamHandle(stream)));
        std::size_t mappedSize = 0;
        // The address is valid only while the resource is mapped, so Stream::mapBuffer fetches it
        // again for each use.
        QB_CU_CHECK(cudaw::cuGraphicsResourceGetMappedPointer(&devicePointer, &mappedSize, graphicsResource));
        // The GL buffer's real size replaces the requested one, and later copies go by it.
        size = mappedSize;
        QB_CU_CHECK(cudaw::cuGraphicsUnmapResources(1, &graphicsResource, streamHandle(stream)));
        if (stream && hostData) {
            QB_CU_CHECK(stream->mapBuffer(this));
            QB_CU_CHECK(stream->writeBuffer(this, false));
            QB_CU_CHECK(stream->unmap(this));
        }
        return;
    }
    QB_CU_CHECK(cudaw::cuMemAlloc(&devicePointer, size));
    // A new host copy has nothing to upload; the caller's memory is uploaded at once when a stream
    // is given.
    if (!hostData && !deviceOnlyRequested) {
        allocateHostCopy();
    } else if (stream) {
        QB_CU_CHECK(stream->writeBuffer(this, false));
    }
}

Buffer::~Buffer() { releaseDevice(); }

void Buffer::releaseDevice() noexcept
{
    // With interop the device pointer belongs to the GL buffer and must not be freed, only the
    // registration ended. Handles are cleared, so a repeated call is harmless.
    if (interop && graphicsResource) {
        QB_CU_RELEASE(cudaw::cuGraphicsUnregisterResource(graphicsResource));
        graphicsResource = nullptr;
    } else if (!interop && devicePointer) {
        QB_CU_RELEASE(cudaw::cuMemFree(devicePointer));
        devicePointer = 0;
    }
    freeHostCopy();
}

void destroyMemoryObject(MemoryObjectList* list, Memory* object) { list->destroy(object); }

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, std::uint32_t glBuffer, Stream* stream, bool interop,
                     std::int32_t flags)
{
    return createBuffer(list, size, glBuffer, nullptr, stream, interop, flags);
}

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, std::uint32_t glBuffer, void* host, Stream* stream,
                     bool interop, std::int32_t flags)
{
    return list->add(std::make_unique<Buffer>(flags, size, host, glBuffer, stream, interop, false));
}

Buffer* createDeviceOnlyBuffer(MemoryObjectList* list, std::uint64_t size)
{
    // No stream is passed, since construct would otherwise try to upload from a missing host copy.
    return list->add(std::make_unique<Buffer>(0, size, nullptr, 0, nullptr, false, true));
}

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size) { return createBuffer(list, size, nullptr, nullptr); }

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, void* host)
{
    return createBuffer(list, size, host, nullptr);
}

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, void* host, Stream* stream)
{
    return createBuffer(list, size, 0, host, stream, false, 0);
}

}  // namespace cu
}  // namespace qb
