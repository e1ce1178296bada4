#pragma once

#include <cstdint>

#include "cudaw/cudaw.h"
#include "qb/work_size.h"

namespace qb {
namespace cu {

class Buffer;
class Image2D;
class Image3D;
class Kernel;
class Memory;

// One CUDA stream of a context: copies between a memory object's host copy (or the
// caller's host memory) and the device and between buffers, clears, the host-copy path to
// OpenGL objects, mapping of GL-shared objects and launches, optionally tuning the kernel's
// local size by measurement. Unless said otherwise an operation returns the driver result of
// its last call unchecked, for the caller to check. Copies through the host copy of a
// device-only object throw qb::Exception "[Stream] Error: Cannot call this on device only
// memory object." before any driver call. Runs on the test's thread with the stream's
// context current.
class Stream {
public:
    // cuStreamCreate, checked.
    explicit Stream(std::int32_t flags);
    // cuStreamDestroy; a failure is logged.
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    CUresult synchronize();

    // Host copy to device and back; async uses the asynchronous call on this stream.
    CUresult writeBuffer(Buffer* buffer, bool async);
    CUresult readBuffer(Buffer* buffer, bool async);
    CUresult writeImage(Image2D* image, bool async);
    CUresult readImage(Image2D* image, bool async);
    CUresult write(Buffer* buffer, bool async = false) { return writeBuffer(buffer, async); }
    CUresult write(Image2D* image, bool async = false) { return writeImage(image, async); }
    CUresult read(Buffer* buffer, bool async = false) { return readBuffer(buffer, async); }
    CUresult read(Image2D* image, bool async = false) { return readImage(image, async); }

    // The caller's host memory of the buffer's size to its device memory and back (any
    // buffer, device-only ones too): cuMemcpyHtoD / cuMemcpyDtoH, async the asynchronous
    // call on this stream.
    CUresult writeBuffer(Buffer* buffer, const void* host, bool async);
    CUresult readBuffer(Buffer* buffer, void* host, bool async);
    // The source's size from its device memory into the destination's, cuMemcpyDtoD.
    CUresult copyBuffer(Buffer* source, Buffer* destination);
    // The caller's host memory to a 3-D image's whole array and back: rows of bytes per pixel
    // x width, tight rows and slices, whose pitch and slice height the copy names (CUDA needs
    // them past one row and one slice). cuMemcpy3D, async cuMemcpy3DAsync on this stream.
    CUresult writeImage(Image3D* image, const void* host, bool async);
    CUresult readImage(Image3D* image, void* host, bool async);

    // Zeroes the host copy (when there is one) and size / 4 words on the device (checked).
    CUresult clearBuffer(Buffer* buffer, bool async);
    // Zeroes the host copy and writes it.
    CUresult clearImage(Image2D* image, bool async);

    // Keeps a GL object and its mirror in step: nothing for a shared object; a GL-mirrored
    // one goes through its host copy; any other object is only copied. Checked.
    CUresult uploadImage(Image2D* image, bool async);
    CUresult downloadImage(Image2D* image, bool async);
    CUresult uploadBuffer(Buffer* buffer, bool async);
    CUresult downloadBuffer(Buffer* buffer, bool async);

    // Shared objects only (others return 0 at once); mapping a mapped object and unmapping
    // an unmapped one do nothing.
    CUresult mapImage(Image2D* image);
    CUresult mapImage(Image3D* image);
    CUresult mapBuffer(Buffer* buffer);
    CUresult unmap(Memory* object);

    // grid = global / local (a padding warning when a component does not divide evenly),
    // block = local, no dynamic shared memory, the kernel's argument array.
    CUresult launch(Kernel* kernel, const WorkSize& global, const WorkSize& local);
    // Without tune: launch with the kernel's local size. With tune: every candidate (the
    // kernel's work sizes, else the 1-D or 2-D defaults for 512) runs at least 3 and at
    // most 10 timed times (fewer once 10 ms are reached) after one untimed run, with the
    // tracked buffers restored before each; the earliest fastest becomes the kernel's
    // local size. A failing launch ends the tuning with its result and leaves the local
    // size alone. Without candidates nothing is launched, the local size becomes the
    // default work size and CUDA_ERROR_INVALID_VALUE is returned.
    CUresult enqueue(Kernel* kernel, const WorkSize& global, bool tune);

    CUstream handle() const { return stream_; }
    const std::int32_t flags;

private:
    // An image's one graphics resource (interop images only), once.
    CUresult mapResource(Memory* image);
    CUresult tune(Kernel* kernel, const WorkSize& global);

    CUstream stream_ = nullptr;
};

}  // namespace cu
}  // namespace qb
