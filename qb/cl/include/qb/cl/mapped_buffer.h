#pragma once

#include <cstdint>
#include <vector>

#include "qb/cl/buffer.h"

namespace qb {
namespace cl {

// Host-visible memory shared with the device. Modes: 0 an OpenCL buffer over an aligned host
// allocation (CL_MEM_USE_HOST_PTR); 1 coarse-grain, 2 fine-grain, 3 fine-grain with atomics
// SVM (clSVMAlloc, no handle); 4 fine-grain system memory (aligned host allocation, no
// handle); 5 the best mode of the context, chosen at construction.
class MappedBuffer : public Buffer {
public:
    MappedBuffer(Context* context, cl_mem_flags flags, std::uint64_t byteSize, std::int32_t mode);
    ~MappedBuffer() override;

    // From the context's svmCapabilities: 4, 3, 2, 1 or 0.
    static std::int32_t bestMode(const Context* context);
    static bool supportsMode(const Context* context, std::int32_t mode);
    // Alignment 0 means the device's; flags 0 mean CL_MEM_READ_WRITE. SVM modes throw
    // CLException (CL_INVALID_HOST_PTR) for a failed allocation; host modes return null.
    static void* allocate(const Context* context, std::uint64_t size, std::uint64_t alignment, cl_mem_flags flags,
                          std::int32_t mode);
    static void free(const Context* context, void* pointer, std::int32_t mode);

    std::int32_t mode;
    void* allocation = nullptr;
    void* mappedPtr = nullptr;  // mode 0: the command queue's map
    std::uint64_t byteSize;
    std::vector<void*> svmPointers;  // further SVM pointers the kernels reach through this one
};

}  // namespace cl
}  // namespace qb
