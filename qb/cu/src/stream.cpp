/*
 * Moves data between host, device and GL objects and launches kernels, all on one CUDA stream. The
 * read and write calls do a single copy; upload and download add the GL side by passing through
 * the host copy, and do nothing for interop objects, which are mapped and unmapped instead.
 * Launches go through enqueue, which either uses the kernel's stored local size or hands over to
 * tune to measure candidates and store the best. With async the call may return before the copy is
 * done, so host memory must stay valid until synchronize.
 */
#include "qb/cu/stream.h"

#include <cstring>
#include <vector>

#include "lx/log.h"
#include "qb/cu/base.h"
#include "qb/cu/image.h"
#include "qb/cu/kernel.h"
#include "qb/cu/memory.h"
#include "qb/exception.h"
#include "qb/gl/host_copy.h"
#include "qb/timer.h"
#include "qb/tuning.h"

namespace qb {
namespace cu {

namespace {

// Called before each use of an object's own host copy, so that a device-only object gives an
// exception rather than a copy from null.
void requireHostCopy(const Memory* object)
{
    if (object->deviceOnly())
        throw qb::Exception("[Stream] Error: Cannot call this on device only memory object.", __FILE__, __LINE__);
}

// The host copy and the image's array, in the direction given.
CUDA_MEMCPY2D imageCopy(Image2D* image, bool toDevice)
{
    CUDA_MEMCPY2D copy{};
    if (toDevice) {
        copy.srcMemoryType = CU_MEMORYTYPE_HOST;
        copy.srcHost = image->hostData;
        copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.dstArray = image->array;
    } else {
        copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.srcArray = image->array;
        copy.dstMemoryType = CU_MEMORYTYPE_HOST;
        copy.dstHost = image->hostData;
    }
    // Widths are in bytes, heights in rows: format 1 at 640 pixels gives 16 * 640 = 10240.
    copy.WidthInBytes = bytesPerPixel(image->format) * image->width;
    copy.Height = image->height;
    return copy;
}

// The caller's host memory of tight rows and slices and the image's array, in the direction
// given; the host side names its pitch and slice height.
CUDA_MEMCPY3D volumeCopy(Image3D* image, const void* host, bool toDevice)
{
    CUDA_MEMCPY3D copy{};
    copy.WidthInBytes = bytesPerPixel(image->format) * image->width;
    copy.Height = image->height;
    copy.Depth = image->depth;
    if (toDevice) {
        copy.srcMemoryType = CU_MEMORYTYPE_HOST;
        copy.srcHost = host;
        // Rows and slices follow each other without gaps: format 3 at 64 x 32 has a pitch of 256
        // bytes, so a slice starts every 256 * 32 = 8192 bytes.
        copy.srcPitch = copy.WidthInBytes;
        copy.srcHeight = copy.Height;
        copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.dstArray = image->array;
    } else {
        copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.srcArray = image->array;
        copy.dstMemoryType = CU_MEMORYTYPE_HOST;
        // The cast is sound for reads because readImage takes the pointer as non-const; the shared
        // parameter is const for the sake of writes.
        copy.dstHost = const_cast<void*>(host);
        copy.dstPitch = copy.WidthInBytes;
        copy.dstHeight = copy.Height;
    }
    return copy;
}

// A GL object mirrored through the host copy (not shared with the device).
bool mirrorsGL(const Memory* object) { return !object->interop && object->glObject != 0; }

void copyGLBuffer(Buffer* buffer, bool toHost)
{
    if (!qb::gl::copyBuffer(buffer->glObject, buffer->size, buffer->hostData, toHost))
        throw qb::Exception("GL_MAP_FAILURE", __FILE__, __LINE__);
}

void copyGLTexture(Image2D* image, bool toHost)
{
    qb::gl::copyTexture(image->glObject, static_cast<ImageFormat>(image->format), image->width, image->height,
                        image->hostData, toHost);
}

// The group-size limit of the default candidates.
constexpr std::uint64_t kDefaultCandidateLimit = 512;

void logLine(const char* line) { lx::log::Logger::log(lx::log::kInfo, line); }

}  // namespace

Stream::Stream(std::int32_t streamFlags) : flags(streamFlags)
{
    QB_CU_CHECK(cudaw::cuStreamCreate(&stream_, static_cast<unsigned int>(flags)));
}

Stream::~Stream()
{
    if (stream_) QB_CU_RELEASE(cudaw::cuStreamDestroy(stream_));
}

CUresult Stream::synchronize() { return cudaw::cuStreamSynchronize(stream_); }

CUresult Stream::writeBuffer(Buffer* buffer, bool async)
{
    requireHostCopy(buffer);
    return writeBuffer(buffer, buffer->hostData, async);
}

CUresult Stream::readBuffer(Buffer* buffer, bool async)
{
    requireHostCopy(buffer);
    return readBuffer(buffer, buffer->hostData, async);
}

CUresult Stream::writeBuffer(Buffer* buffer, const void* host, bool async)
{
    // Only the async form is queued on this stream; the other takes no stream and works on the
    // calling thread.
    return async ? cudaw::cuMemcpyHtoDAsync(buffer->devicePointer, host, buffer->size, stream_)
                 : cudaw::cuMemcpyHtoD(buffer->devicePointer, host, buffer->size);
}

CUresult Stream::readBuffer(Buffer* buffer, void* host, bool async)
{
    return async ? cudaw::cuMemcpyDtoHAsync(host, buffer->devicePointer, buffer->size, stream_)
                 : cudaw::cuMemcpyDtoH(host, buffer->devicePointer, buffer->size);
}

CUresult Stream::copyBuffer(Buffer* source, Buffer* destination)
{
    // The source's size decides, so the destination must be at least as large.
    return cudaw::cuMemcpyDtoD(destination->devicePointer, source->devicePointer, source->size);
}

CUresult Stream::writeImage(Image3D* image, const void* host, bool async)
{
    const CUDA_MEMCPY3D copy = volumeCopy(image, host, true);
    return async ? cudaw::cuMemcpy3DAsync(&copy, stream_) : cudaw::cuMemcpy3D(&copy);
}

CUresult Stream::readImage(Image3D* image, void* host, bool async)
{
    const CUDA_MEMCPY3D copy = volumeCopy(image, host, false);
    return async ? cudaw::cuMemcpy3DAsync(&copy, stream_) : cudaw::cuMemcpy3D(&copy);
}

CUresult Stream::writeImage(Image2D* image, bool async)
{
    requireHostCopy(image);
    const CUDA_MEMCPY2D copy = imageCopy(image, true);
    return async ? cudaw::cuMemcpy2DAsync(&copy, stream_) : cudaw::cuMemcpy2D(&copy);
}

CUresult Stream::readImage(Image2D* image, bool async)
{
    requireHostCopy(image);
    const CUDA_MEMCPY2D copy = imageCopy(image, false);
    return async ? cudaw::cuMemcpy2DAsync(&copy, stream_) : cudaw::cuMemcpy2D(&copy);
}

CUresult Stream::clearBuffer(Buffer* buffer, bool async)
{
    // The host copy is cleared too, where there is one, so both sides agree; device-only buffers
    // are allowed here.
    if (buffer->hostData) std::memset(buffer->hostData, 0, buffer->size);
    // The driver counts 32-bit words, not bytes: 1024 bytes are 256 words.
    const std::size_t words = buffer->size / 4;
    QB_CU_CHECK(async ? cudaw::cuMemsetD32Async(buffer->devicePointer, 0, words, stream_)
                      : cudaw::cuMemsetD32(buffer->devicePointer, 0, words));
    return CUDA_SUCCESS;
}

CUresult Stream::clearImage(Image2D* image, bool async)
{
    requireHostCopy(image);
    // An image is cleared by zeroing its host copy and uploading that, so it needs one, unlike
    // clearBuffer.
    std::memset(image->hostData, 0, image->size);
    return writeImage(image, async);
}

CUresult Stream::uploadImage(Image2D* image, bool async)
{
    if (image->interop) return CUDA_SUCCESS;
    requireHostCopy(image);
    // The GL texture is read into the host copy first, as the upload takes its data from there.
    // Whatever the host copy held is overwritten.
    if (mirrorsGL(image)) copyGLTexture(image, true);
    QB_CU_CHECK(writeImage(image, async));
    return CUDA_SUCCESS;
}

CUresult Stream::downloadImage(Image2D* image, bool async)
{
    if (image->interop) return CUDA_SUCCESS;
    requireHostCopy(image);
    // the texture is updated from the host copy, so the read must have landed
    QB_CU_CHECK(readImage(image, async && !mirrorsGL(image)));
    if (mirrorsGL(image)) copyGLTexture(image, false);
    return CUDA_SUCCESS;
}

CUresult Stream::uploadBuffer(Buffer* buffer, bool async)
{
    if (buffer->interop) return CUDA_SUCCESS;
    requireHostCopy(buffer);
    // The same path as for images: GL buffer to host copy, then host copy to device.
    if (mirrorsGL(buffer)) copyGLBuffer(buffer, true);
    QB_CU_CHECK(writeBuffer(buffer, async));
    return CUDA_SUCCESS;
}

CUresult Stream::downloadBuffer(Buffer* buffer, bool async)
{
    if (buffer->interop) return CUDA_SUCCESS;
    requireHostCopy(buffer);
    // The read is forced to block when a GL buffer follows, because the next step copies from the
    // host memory it fills.
    QB_CU_CHECK(readBuffer(buffer, async && !mirrorsGL(buffer)));
    if (mirrorsGL(buffer)) copyGLBuffer(buffer, false);
    return CUDA_SUCCESS;
}

CUresult Stream::mapImage(Image2D* image) { return mapResource(image); }

CUresult Stream::mapImage(Image3D* image) { return mapResource(image); }

CUresult Stream::mapResource(Memory* image)
{
    // The flag keeps a resource from being mapped twice in a row, so nested calls need no care,
    // but the first unmap ends the mapping for all of them.
    if (!image->interop || image->mapped) return CUDA_SUCCESS;
    const CUresult result = cudaw::cuGraphicsMapResources(1, &image->graphicsResource, stream_);
    image->mapped = true;
    return result;
}

CUresult Stream::mapBuffer(Buffer* buffer)
{
    if (!buffer->interop || buffer->mapped) return CUDA_SUCCESS;
    cudaw::cuGraphicsMapResources(1, &buffer->graphicsResource, stream_);
    std::size_t mappedSize = 0;
    const CUresult result =
        cudaw::cuGraphicsResourceGetMappedPointer(&buffer->devicePointer, &mappedSize, buffer->graphicsResource);
    buffer->mapped = true;
    return result;
}

CUresult Stream::unmap(Memory* object)
{
    // Does nothing for objects that are not shared or not mapped, so it may follow any map call.
    // GL must not use the object before this.
    if (!object->interop || !object->mapped) return CUDA_SUCCESS;
    const CUresult result = cudaw::cuGraphicsUnmapResources(1, &object->graphicsResource, stream_);
    object->mapped = false;
    return result;
}

CUresult Stream::launch(Kernel* kernel, const WorkSize& global, const WorkSize& local)
{
    // The driver wants the number of groups per dimension, not of work items, so the result of
    // checkPadding is passed as the grid and local as the group size.
    const WorkSize grid = WorkSize::checkPadding(global, local);
    return cudaw::cuLaunchKernel(kernel->function(), static_cast<unsigned int>(grid.x()),
                                 static_cast<unsigned int>(grid.y()), static_cast<unsigned int>(grid.z()),
                                 static_cast<unsigned int>(local.x()), static_cast<unsigned int>(local.y()),
                                 static_cast<unsigned int>(local.z()), 0, stream_, kernel->arguments(), nullptr);
}

CUresult Stream::enqueue(Kernel* kernel, const WorkSize& global, bool tuneLaunch)
{
    if (!tuneLaunch) return launch(kernel, global, kernel->localSize());
    // Tuning runs the kernel itself, many times over, and stores the size it picks; no further
    // launch follows here.
    return tune(kernel, global);
}

CUresult Stream::tune(Kernel* kernel, const WorkSize& global)
{
    logLine("------------------------------");
    lx::log::logf(lx::log::kInfo, "Tuning %s kernel", kernel->name());
    logLine("------------------------------");

    std::vector<WorkSize> candidates = kernel->workSizes();
    // The kernel's own list comes first; the defaults cover only one and two dimensions.
    if (candidates.empty() && global.dims() == 1) candidates = workSizeCandidates1D(kDefaultCandidateLimit);
    if (candidates.empty() && global.dims() == 2) candidates = workSizeCandidates2D(kDefaultCandidateLimit);

    const std::vector<Buffer*>& tracked = kernel->trackedBuffers();
    std::vector<std::vector<std::uint8_t>> saved;
    // Runs change the tracked buffers, so their device contents are kept to give each timed run
    // the same input. Buffers that were not tracked are not restored.
    for (Buffer* buffer : tracked) {
        saved.emplace_back(buffer->size);
        cudaw::cuMemcpyDtoH(saved.back().data(), buffer->devicePointer, buffer->size);
    }
    std::vector<std::uint32_t> times(candidates.size(), 0);
    cudaw::cuStreamSynchronize(stream_);

    Timer timer;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const WorkSize& candidate = candidates[i];
        // An untimed first run keeps one-time start-up costs out of the measurement and shows
        // whether the candidate can launch at all.
        CUresult result = launch(kernel, global, candidate);
        cudaw::cuStreamSynchronize(stream_);
        // Leaving here keeps the kernel's earlier local size, which is replaced only after all
        // candidates have run.
        if (result != CUDA_SUCCESS) return result;
        timer.reset();
        std::uint32_t runs = 0;
        auto elapsed = [&timer] { return static_cast<std::uint32_t>(timer.elapsedUs()); };
        // The first run must be granted, since the total is divided by the run count below.
        while (tuning::anotherRun(elapsed(), runs)) {
            for (std::size_t b = 0; b < tracked.size(); ++b)
                cudaw::cuMemcpyHtoD(tracked[b]->devicePointer, saved[b].data(), tracked[b]->size);
            // Started after the buffers are restored, so the copies are not measured.
            timer.start();
            result = launch(kernel, global, candidate);
            // A launch returns before the kernel has finished, so the wait has to lie inside the
            // timed span.
            cudaw::cuStreamSynchronize(stream_);
            timer.stop();
            ++runs;
            if (result != CUDA_SUCCESS) return result;
        }
        // The mean in whole microseconds: 3000 us over 4 runs gives 750. The slot matches the
        // candidate's index, which bestCandidate relies on.
        times[i] = elapsed() / runs;
        lx::log::logf(lx::log::kInfo, "WorkSize %s,%s,%s - %s us, batch count: %s", candidate.x(), candidate.y(),
                      candidate.z(), times[i], runs);
    }

    // With no candidates, as for a three-dimensional size without a list of its own, a default
    // WorkSize is stored and the call returns CUDA_ERROR_INVALID_VALUE.
    const WorkSize best = candidates.empty() ? WorkSize() : candidates[tuning::bestCandidate(times)];
    kernel->localSize() = best;
    lx::log::logf(lx::log::kInfo, "Best Worksize: %s,%s,%s", best.x(), best.y(), best.z());
    return candidates.empty() ? CUDA_ERROR_INVALID_VALUE : CUDA_SUCCESS;
}

}  // namespace cu
}  // namespace qb
