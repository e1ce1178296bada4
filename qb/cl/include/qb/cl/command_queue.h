#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "qb/tuning.h"
#include "qb/work_size.h"

namespace qb {
namespace cl {

class Buffer;
class Context;
class Image2D;
class Image3D;
class Kernel;
class MappedBuffer;

// One profiled launch; the times (device nanoseconds) are read by CommandQueue::finish.
struct KernelEvent {
    cl_event event = nullptr;
    std::uint64_t queued = 0;
    std::uint64_t submit = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string name;
};

// The tuner's rules (shared with the CUDA tuner).
namespace tuning = qb::tuning;

// A command queue on one device of a context (created and owned by the context). Transfers,
// launches, maps, finish and the GL-sharing calls return the OpenCL status unchecked for
// the caller to check; misuse throws qb::Exception with a "[CommandQueue] Error: " text.
// Used by the one thread that runs the test; the GL paths need its OpenGL context current.
class CommandQueue {
public:
    enum Flags : std::int32_t { kInOrder = 1, kOutOfOrder = 2, kDeviceSide = 4, kProfiling = 8 };

    // Throws qb::Exception for a bad flag set, CLException when the queue cannot be made.
    CommandQueue(Context* context, cl_device_id device, std::int32_t flags, std::uint32_t queueSize);
    // Finishes (host queues) and releases; failures are logged, never thrown.
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Transfers. The forms without a host pointer use the object's host copy and throw
    // "[CommandQueue] Error: Cannot call this on device only memory object." without one.
    cl_int enqueueWriteBuffer(Buffer* buffer, bool blocking, std::uint64_t offset, std::uint64_t size,
                              const void* hostPtr);
    cl_int enqueueWriteBuffer(Buffer* buffer, const void* hostPtr, bool nonBlocking);
    cl_int enqueueWriteBuffer(Buffer* buffer, bool nonBlocking);
    cl_int enqueueReadBuffer(Buffer* buffer, bool blocking, std::uint64_t offset, std::uint64_t size, void* hostPtr);
    cl_int enqueueReadBuffer(Buffer* buffer, void* hostPtr, bool nonBlocking);
    cl_int enqueueReadBuffer(Buffer* buffer, bool nonBlocking);
    cl_int enqueueCopyBuffer(Buffer* source, Buffer* destination);
    cl_int enqueueCopyBuffer(Buffer* source, Buffer* destination, std::uint64_t sourceOffset,
                             std::uint64_t destinationOffset, std::uint64_t size);
    cl_int enqueueWriteImage(Image2D* image, bool blocking, const void* hostPtr);
    cl_int enqueueWriteImage(Image2D* image, const void* hostPtr, bool nonBlocking);
    cl_int enqueueWriteImage(Image2D* image, bool nonBlocking);
    cl_int enqueueReadImage(Image2D* image, bool blocking, void* hostPtr);
    cl_int enqueueReadImage(Image2D* image, void* hostPtr, bool nonBlocking);
    cl_int enqueueReadImage(Image2D* image, bool nonBlocking);
    cl_int enqueueWriteImage3D(Image3D* image, bool blocking, const void* hostPtr);
    cl_int enqueueWriteImage3D(Image3D* image, const void* hostPtr) { return enqueueWriteImage3D(image, true, hostPtr); }
    cl_int enqueueReadImage3D(Image3D* image, bool blocking, void* hostPtr);
    cl_int enqueueReadImage3D(Image3D* image, void* hostPtr) { return enqueueReadImage3D(image, true, hostPtr); }
    // Region of the destination's size.
    cl_int enqueueCopyImage(Image2D* source, Image2D* destination);

    // Launches over the global size's dimensions; an unset local size passes none. On a
    // profiling queue each successful launch is recorded (not the form with an event).
    cl_int enqueueNDRange(Kernel* kernel, const WorkSize& global, const WorkSize& local);
    cl_int enqueueNDRange(Kernel* kernel, const WorkSize& offset, const WorkSize& global, const WorkSize& local);
    cl_int enqueueNDRange(Kernel* kernel, const WorkSize& global, const WorkSize& local, cl_event* event);
    // Launches with the kernel's local size. With tune, first measures every candidate
    // (the kernel's own, else the qb lists for its maximum work-group size) on the saved
    // and restored tracked arguments, keeps the fastest (earliest of equal means) on the
    // kernel and leaves the device objects holding exactly one run's result. A failing
    // launch, transfer or finish ends tuning with its status (the local size unchanged);
    // no candidates at all throw qb::Exception. Tuning launches are never profiled.
    cl_int enqueueKernel(Kernel* kernel, const WorkSize& global, bool tune);
    // clFinish; on a profiling queue also logs and clears the launch records.
    cl_int finish();

    // Maps read-write over the whole object; -12 (CL_MAP_FAILURE) for a null mapping. A
    // GL-shared object is not mapped (0).
    cl_int enqueueMapBuffer(Buffer* buffer, bool nonBlocking);
    cl_int enqueueMapImage(Image2D* image, bool nonBlocking);
    cl_int enqueueMapBuffer(MappedBuffer* buffer, bool nonBlocking);
    cl_int enqueueUnmap(Buffer* object);
    cl_int enqueueUnmap(MappedBuffer* buffer);

    // GL-shared objects: acquire or release, then clFinish (checked); others: 0.
    cl_int acquireGLObject(Buffer* object);
    cl_int releaseGLObject(Buffer* object);
    // Without sharing: the OpenGL texture or buffer (if any) into the host copy, then the
    // host copy to the device; and back. Texture pixels move in the qb::gl::ImageFormats
    // form of the image's format code, in tight rows. Every step checked: an OpenGL error
    // throws qb::gl::GLException, an OpenCL status CLException (a null GL buffer mapping
    // CL_MAP_FAILURE). GL-shared objects: nothing.
    cl_int uploadImage(Image2D* image, bool nonBlocking);
    cl_int synchronize(Image2D* image, bool nonBlocking);
    cl_int uploadBuffer(Buffer* buffer, bool nonBlocking);
    cl_int synchronizeBuffer(Buffer* buffer, bool nonBlocking);
    // Zero bytes over the whole object (through the host copy, or a temporary block).
    cl_int clearBuffer(Buffer* buffer, bool nonBlocking);
    cl_int clearImage(Image2D* image);

    cl_command_queue handle() const { return queue_; }
    Context* context() const { return context_; }
    std::int32_t flags() const { return flags_; }
    bool profiling() const { return profiling_; }
    std::int32_t finishCount() const { return finishCounter_; }
    const std::vector<KernelEvent>& launchRecords() const { return records_; }

private:
    cl_int launch(Kernel* kernel, const WorkSize* offset, const WorkSize& global, const WorkSize& local,
                  cl_event* event);
    cl_int profiledLaunch(Kernel* kernel, const WorkSize* offset, const WorkSize& global, const WorkSize& local);
    cl_int tune(Kernel* kernel, const WorkSize& global);

    cl_command_queue queue_ = nullptr;
    Context* context_;
    std::int32_t flags_;
    bool profiling_ = false;
    std::int32_t finishCounter_ = 0;
    std::vector<KernelEvent> records_;
};

}  // namespace cl
}  // namespace qb
