#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cudaw/cudaw.h"
#include "qb/work_size.h"

namespace qb {
namespace cu {

class Buffer;

// One entry function of a program with what a launch hands the driver: the argument array
// (one pointer per parameter index, each to the value the driver reads at launch), the
// buffers tuning saves and restores, the tuning candidates and the chosen local size.
// Owned by its program; setting arguments calls no driver entry.
class Kernel {
public:
    // The array starts with this many null entries and grows by as many.
    static constexpr std::size_t kArgumentBlock = 10;

    Kernel(CUfunction function, const std::string& name);
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    // Stores the pointer at the index, growing the array first until at least one null
    // entry follows the index. The value must stay valid until the launch that reads it.
    void setArgPointer(std::size_t index, const void* value);
    // The address of the buffer's device pointer (a remapped buffer passes its new pointer);
    // tracked buffers are saved and restored by tuning.
    void setArg(std::size_t index, Buffer* buffer, bool track = false);
    void setArg(std::size_t index, const void* value) { setArgPointer(index, value); }

    WorkSize& localSize() { return localSize_; }
    std::vector<WorkSize>& workSizes() { return workSizes_; }
    const std::string& name() const { return name_; }
    CUfunction function() const { return function_; }
    // The whole array from index 0, as cuLaunchKernel takes it.
    void** arguments() { return arguments_.data(); }
    std::size_t argumentCount() const { return arguments_.size(); }
    const std::vector<Buffer*>& trackedBuffers() const { return tracked_; }

private:
    WorkSize localSize_;
    CUfunction function_;
    std::string name_;
    std::vector<void*> arguments_;
    std::vector<Buffer*> tracked_;
    std::vector<WorkSize> workSizes_;
};

// Appends a kernel's arguments in index order. Setting track before a buffer makes that
// one buffer tracked.
class KernelArgs {
public:
    explicit KernelArgs(Kernel* kernel) : kernel_(kernel) {}

    KernelArgs& arg(Buffer* buffer);
    // A value of any type; the pointer is stored, so the value must outlive the launch.
    template <typename T>
    KernelArgs& arg(const T* value)
    {
        kernel_->setArgPointer(next_, value);
        return advance();
    }

    bool track = false;

private:
    KernelArgs& advance();

    Kernel* kernel_;
    std::size_t next_ = 0;
};

}  // namespace cu
}  // namespace qb
