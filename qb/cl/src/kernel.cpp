/*
 * Wraps one kernel of a Program, reads its work-group limits and binds its arguments. Every setArg
 * sends its value to OpenCL at once and returns the status unchecked, so checking it is up to the
 * caller. Calls with track set also note the object in a list.
 */
#include "qb/cl/kernel.h"

#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/context.h"
#include "qb/cl/mapped_buffer.h"
#include "qb/cl/program.h"

namespace qb {
namespace cl {

Kernel::Kernel(Program* program, cl_kernel handle, const std::string& name) : program_(program), name_(name)
{
    // The limits are those of the context's first device; other devices may have different ones.
    cl_device_id device = program->context()->device(0);
    maxWorkGroupSize_ = getKernelWorkGroupInfoSize(handle, device, CL_KERNEL_WORK_GROUP_SIZE);
    localMemSize_ = getKernelWorkGroupInfoULong(handle, device, CL_KERNEL_LOCAL_MEM_SIZE);
    // If a query above throws, the destructor does not run and the handle still belongs to the
    // caller; Program::createKernels releases it then.
    handle_ = handle;
}

Kernel::~Kernel()
{
    if (handle_) QB_CL_RELEASE(clew::clReleaseKernel(handle_));
}

cl_int Kernel::setArgBytes(cl_uint index, std::size_t size, const void* value)
{
    return clew::clSetKernelArg(handle_, index, size, value);
}

cl_int Kernel::setArg(cl_uint index, const std::int32_t* value) { return setArgBytes(index, 4, value); }
cl_int Kernel::setArg(cl_uint index, const std::uint32_t* value) { return setArgBytes(index, 4, value); }
cl_int Kernel::setArg(cl_uint index, const float* value) { return setArgBytes(index, 4, value); }

// OpenCL wants the address of the handle and copies the value during the call, so a local variable
// is enough.
cl_int Kernel::setMemArg(cl_uint index, cl_mem handle) { return setArgBytes(index, sizeof(cl_mem), &handle); }

cl_int Kernel::setArg(cl_uint index, Buffer* buffer, bool track)
{
    if (track) trackedBuffers_.push_back(buffer);
    return setMemArg(index, buffer->handle);
}

cl_int Kernel::setArg(cl_uint index, Image2D* image, bool track)
{
    if (track) trackedImages_.push_back(image);
    return setMemArg(index, image->handle);
}

cl_int Kernel::setArg(cl_uint index, Image3D* image) { return setMemArg(index, image->handle); }
cl_int Kernel::setArg(cl_uint index, Pipe* pipe) { return setMemArg(index, pipe->handle); }

cl_int Kernel::setArg(cl_uint index, MappedBuffer* buffer, bool track)
{
    if (track) trackedMappedBuffers_.push_back(buffer);
    // Mode 0 has an ordinary buffer handle; the other modes pass the allocation itself as a shared
    // virtual memory pointer.
    if (buffer->mode == 0) return setMemArg(index, buffer->handle);
    const cl_int status = clew::clSetKernelArgSVMPointer(handle_, index, buffer->allocation);
    if (status != CL_SUCCESS || buffer->mode == 4 || buffer->svmPointers.empty()) return status;
    // Names the allocations that the kernel reaches through pointers and not through its
    // arguments. The size is in bytes: three pointers of 8 bytes make 24.
    return clew::clSetKernelExecInfo(handle_, CL_KERNEL_EXEC_INFO_SVM_PTRS, sizeof(void*) * buffer->svmPointers.size(),
                                     buffer->svmPointers.data());
}

}  // namespace cl
}  // namespace qb
