#pragma once

// The device memory objects: what every kind holds, linear buffers and the list that owns
// them (the arrays are in image.h). An object may keep a host copy and may stand for an
// OpenGL object, shared through graphics interop or mirrored through the host. Created
// through the helpers into the environment's memory-object list, which deletes what it
// still holds when the contexts are released.

#include <cstdint>
#include <memory>
#include <vector>

#include "cudaw/cudaw.h"
#include "qb/object_list.h"

namespace qb {
namespace cu {

class Stream;

// What every kind holds. An object without a host copy is device-only.
class Memory {
public:
    virtual ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // The value a kernel argument of this object carries, for reading and for writing.
    virtual const void* readHandle() const = 0;
    virtual const void* writeHandle() const = 0;

    bool deviceOnly() const { return hostData == nullptr; }

    void* hostData = nullptr;
    std::uint32_t glObject = 0;
    std::uint64_t size = 0;
    CUgraphicsResource graphicsResource = nullptr;
    std::int32_t registerFlags = 0;
    CUarray array = nullptr;
    bool interop = false;
    bool ownsHostData = false;
    bool mapped = false;

protected:
    Memory(void* host, std::uint32_t glName, std::int32_t flags, bool interopRequested);
    // A host copy of size bytes of its own (not cleared).
    void allocateHostCopy();
    void freeHostCopy() noexcept;
};

class Buffer : public Memory {
public:
    // With interop (and a GL name): registered, mapped once for the device pointer and size,
    // unmapped; then written from host data through the stream when both are given. Without:
    // cuMemAlloc, a host copy of its own when no host data is given and not device-only,
    // else host data written through the stream when one is given. Every call checked; a
    // failure frees everything taken so far.
    Buffer(std::int32_t flags, std::uint64_t size, void* host, std::uint32_t glBuffer, Stream* stream, bool interop,
           bool deviceOnly);
    Buffer(std::uint64_t size, void* host, std::uint32_t glBuffer, Stream* stream, std::int32_t flags, bool interop)
        : Buffer(flags, size, host, glBuffer, stream, interop, false)
    {
    }
    // Unregisters or frees the device memory, then an own host copy; failures are logged.
    ~Buffer() override;

    const void* readHandle() const override { return &devicePointer; }
    const void* writeHandle() const override { return &devicePointer; }

    CUdeviceptr devicePointer = 0;

private:
    void construct(Stream* stream, bool deviceOnly);
    void releaseDevice() noexcept;
};

// The live memory objects, in creation order; deleting the list deletes them in that order.
class MemoryObjectList : public qb::ObjectList<Memory> {};

// Creation helpers: each builds the object and appends it to the list.
Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, std::uint32_t glBuffer, Stream* stream, bool interop,
                     std::int32_t flags);
Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, std::uint32_t glBuffer, void* host, Stream* stream,
                     bool interop, std::int32_t flags);
Buffer* createDeviceOnlyBuffer(MemoryObjectList* list, std::uint64_t size);
Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size);
Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, void* host);
Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, void* host, Stream* stream);

// Deletes the object when the list holds it (see MemoryObjectList::destroy).
void destroyMemoryObject(MemoryObjectList* list, Memory* object);

}  // namespace cu
}  // namespace qb
