/*
 * Allocates memory that host and device both use, in one of several modes picked by the caller or
 * from the device's shared virtual memory capabilities. Modes 1 to 3 use clSVMAlloc, while modes 0
 * and 4 use aligned host memory, which mode 0 also wraps in an OpenCL buffer. The mode is settled
 * once in the constructor and kept, because freeing must match the way the memory was allocated.
 */
#include "qb/cl/mapped_buffer.h"

#include <cstdlib>

#include "qb/cl/base.h"
#include "qb/cl/context.h"
#include "qb/cl/image_formats.h"

namespace qb {
namespace cl {

namespace {

// A request, not a mode of its own: it is replaced by the result of bestMode before memory is
// allocated or freed.
constexpr std::int32_t kBestMode = 5;

bool isSVMBufferMode(std::int32_t mode) { return mode >= 1 && mode <= 3; }

// Mode 1 is coarse-grained and needs no extra flag.
cl_mem_flags svmFlags(std::int32_t mode)
{
    if (mode == 2) return CL_MEM_SVM_FINE_GRAIN_BUFFER;
    if (mode == 3) return CL_MEM_SVM_FINE_GRAIN_BUFFER | CL_MEM_SVM_ATOMICS;
    return 0;
}

}  // namespace

MappedBuffer::MappedBuffer(Context* context, cl_mem_flags flags, std::uint64_t byteSize, std::int32_t mode)
    : Buffer(context, flags, 0, nullptr, 0), mode(mode == kBestMode ? bestMode(context) : mode), byteSize(byteSize)
{
    // The member is named through this because the parameter of the same name may still hold
    // kBestMode.
    allocation = allocate(context, byteSize, 0, flags, this->mode);
    if (!allocation) {
        const cl_int status = CL_INVALID_HOST_PTR;
        QB_CL_CHECK(status);
    }
    if (this->mode == 0) {
        cl_int status = CL_SUCCESS;
        // The buffer uses the allocation as its storage, so the allocation must outlive it.
        handle = clew::clCreateBuffer(context->handle(), flags | CL_MEM_USE_HOST_PTR, byteSize, allocation, &status);
        if (status != CL_SUCCESS) {
            // Freed here because the destructor does not run when the constructor throws.
            free(context, allocation, this->mode);
            allocation = nullptr;
        }
        QB_CL_CHECK(status);
    }
}

MappedBuffer::~MappedBuffer()
{
    // The buffer over a mode-0 allocation goes before the allocation.
    release();
    free(context, allocation, mode);
    allocation = nullptr;
}

// Tests from the most capable mode down and takes the first match. A device with fine-grained
// buffers but no atomics gets 2; one without any of these capabilities gets 0.
std::int32_t MappedBuffer::bestMode(const Context* context)
{
    const std::uint64_t caps = context->svmCapabilities;
    if (caps & CL_DEVICE_SVM_FINE_GRAIN_SYSTEM) return 4;
    if ((caps & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) && (caps & CL_DEVICE_SVM_ATOMICS)) return 3;
    if (caps & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) return 2;
    if (caps & CL_DEVICE_SVM_COARSE_GRAIN_BUFFER) return 1;
    return 0;
}

bool MappedBuffer::supportsMode(const Context* context, std::int32_t mode)
{
    const std::uint64_t caps = context->svmCapabilities;
    switch (mode) {
    case 0: return true;
    case 1: return (caps & CL_DEVICE_SVM_COARSE_GRAIN_BUFFER) != 0;
    case 2: return (caps & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) != 0;
    case 3: return (caps & CL_DEVICE_SVM_FINE_GRAIN_BUFFER) && (caps & CL_DEVICE_SVM_ATOMICS);
    case 4: return (caps & CL_DEVICE_SVM_FINE_GRAIN_SYSTEM) != 0;
    default: return false;
    }
}

void* MappedBuffer::allocate(const Context* context, std::uint64_t size, std::uint64_t alignment, cl_mem_flags flags,
                             std::int32_t mode)
{
    if (alignment == 0) alignment = DeviceAlignment(context, 0);
    if (mode == kBestMode) mode = bestMode(context);
    if (flags == 0) flags = CL_MEM_READ_WRITE;
    if (isSVMBufferMode(mode)) {
        // Alignment 0 leaves the choice to OpenCL; the alignment worked out above is used for host
        // memory only.
        void* memory = clew::clSVMAlloc(context->handle(), flags | svmFlags(mode), size, 0);
        if (!memory) {
            const cl_int status = CL_INVALID_HOST_PTR;
            QB_CL_CHECK(status);
        }
        return memory;
    }
    void* memory = nullptr;
    // Failure is told by the return value, and the pointer must not be relied on then.
    if (::posix_memalign(&memory, alignment, size) != 0) return nullptr;
    return memory;
}

// The mode must be the one the memory was allocated with, as it decides between clSVMFree and
// std::free. Null is ignored.
void MappedBuffer::free(const Context* context, void* pointer, std::int32_t mode)
{
    if (!pointer) return;
    if (mode == kBestMode) mode = bestMode(context);
    if (isSVMBufferMode(mode))
        clew::clSVMFree(context->handle(), pointer);
    else
        std::free(pointer);
}

}  // namespace cl
}  // namespace qb
