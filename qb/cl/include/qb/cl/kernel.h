#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "qb/cl/base.h"
#include "qb/work_size.h"

namespace qb {
namespace cl {

class Buffer;
class Image2D;
class Image3D;
class MappedBuffer;
class Pipe;
class Program;

// One kernel of a built program (owned by it), with what the command queue's work-size
// tuner needs: the limits, the local size in use, optional candidates and the arguments
// whose contents the tuner saves and restores around its trial runs. Argument setters
// return the OpenCL status unchecked; they never throw.
class Kernel {
public:
    // Queries CL_KERNEL_WORK_GROUP_SIZE and CL_KERNEL_LOCAL_MEM_SIZE for the first device of
    // the program's context (checked). Takes the handle only when it returns.
    Kernel(Program* program, cl_kernel handle, const std::string& name);
    // Releases the handle; a failure is logged, never thrown.
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    cl_int setArg(cl_uint index, const std::int32_t* value);
    cl_int setArg(cl_uint index, const std::uint32_t* value);
    cl_int setArg(cl_uint index, const float* value);
    // With track the object is listed for the tuner (again, when it is listed already).
    cl_int setArg(cl_uint index, Buffer* buffer, bool track);
    cl_int setArg(cl_uint index, Image2D* image, bool track);
    cl_int setArg(cl_uint index, MappedBuffer* buffer, bool track);
    cl_int setArg(cl_uint index, Image3D* image);
    cl_int setArg(cl_uint index, Pipe* pipe);
    // Any value of the given byte size (vector types, records).
    cl_int setArgBytes(cl_uint index, std::size_t size, const void* value);

    Program* program() const { return program_; }
    cl_kernel handle() const { return handle_; }
    const std::string& name() const { return name_; }
    std::uint64_t maxWorkGroupSize() const { return maxWorkGroupSize_; }
    std::uint64_t localMemSize() const { return localMemSize_; }
    // Unset (0 dimensions) until tuned or assigned: launches then pass no local size.
    const WorkSize& localSize() const { return localSize_; }
    void setLocalSize(const WorkSize& size) { localSize_ = size; }
    // The candidates the tuner tries; empty means the qb candidate lists.
    std::vector<WorkSize>& workSizes() { return workSizes_; }
    const std::vector<WorkSize>& workSizes() const { return workSizes_; }

    const std::vector<Buffer*>& trackedBuffers() const { return trackedBuffers_; }
    const std::vector<Image2D*>& trackedImages() const { return trackedImages_; }
    const std::vector<MappedBuffer*>& trackedMappedBuffers() const { return trackedMappedBuffers_; }

private:
    cl_int setMemArg(cl_uint index, cl_mem handle);

    Program* program_;
    cl_kernel handle_ = nullptr;
    std::string name_;
    std::uint64_t maxWorkGroupSize_ = 0;
    std::uint64_t localMemSize_ = 0;
    WorkSize localSize_;
    std::vector<WorkSize> workSizes_;
    std::vector<Buffer*> trackedBuffers_;
    std::vector<Image2D*> trackedImages_;
    std::vector<MappedBuffer*> trackedMappedBuffers_;
};

// Sets arguments in order; status() is the first failing one's (later arguments are still
// set): KernelArgs(k).arg(n).track().arg(buf).status().
class KernelArgs {
public:
    explicit KernelArgs(Kernel* kernel) : kernel_(kernel) {}

    KernelArgs& arg(std::int32_t value) { return value_(value); }
    KernelArgs& arg(std::uint32_t value) { return value_(value); }
    KernelArgs& arg(float value) { return value_(value); }
    KernelArgs& arg(Buffer* buffer) { return tracked(buffer); }
    KernelArgs& arg(Image2D* image) { return tracked(image); }
    KernelArgs& arg(MappedBuffer* buffer) { return tracked(buffer); }
    KernelArgs& arg(Image3D* image) { return done(kernel_->setArg(next(), image)); }
    KernelArgs& arg(Pipe* pipe) { return done(kernel_->setArg(next(), pipe)); }
    // The next memory-object argument is tracked; a value argument in between clears it.
    KernelArgs& track()
    {
        trackNext_ = true;
        return *this;
    }
    cl_int status() const { return status_; }
    std::int32_t index() const { return index_; }

private:
    template <typename T>
    KernelArgs& value_(T value)
    {
        return done(kernel_->setArg(next(), &value));
    }
    template <typename T>
    KernelArgs& tracked(T* object)
    {
        return done(kernel_->setArg(next(), object, trackNext_));
    }
    cl_uint next() { return static_cast<cl_uint>(index_++); }
    KernelArgs& done(cl_int status)
    {
        keepFirstError(status_, status);
        trackNext_ = false;
        return *this;
    }

    cl_int status_ = CL_SUCCESS;
    std::int32_t index_ = 0;
    Kernel* kernel_;
    bool trackNext_ = false;
};

}  // namespace cl
}  // namespace qb
