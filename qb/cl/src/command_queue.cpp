/*
 * Issues transfers, maps, kernel launches and clears on one OpenCL command queue, and returns
 * OpenCL status codes to the caller while throwing on misuse. Short overloads forward to a few
 * full ones, filling in the whole object's size or its stored host pointer. Launches on a
 * profiling queue leave events in records_, which finish reads, logs and releases; the destructor
 * releases those left over. Tuning takes a separate route: it saves the kernel's tracked
 * arguments, times candidate local sizes on restored inputs and stores the fastest in the kernel.
 * GL-shared objects must be acquired before use and released afterwards.
 */
#include "qb/cl/command_queue.h"

#include <cstring>

#include "lx/log.h"
#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/mapped_buffer.h"
#include "qb/timer.h"

namespace qb {
namespace cl {

namespace {

// The file and line are parameters so that the exception points to the check that failed and not
// to this helper.
[[noreturn]] void misuse(const std::string& what, const char* file, int line)
{
    throw qb::Exception("[CommandQueue] Error: " + what, file, line);
}

// Gives the overloads without a pointer argument their host memory. Besides device-only objects,
// it throws for pipes and for GL-shared objects created without a host pointer, since those get no
// host copy either.
void* hostCopyOf(const Buffer* object)
{
    if (!object->hostPtr) misuse("Cannot call this on device only memory object.", __FILE__, __LINE__);
    return object->hostPtr;
}

cl_bool blockingFlag(bool blocking) { return blocking ? CL_TRUE : CL_FALSE; }

// Describes a whole image starting at the origin. A 2D image passes depth 1, as OpenCL does not
// accept 0 there.
struct Region {
    std::size_t origin[3] = {0, 0, 0};
    std::size_t region[3];
    Region(std::uint64_t w, std::uint64_t h, std::uint64_t d) : region{w, h, d} {}
};

// Fills an array of the work size's dimensions; null for an unset one.
struct Sizes {
    // get returns a pointer into this array, so the object has to live until the enqueue call
    // returns and can serve one work size at a time.
    std::size_t values[3];
    const std::size_t* get(const WorkSize& size)
    {
        // For a local size, null lets the OpenCL implementation pick the work-group size; for an
        // offset it means zero.
        if (size.dims() == 0) return nullptr;
        // Copies three values whatever the dimension count; OpenCL reads as many as the launch's
        // dimension argument says.
        for (int i = 0; i < 3; ++i) values[i] = size[i];
        return values;
    }
};

// The tracked arguments of a kernel saved in host blocks, for the tuner's restores.
class SavedInputs {
public:
    // Keeps references, so the queue and kernel must outlive this object.
    SavedInputs(CommandQueue& queue, const Kernel& kernel) : queue_(queue), kernel_(kernel) {}

    // Appends one block per tracked argument: buffers, then images, then mapped buffers. A failed
    // read still adds its block, which keeps positions aligned for restore. Call it once, because
    // a second call would append a new set that restore does not reach.
    cl_int save()
    {
        cl_int status = CL_SUCCESS;
        for (Buffer* b : kernel_.trackedBuffers())
            keepFirstError(status, queue_.enqueueReadBuffer(b, true, 0, b->size, block(b->size)));
        for (Image2D* image : kernel_.trackedImages())
            keepFirstError(status, queue_.enqueueReadImage(image, true, block(image->size)));
        for (MappedBuffer* m : kernel_.trackedMappedBuffers())
            std::memcpy(block(m->byteSize), m->allocation, m->byteSize);
        return status;
    }

    // Walks the arguments in the same order as save and matches them to blocks by position alone.
    // With two buffers and one image, blocks 0 and 1 go to the buffers and block 2 to the image.
    // The tracked lists must not change in between.
    cl_int restore()
    {
        cl_int status = CL_SUCCESS;
        std::size_t i = 0;
        for (Buffer* b : kernel_.trackedBuffers())
            keepFirstError(status, queue_.enqueueWriteBuffer(b, true, 0, b->size, blocks_[i++].data()));
        for (Image2D* image : kernel_.trackedImages())
            keepFirstError(status, queue_.enqueueWriteImage(image, true, blocks_[i++].data()));
        for (MappedBuffer* m : kernel_.trackedMappedBuffers()) std::memcpy(m->allocation, blocks_[i++].data(), m->byteSize);
        return status;
    }

private:
    // The returned pointer stays good when later blocks are added: growing the outer vector moves
    // the inner vectors, but their bytes stay where they are.
    void* block(std::uint64_t size)
    {
        blocks_.emplace_back(size);
        return blocks_.back().data();
    }

    CommandQueue& queue_;
    const Kernel& kernel_;
    std::vector<std::vector<unsigned char>> blocks_;
};

void logSize(const char* format, const WorkSize& size)
{
    lx::log::logf(lx::log::kInfo, format, size.x(), size.y(), size.z());
}

// Acquires or releases a GL-shared buffer and waits for it; other buffers need neither.
template <class Enqueue>
cl_int enqueueGLObjectAndFinish(cl_command_queue queue, Buffer* object, Enqueue enqueue)
{
    // Lets callers acquire and release without first asking whether the object is shared.
    if (!object->glShared) return CL_SUCCESS;
    const cl_int status = enqueue(queue, 1, &object->handle, 0, nullptr, nullptr);
    // Runs even if the enqueue failed. A finish error goes through the check, whereas an enqueue
    // error is returned for the caller to handle.
    const cl_int finished = clew::clFinish(queue);
    QB_CL_CHECK(finished);
    return status;
}

}  // namespace

// Validates the flags before creating anything, so a rejected combination has nothing to clean up.
// Profiling alone is accepted and gives an in-order host queue.
CommandQueue::CommandQueue(Context* context, cl_device_id device, std::int32_t flags, std::uint32_t queueSize)
    : context_(context), flags_(flags)
{
    if (flags == 0) misuse("Flags not set properly, must be non-zero", __FILE__, __LINE__);
    if ((flags & kInOrder) && (flags & kOutOfOrder))
        misuse("Flags not set properly, in-order and out-of-order flags both set", __FILE__, __LINE__);
    const bool deviceSide = (flags & kDeviceSide) != 0;
    if (deviceSide && context->clCVersionMajor < 2) misuse("Device side queue is not available", __FILE__, __LINE__);
    // A device-side queue fixes its own ordering below, so an explicit order flag contradicts it.
    // Profiling may be combined with it.
    if (deviceSide && (flags & (kInOrder | kOutOfOrder))) misuse("Host and device flag both set", __FILE__, __LINE__);

    profiling_ = (flags & kProfiling) != 0;
    cl_command_queue_properties properties = 0;
    if (flags & kOutOfOrder) properties |= CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE;
    if (profiling_) properties |= CL_QUEUE_PROFILING_ENABLE;

    cl_int status = CL_SUCCESS;
    // Before OpenCL 2.0 there is just the call taking a property bit field; later versions use the
    // property list form.
    if (context->clCVersionMajor < 2) {
        queue_ = clew::clCreateCommandQueue(context->handle(), device, properties, &status);
    } else if (deviceSide) {
        // OpenCL requires an on-device queue to be out of order. The default bit makes it the
        // queue that kernels obtain from get_default_queue.
        properties |= CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_ON_DEVICE | CL_QUEUE_ON_DEVICE_DEFAULT;
        if (queueSize == 0) queueSize = getDeviceInfoUInt(device, CL_DEVICE_QUEUE_ON_DEVICE_PREFERRED_SIZE);
        // The list consists of name and value pairs and ends with 0.
        const cl_queue_properties list[] = {CL_QUEUE_PROPERTIES, properties, CL_QUEUE_SIZE, queueSize, 0};
        queue_ = clew::clCreateCommandQueueWithProperties(context->handle(), device, list, &status);
    } else {
        const cl_queue_properties list[] = {CL_QUEUE_PROPERTIES, properties, 0};
        queue_ = clew::clCreateCommandQueueWithProperties(context->handle(), device, list, &status);
    }
    QB_CL_CHECK(status);
}

CommandQueue::~CommandQueue()
{
    if (!queue_) return;
    // Waits for pending host commands before their events and the queue go. A device-side queue
    // receives no commands from the host, so it is skipped.
    if (!(flags_ & kDeviceSide)) QB_CL_RELEASE(clew::clFinish(queue_));
    for (KernelEvent& record : records_) QB_CL_RELEASE(clew::clReleaseEvent(record.event));
    QB_CL_RELEASE(clew::clReleaseCommandQueue(queue_));
}

// With blocking off, hostPtr must stay valid and unchanged until the command completes. This holds
// for the other non-blocking writes too, while a non-blocking read needs its target kept alive and
// untouched.
cl_int CommandQueue::enqueueWriteBuffer(Buffer* buffer, bool blocking, std::uint64_t offset, std::uint64_t size,
                                        const void* hostPtr)
{
    return clew::clEnqueueWriteBuffer(queue_, buffer->handle, blockingFlag(blocking), offset, size, hostPtr, 0, nullptr,
                                      nullptr);
}

// Mind the flipped flag: the full overload takes blocking, this one nonBlocking. Passing true here
// returns before the data has been copied.
cl_int CommandQueue::enqueueWriteBuffer(Buffer* buffer, const void* hostPtr, bool nonBlocking)
{
    return enqueueWriteBuffer(buffer, !nonBlocking, 0, buffer->size, hostPtr);
}

// Uploads the stored host memory in full and throws if the object has none.
cl_int CommandQueue::enqueueWriteBuffer(Buffer* buffer, bool nonBlocking)
{
    return enqueueWriteBuffer(buffer, hostCopyOf(buffer), nonBlocking);
}

cl_int CommandQueue::enqueueReadBuffer(Buffer* buffer, bool blocking, std::uint64_t offset, std::uint64_t size,
                                       void* hostPtr)
{
    return clew::clEnqueueReadBuffer(queue_, buffer->handle, blockingFlag(blocking), offset, size, hostPtr, 0, nullptr,
                                     nullptr);
}

// hostPtr must have room for buffer->size bytes.
cl_int CommandQueue::enqueueReadBuffer(Buffer* buffer, void* hostPtr, bool nonBlocking)
{
    return enqueueReadBuffer(buffer, !nonBlocking, 0, buffer->size, hostPtr);
}

cl_int CommandQueue::enqueueReadBuffer(Buffer* buffer, bool nonBlocking)
{
    return enqueueReadBuffer(buffer, hostCopyOf(buffer), nonBlocking);
}

// The length comes from the source, so the destination must be at least that large or OpenCL
// reports an error.
cl_int CommandQueue::enqueueCopyBuffer(Buffer* source, Buffer* destination)
{
    return enqueueCopyBuffer(source, destination, 0, 0, source->size);
}

// Offsets and size are in bytes. When source and destination are the same buffer, the two ranges
// must not overlap.
cl_int CommandQueue::enqueueCopyBuffer(Buffer* source, Buffer* destination, std::uint64_t sourceOffset,
                                       std::uint64_t destinationOffset, std::uint64_t size)
{
    return clew::clEnqueueCopyBuffer(queue_, source->handle, destination->handle, sourceOffset, destinationOffset, size,
                                     0, nullptr, nullptr);
}

// The two zero pitches say that host rows are tightly packed: an image 640 pixels wide with 4-byte
// pixels is read at 2560 bytes per row.
cl_int CommandQueue::enqueueWriteImage(Image2D* image, bool blocking, const void* hostPtr)
{
    const Region r(image->width, image->height, 1);
    return clew::clEnqueueWriteImage(queue_, image->handle, blockingFlag(blocking), r.origin, r.region, 0, 0, hostPtr,
                                     0, nullptr, nullptr);
}

cl_int CommandQueue::enqueueWriteImage(Image2D* image, const void* hostPtr, bool nonBlocking)
{
    return enqueueWriteImage(image, !nonBlocking, hostPtr);
}

cl_int CommandQueue::enqueueWriteImage(Image2D* image, bool nonBlocking)
{
    return enqueueWriteImage(image, !nonBlocking, static_cast<const void*>(hostCopyOf(image)));
}

cl_int CommandQueue::enqueueReadImage(Image2D* image, bool blocking, void* hostPtr)
{
    const Region r(image->width, image->height, 1);
    return clew::clEnqueueReadImage(queue_, image->handle, blockingFlag(blocking), r.origin, r.region, 0, 0, hostPtr, 0,
                                    nullptr, nullptr);
}

cl_int CommandQueue::enqueueReadImage(Image2D* image, void* hostPtr, bool nonBlocking)
{
    return enqueueReadImage(image, !nonBlocking, hostPtr);
}

cl_int CommandQueue::enqueueReadImage(Image2D* image, bool nonBlocking)
{
    return enqueueReadImage(image, !nonBlocking, hostCopyOf(image));
}

// The pitches stored in the image describe the host layout; a pitch of 0 stands for tightly packed
// rows or slices.
cl_int CommandQueue::enqueueWriteImage3D(Image3D* image, bool blocking, const void* hostPtr)
{
    const Region r(image->width, image->height, image->depth);
    return clew::clEnqueueWriteImage(queue_, image->handle, blockingFlag(blocking), r.origin, r.region,
                                     image->rowPitch, image->slicePitch, hostPtr, 0, nullptr, nullptr);
}

// Zero pitches deliver tightly packed data, so hostPtr needs image->size bytes.
cl_int CommandQueue::enqueueReadImage3D(Image3D* image, bool blocking, void* hostPtr)
{
    const Region r(image->width, image->height, image->depth);
    return clew::clEnqueueReadImage(queue_, image->handle, blockingFlag(blocking), r.origin, r.region, 0, 0, hostPtr, 0,
                                    nullptr, nullptr);
}

// Unlike the buffer copy, the extent comes from the destination, so the source must be at least as
// wide and high. OpenCL also requires both images to have the same format.
cl_int CommandQueue::enqueueCopyImage(Image2D* source, Image2D* destination)
{
    const Region r(destination->width, destination->height, 1);
    return clew::clEnqueueCopyImage(queue_, source->handle, destination->handle, r.origin, r.origin, r.region, 0,
                                    nullptr, nullptr);
}

// The dimension count comes from global, so a set offset or local size has to cover the same
// dimensions. A null event means none is created.
cl_int CommandQueue::launch(Kernel* kernel, const WorkSize* offset, const WorkSize& global, const WorkSize& local,
                            cl_event* event)
{
    // Three arrays are needed because the three pointers must be valid during the same call.
    Sizes offsets, globals, locals;
    return clew::clEnqueueNDRangeKernel(queue_, kernel->handle(), static_cast<cl_uint>(global.dims()),
                                        offset ? offsets.get(*offset) : nullptr, globals.get(global), locals.get(local),
                                        0, nullptr, event);
}

// On a profiling queue, keeps the launch's event in records_ until finish or the destructor
// releases it. A failed launch yields no event and adds no record.
cl_int CommandQueue::profiledLaunch(Kernel* kernel, const WorkSize* offset, const WorkSize& global,
                                    const WorkSize& local)
{
    if (!profiling_) return launch(kernel, offset, global, local, nullptr);
    KernelEvent record;
    const cl_int status = launch(kernel, offset, global, local, &record.event);
    if (status == CL_SUCCESS) {
        record.name = kernel->name();
        records_.push_back(record);
    }
    return status;
}

cl_int CommandQueue::enqueueNDRange(Kernel* kernel, const WorkSize& global, const WorkSize& local)
{
    return profiledLaunch(kernel, nullptr, global, local);
}

cl_int CommandQueue::enqueueNDRange(Kernel* kernel, const WorkSize& offset, const WorkSize& global,
                                    const WorkSize& local)
{
    return profiledLaunch(kernel, &offset, global, local);
}

// Bypasses records_ even on a profiling queue: the event belongs to the caller, who must release
// it, and finish does not log this launch.
cl_int CommandQueue::enqueueNDRange(Kernel* kernel, const WorkSize& global, const WorkSize& local, cl_event* event)
{
    return launch(kernel, nullptr, global, local, event);
}

// With tune set, the search itself runs the kernel and there is no further launch. Later calls
// without tune use the local size it stored.
cl_int CommandQueue::enqueueKernel(Kernel* kernel, const WorkSize& global, bool tune)
{
    if (tune) return this->tune(kernel, global);
    return profiledLaunch(kernel, nullptr, global, kernel->localSize());
}

// Tries candidate local sizes and keeps the one with the lowest mean time. It launches without
// profiling records. On an early return the kernel's local size is unchanged, but its tracked
// arguments may hold the output of a trial run.
cl_int CommandQueue::tune(Kernel* kernel, const WorkSize& global)
{
    static const char* const kRule = "------------------------------";
    lx::log::logf(lx::log::kInfo, kRule);
    lx::log::logf(lx::log::kInfo, "Tuning %s kernel", kernel->name());
    lx::log::logf(lx::log::kInfo, kRule);

    // The kernel's own list takes precedence. Generated candidates exist for one and two
    // dimensions, so a 3D range without a list throws.
    std::vector<WorkSize> candidates = kernel->workSizes();
    if (candidates.empty() && global.dims() == 1) candidates = workSizeCandidates1D(kernel->maxWorkGroupSize(), 0);
    if (candidates.empty() && global.dims() == 2) candidates = workSizeCandidates2D(kernel->maxWorkGroupSize());
    if (candidates.empty()) misuse("No work-size candidates to tune kernel " + kernel->name(), __FILE__, __LINE__);

    // The trial runs may overwrite the kernel's arguments, so the inputs are saved before the
    // first one.
    SavedInputs inputs(*this, *kernel);
    cl_int status = inputs.save();
    if (status == CL_SUCCESS) status = clew::clFinish(queue_);
    if (status != CL_SUCCESS) return status;

    // Launch and finish; the launch's status first.
    auto runOnce = [&](const WorkSize& local) {
        const cl_int launched = launch(kernel, nullptr, global, local, nullptr);
        const cl_int finished = clew::clFinish(queue_);
        return launched != CL_SUCCESS ? launched : finished;
    };

    std::vector<std::uint32_t> means;
    for (const WorkSize& candidate : candidates) {
        // This first run is not timed, which keeps the one-off cost of a first launch out of the
        // mean.
        status = runOnce(candidate);
        if (status != CL_SUCCESS) return status;
        Timer timer;
        timer.reset();
        std::uint32_t runs = 0;
        while (tuning::anotherRun(timer.elapsedUs(), runs)) {
            // Gives each timed run the same starting data. It happens before the timer starts, so
            // the copying is not measured.
            status = inputs.restore();
            if (status != CL_SUCCESS) return status;
            timer.start();
            // runOnce waits for the queue, so the time covers the kernel's execution and not
            // merely its submission.
            status = runOnce(candidate);
            timer.stop();
            ++runs;
            if (status != CL_SUCCESS) return status;
        }
        // The timer's total over the timed runs is divided in whole microseconds: 9000 us over 4
        // runs gives 2250. At least one run must have taken place, since runs is the divisor. The
        // position in means matches the position in candidates.
        means.push_back(static_cast<std::uint32_t>(timer.elapsedUs()) / runs);
        lx::log::logf(lx::log::kInfo, "WorkSize %s,%s,%s - %s us, batch count: %s", candidate.x(), candidate.y(),
                      candidate.z(), means.back(), runs);
    }
    const WorkSize& best = candidates[tuning::bestCandidate(means)];
    kernel->setLocalSize(best);
    logSize("Best Worksize: %s,%s,%s", best);
    return CL_SUCCESS;
}

// Waits for the queue and, when profiling, reports and empties the collected records. Timestamps
// can be read once the commands have completed, hence the wait comes first.
cl_int CommandQueue::finish()
{
    const cl_int status = clew::clFinish(queue_);
    if (!profiling_) return status;
    lx::log::logf(lx::log::kInfo, "clFinish: %s", finishCounter_);
    std::uint64_t total = 0;
    for (KernelEvent& r : records_) {
        lx::log::logf(lx::log::kInfo, "name: %s", r.name);
        // Pairs each OpenCL query with the record field that receives it, so one loop can fetch
        // the four times.
        const struct {
            cl_profiling_info info;
            std::uint64_t* value;
        } times[] = {{CL_PROFILING_COMMAND_QUEUED, &r.queued},
                     {CL_PROFILING_COMMAND_SUBMIT, &r.submit},
                     {CL_PROFILING_COMMAND_START, &r.start},
                     {CL_PROFILING_COMMAND_END, &r.end}};
        for (const auto& t : times)
            clew::clGetEventProfilingInfo(r.event, t.info, sizeof(std::uint64_t), t.value, nullptr);
        QB_CL_RELEASE(clew::clReleaseEvent(r.event));
        lx::log::logf(lx::log::kInfo, "QUEUED: %s", r.queued);
        lx::log::logf(lx::log::kInfo, "SUBMIT: %s", r.submit);
        lx::log::logf(lx::log::kInfo, "START: %s", r.start);
        lx::log::logf(lx::log::kInfo, "END: %s", r.end);
        lx::log::logf(lx::log::kInfo, "CALCTIME: %s", r.end - r.start);
        // Adds execution time in nanoseconds, without time spent queued: start 1000 and end 4500
        // add 3500. Kernels that overlap on an out-of-order queue are counted in full, so the sum
        // can exceed the elapsed time.
        total += r.end - r.start;
    }
    lx::log::logf(lx::log::kInfo, "clFinishTime: %s", total);
    // The events were released in the loop; dropping the records keeps the destructor from
    // releasing them again.
    records_.clear();
    ++finishCounter_;
    return status;
}

// The mapped address is kept in the object, which has room for one mapping at a time. A null
// address turns into CL_MAP_FAILURE, whatever status OpenCL gave. For a GL-shared buffer it
// reports success without mapping, and mappedPtr stays as it was. After a non-blocking map, the
// memory may not be used until the command has completed.
cl_int CommandQueue::enqueueMapBuffer(Buffer* buffer, bool nonBlocking)
{
    if (buffer->glShared) return CL_SUCCESS;
    cl_int status = CL_SUCCESS;
    buffer->mappedPtr = clew::clEnqueueMapBuffer(queue_, buffer->handle, blockingFlag(!nonBlocking),
                                                 CL_MAP_READ | CL_MAP_WRITE, 0, buffer->size, 0, nullptr, nullptr,
                                                 &status);
    return buffer->mappedPtr ? status : CL_MAP_FAILURE;
}

cl_int CommandQueue::enqueueMapImage(Image2D* image, bool nonBlocking)
{
    if (image->glShared) return CL_SUCCESS;
    const Region r(image->width, image->height, 1);
    // OpenCL refuses to map an image without somewhere to write the row pitch.
    std::size_t rowPitch = 0, slicePitch = 0;
    cl_int status = CL_SUCCESS;
    image->mappedPtr = clew::clEnqueueMapImage(queue_, image->handle, blockingFlag(!nonBlocking),
                                               CL_MAP_READ | CL_MAP_WRITE, r.origin, r.region, &rowPitch, &slicePitch, 0,
                                               nullptr, nullptr, &status);
    return image->mappedPtr ? status : CL_MAP_FAILURE;
}

// Modes 1 to 3 map shared virtual memory, where allocation already is the host address, so
// mappedPtr is not set. Mode 0 maps a buffer handle and stores the address. Any other mode, such
// as 4, returns success without a command.
cl_int CommandQueue::enqueueMapBuffer(MappedBuffer* buffer, bool nonBlocking)
{
    if (buffer->mode >= 1 && buffer->mode <= 3)
        return clew::clEnqueueSVMMap(queue_, blockingFlag(!nonBlocking), CL_MAP_READ | CL_MAP_WRITE, buffer->allocation,
                                     buffer->byteSize, 0, nullptr, nullptr);
    if (buffer->mode != 0) return CL_SUCCESS;
    cl_int status = CL_SUCCESS;
    buffer->mappedPtr = clew::clEnqueueMapBuffer(queue_, buffer->handle, blockingFlag(!nonBlocking),
                                                 CL_MAP_READ | CL_MAP_WRITE, 0, buffer->byteSize, 0, nullptr, nullptr,
                                                 &status);
    return buffer->mappedPtr ? status : CL_MAP_FAILURE;
}

// Skips the same shared objects as the map calls. The address is cleared even if the enqueue
// fails, so a new map is needed before the next access.
cl_int CommandQueue::enqueueUnmap(Buffer* object)
{
    if (object->glShared) return CL_SUCCESS;
    const cl_int status = clew::clEnqueueUnmapMemObject(queue_, object->handle, object->mappedPtr, 0, nullptr, nullptr);
    object->mappedPtr = nullptr;
    return status;
}

// The mode tests must stay in step with those in enqueueMapBuffer, as memory has to be unmapped by
// the counterpart of the call that mapped it.
cl_int CommandQueue::enqueueUnmap(MappedBuffer* buffer)
{
    if (buffer->mode >= 1 && buffer->mode <= 3)
        return clew::clEnqueueSVMUnmap(queue_, buffer->allocation, 0, nullptr, nullptr);
    if (buffer->mode != 0) return CL_SUCCESS;
    const cl_int status = clew::clEnqueueUnmapMemObject(queue_, buffer->handle, buffer->mappedPtr, 0, nullptr, nullptr);
    buffer->mappedPtr = nullptr;
    return status;
}

// Pending GL work on the object must be complete before this call; OpenCL leaves that to the
// application, and nothing here waits for GL.
cl_int CommandQueue::acquireGLObject(Buffer* object)
{
    return enqueueGLObjectAndFinish(queue_, object, clew::clEnqueueAcquireGLObjects);
}

cl_int CommandQueue::releaseGLObject(Buffer* object)
{
    return enqueueGLObjectAndFinish(queue_, object, clew::clEnqueueReleaseGLObjects);
}

// Zeroes the host memory as well as the device buffer, including memory borrowed from the caller.
// A GL-shared buffer has to be acquired beforehand.
cl_int CommandQueue::clearBuffer(Buffer* buffer, bool nonBlocking)
{
    if (buffer->hostPtr) {
        std::memset(buffer->hostPtr, 0, buffer->size);
        return enqueueWriteBuffer(buffer, nonBlocking);
    }
    const std::vector<unsigned char> zeros(buffer->size, 0);
    // Blocks whatever nonBlocking says, because zeros is destroyed on return and the write must
    // not read from it afterwards.
    return enqueueWriteBuffer(buffer, zeros.data(), false);
}

// Clears the host memory too when there is any, and otherwise uploads a temporary block of zeros.
cl_int CommandQueue::clearImage(Image2D* image)
{
    if (image->hostPtr) {
        std::memset(image->hostPtr, 0, image->size);
        // true means non-blocking here, so the host memory must be left alone until the write
        // completes. The branch below has to block because its source is local.
        return enqueueWriteImage(image, true);
    }
    const std::vector<unsigned char> zeros(image->size, 0);
    return enqueueWriteImage(image, static_cast<const void*>(zeros.data()), false);
}

}  // namespace cl
}  // namespace qb
