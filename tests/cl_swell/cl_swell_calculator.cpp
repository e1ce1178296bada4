/*
 * Animates an ocean surface with OpenCL kernels: a wave spectrum for the given time is written
 * into three complex n x n fields, transformed by a 2D FFT, and turned into a displacement image
 * and then a normal image. init compiles the kernels, picks the FFT path and transpose variant
 * that the device's work-group limits allow, and creates the buffers; it needs the textures and
 * the spectrum tables in place beforehand. compute then queues the whole chain on one in-order
 * queue, which is what keeps dependent kernels in sequence without events. With interop on, the
 * images must be acquired before compute and released after it.
 */
#include "cl_swell_calculator.h"

#include <algorithm>

#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/device_objects.h"
#include "qb/exception.h"
#include "qb/resources.h"

namespace {

using qb::cl::Buffer;
using qb::cl::KernelArgs;
using qb::WorkSize;

constexpr int kRadix = 8;
// Each work-item transforms 8 points, so a group of 64 covers 512 points: with n = 512, exactly
// one row.
constexpr int kLocalRowThreads = 64;
// The column kernel's work-group: columns side by side, 64 threads each.
constexpr int kLocalColumns = 8;

// The radix-8 passes of an n-point row: n must be a power of 8.
int radix8Passes(int n)
{
    // Multiplies span by 8 until it reaches n: 512 goes 8, 64, 512 and returns 3, while 100
    // overshoots to 512 and throws. The radix-8 path runs this many passes per direction.
    int passes = 0;
    int span = 1;
    while (span < n) {
        span *= kRadix;
        ++passes;
    }
    if (span != n) throw qb::Exception("[CL_FFTCalculator] the size is not a power of 8", __FILE__, __LINE__);
    return passes;
}

}  // namespace

CL_FFTCalculator::CL_FFTCalculator(qb::CmwcRandom& random) : QB_FFTCalculator(random) {}

CL_FFTCalculator::~CL_FFTCalculator() = default;  // the buffers and images release themselves

// The order matters: the size is checked before anything is compiled, both choosers query compiled
// kernels and isCPU_, and createMemory needs the queue and interop_.
void CL_FFTCalculator::init(qb::cl::Context& context, bool interop)
{
    interop_ = interop;
    context_ = &context;
    queue_ = context_->createCommandQueue(qb::cl::CommandQueue::kInOrder, 0, 0);
    if (!queue_) throw qb::Exception("[CL_FFTCalculator] no command queue on device 0", __FILE__, __LINE__);
    isCPU_ = qb::cl::isCPUDevice(context_->device(0));
    passes_ = radix8Passes(n_);
    buildPrograms();
    fftPath_ = chooseFFTPath();
    setTransposeVariant(chooseTranspose());
    createMemory();
}

void CL_FFTCalculator::buildPrograms()
{
    // Puts the common ocean source in front of each program's own file, so the three programs
    // share its definitions.
    const auto build = [this](const char* name, const char* file) {
        return context_->createProgram(name, qb::cl::withKernelDialect({kOceanCommon, file}), qb::cl::BuildOptions());
    };
    oceanProgram_ = build("ocean", "src_cl/ocean/ocean.cl");
    fftProgram_ = build("fftradix", "src_cl/ocean/fftradix.cl");
    transposeProgram_ = build("transpose", "src_cl/ocean/transpose.cl");

    generateSpectrum_ = oceanProgram_->kernel("generateSpectrum");
    updateHeightMap_ = oceanProgram_->kernel("updateHeightMap");
    updateNormalMap_ = oceanProgram_->kernel("updateNormalMap");
    fftRadix8_ = fftProgram_->kernel("fftRadix8");
    fftScale_ = fftProgram_->kernel("fftScale");
    fftSwapReIm_ = fftProgram_->kernel("fftSwapReIm");
    fftRadix8LDS512_ = fftProgram_->kernel("fftRadix8LDS512");
    fftRadix8LDS512Fields_ = fftProgram_->kernel("fftRadix8LDS512Fields");
    fftColumns8LDS512Fields_ = fftProgram_->kernel("fftColumns8LDS512Fields");
    transpose_ = transposeProgram_->kernel("transpose");
    transposeScale_ = transposeProgram_->kernel("transposeScale");
    transpose16x16Local_ = transposeProgram_->kernel("transpose16x16Local");
    transposeScale16x16Local_ = transposeProgram_->kernel("transposeScale16x16Local");
    transpose8x8Local_ = transposeProgram_->kernel("transpose8x8Local");
    transposeScale8x8Local_ = transposeProgram_->kernel("transposeScale8x8Local");
}

// The column kernel on CPU devices, where it was measured (half the passes over memory of
// the transposing path, a sixth of its launches); a GPU keeps the tiled transposes.
CL_FFTCalculator::FFTPath CL_FFTCalculator::chooseFFTPath() const
{
    // Below 64 work-items a group cannot hold a local row transform, so rows are done in separate
    // global passes. The column kernel needs 8 x 64 = 512 work-items per group; a CPU device that
    // offers less falls through to rows with transposes.
    if (fftRadix8LDS512_->maxWorkGroupSize() < kLocalRowThreads) return FFTPath::kRadix8Passes;
    if (isCPU_ && fftRadix8LDS512Fields_->maxWorkGroupSize() >= kLocalRowThreads &&
        fftColumns8LDS512Fields_->maxWorkGroupSize() >= kLocalColumns * kLocalRowThreads)
        return FFTPath::kLocalRowsAndColumns;
    return FFTPath::kLocalRows;
}

CL_FFTCalculator::Transpose CL_FFTCalculator::chooseTranspose() const
{
    // A variant qualifies when both its plain and its scaling kernel accept the group, because
    // fft2D launches one of each with the same local size.
    const auto allow = [](const qb::cl::Kernel* a, const qb::cl::Kernel* b, std::uint64_t items) {
        return a->maxWorkGroupSize() >= items && b->maxWorkGroupSize() >= items;
    };
    if (isCPU_) return Transpose::kPlain;
    // Larger tiles are tried first: 256 is a 16 x 16 group, 64 an 8 x 8 one.
    if (allow(transpose16x16Local_, transposeScale16x16Local_, 256)) return Transpose::kTiled16;
    if (allow(transpose8x8Local_, transposeScale8x8Local_, 64)) return Transpose::kTiled8;
    return Transpose::kPlain;
}

void CL_FFTCalculator::setTransposeVariant(Transpose variant)
{
    // Both kernels and the local size change together. transposeInto uses transposeLocalSize_ for
    // whichever kernel it is given, so a tiled kernel paired with another variant's size would run
    // with the wrong group shape.
    transposeVariant_ = variant;
    switch (variant) {
    case Transpose::kTiled16:
        selectedTranspose_ = transpose16x16Local_;
        selectedTransposeScale_ = transposeScale16x16Local_;
        transposeLocalSize_ = WorkSize(16, 16, 1);
        break;
    case Transpose::kTiled8:
        selectedTranspose_ = transpose8x8Local_;
        selectedTransposeScale_ = transposeScale8x8Local_;
        transposeLocalSize_ = WorkSize(8, 8, 1);
        break;
    case Transpose::kPlain:
        selectedTranspose_ = transpose_;
        selectedTransposeScale_ = transposeScale_;
        transposeLocalSize_ = WorkSize();
        break;
    }
}

void CL_FFTCalculator::createMemory()
{
    if (!displacementTexture_ || !normalTexture_)
        throw qb::Exception("[CL_FFTCalculator] textures not set", __FILE__, __LINE__);
    // The spectrum tables have n + 1 points per side, the fields n. For n = 512 that is 263169
    // points, so 2105352 bytes for h0 at 8 bytes each, against 2097152 bytes per field. The casts
    // make the products 64-bit before multiplying.
    const std::uint64_t points = static_cast<std::uint64_t>(n_ + 1) * static_cast<std::uint64_t>(n_ + 1);
    const std::uint64_t fieldBytes = static_cast<std::uint64_t>(n_) * static_cast<std::uint64_t>(n_) * 8;
    const auto upload = [this](std::uint64_t bytes, void* data) {
        return std::make_unique<Buffer>(context_, CL_MEM_READ_ONLY, bytes, data, 0, queue_, false);
    };
    const auto deviceOnly = [this](std::uint64_t bytes) {
        return std::make_unique<Buffer>(context_, CL_MEM_READ_WRITE, bytes, nullptr, 0, nullptr, false, true);
    };
    h0Buffer_ = upload(points * 8, h0_.data());
    omegaBuffer_ = upload(points * 4, omega_.data());
    for (std::unique_ptr<Buffer>& field : fields_) field = deviceOnly(fieldBytes);
    // The transposing and multi-pass paths use just scratch_[0]; the row-and-column path needs one
    // scratch buffer per field because it handles the three together.
    for (std::unique_ptr<Buffer>& scratch : scratch_) scratch = deviceOnly(fieldBytes);
    // Created over the textures in either mode: without sharing, syncImages copies the
    // results into them, so the picture follows the simulation.
    displacementImage_ = qb::cl::makeImage2D(context_, displacementTexture_, interop_, CL_MEM_READ_WRITE);
    normalImage_ = qb::cl::makeImage2D(context_, normalTexture_, interop_, CL_MEM_READ_WRITE);
    QB_CL_CHECK(queue_->finish());
}

void CL_FFTCalculator::acquireGLObjects()
{
    // Without interop there is nothing shared to acquire. With it, OpenCL requires the acquire
    // before kernels touch the images, and the finish completes it before returning.
    if (!interop_) return;
    QB_CL_CHECK(queue_->acquireGLObject(displacementImage_.get()));
    QB_CL_CHECK(queue_->acquireGLObject(normalImage_.get()));
    QB_CL_CHECK(queue_->finish());
}

void CL_FFTCalculator::releaseGLObjects()
{
    if (!interop_) return;
    QB_CL_CHECK(queue_->releaseGLObject(displacementImage_.get()));
    QB_CL_CHECK(queue_->releaseGLObject(normalImage_.get()));
    // Waits until the device has let go of both images, so that OpenGL can use the textures once
    // this returns.
    QB_CL_CHECK(queue_->finish());
}

void CL_FFTCalculator::syncImages()
{
    QB_CL_CHECK(queue_->synchronize(displacementImage_.get(), false));
    QB_CL_CHECK(queue_->synchronize(normalImage_.get(), false));
    QB_CL_CHECK(queue_->finish());
}

void CL_FFTCalculator::compute(float time)
{
    const auto n = static_cast<std::uint64_t>(n_);
    const WorkSize field(n, n);
    const WorkSize tile(16, 16);
    // Time does not advance between steps, so a larger batchCount_ repeats the same work. The
    // spectrum has to be generated again each time because the FFT overwrites the fields in place.
    for (int step = 0; step < batchCount_; ++step) {
        QB_CL_CHECK(KernelArgs(generateSpectrum_)
                        .arg(h0Buffer_.get())
                        .arg(omegaBuffer_.get())
                        .arg(fields_[0].get())
                        .arg(fields_[1].get())
                        .arg(fields_[2].get())
                        .arg(static_cast<std::int32_t>(n_ + 1))
                        .arg(time)
                        .status());
        // The 16 x 16 groups must divide the n x n range, as they do for n = 64 or 512.
        launch(generateSpectrum_, field, tile);
        fft2DFields();
        QB_CL_CHECK(KernelArgs(updateHeightMap_)
                        .arg(fields_[0].get())
                        .arg(fields_[1].get())
                        .arg(fields_[2].get())
                        .arg(displacementImage_.get())
                        .status());
        launch(updateHeightMap_, field, tile);
        // Reads the displacement image that updateHeightMap has just written, so these two
        // launches cannot change places.
        QB_CL_CHECK(KernelArgs(updateNormalMap_).arg(displacementImage_.get()).arg(normalImage_.get()).status());
        launch(updateNormalMap_, field, tile);
    }
    QB_CL_CHECK(queue_->finish());
}

void CL_FFTCalculator::launch(qb::cl::Kernel* kernel, const WorkSize& global, const WorkSize& local)
{
    // OpenCL captures the arguments at enqueue time, so a kernel can be given other buffers for
    // its next launch while this one is still waiting.
    QB_CL_CHECK(queue_->enqueueNDRange(kernel, global, local));
}

// Both pointers are references: after each pass they swap, so current names the newest data on
// return. With 3 passes the caller's two pointers come back exchanged.
void CL_FFTCalculator::rowPasses(Buffer*& current, Buffer*& other)
{
    const auto n = static_cast<std::uint64_t>(n_);
    for (std::int32_t pass = 0; pass < passes_; ++pass) {
        QB_CL_CHECK(KernelArgs(fftRadix8_).arg(current).arg(other).arg(pass).status());
        launch(fftRadix8_, WorkSize(n * n / kRadix), WorkSize(128));
        std::swap(current, other);
    }
}

void CL_FFTCalculator::transposeInto(qb::cl::Kernel* kernel, Buffer* in, Buffer* out)
{
    const auto n = static_cast<std::uint64_t>(n_);
    QB_CL_CHECK(KernelArgs(kernel).arg(in).arg(out).status());
    launch(kernel, WorkSize(n, n, 1), transposeLocalSize_);
}

void CL_FFTCalculator::fft2D(Buffer* buffer)
{
    switch (fftPath_) {
    case FFTPath::kRadix8Passes: fft2DPasses(buffer); break;
    case FFTPath::kLocalRows:
        // Rows go into scratch and the transpose brings them back, so the second round works on
        // the columns. The second transpose restores the orientation, and being the scaling kernel
        // it applies the factor just once.
        localRows(buffer, scratch_[0].get());
        transposeInto(selectedTranspose_, scratch_[0].get(), buffer);
        localRows(buffer, scratch_[0].get());
        transposeInto(selectedTransposeScale_, scratch_[0].get(), buffer);
        break;
    case FFTPath::kLocalRowsAndColumns: {
        Buffer* scratch = scratch_[0].get();
        rowsAndColumns(&buffer, &scratch, 1);
        break;
    }
    }
}

void CL_FFTCalculator::fft2DFields()
{
    if (fftPath_ != FFTPath::kLocalRowsAndColumns) {
        // The fields take turns with the same scratch_[0], which works because the in-order queue
        // finishes one field's launches before the next one's. This costs 4 launches per field on
        // the kLocalRows path, 12 in all, against 2 below.
        for (const std::unique_ptr<Buffer>& field : fields_) fft2D(field.get());
        return;
    }
    Buffer* const fields[3] = {fields_[0].get(), fields_[1].get(), fields_[2].get()};
    Buffer* const scratch[3] = {scratch_[0].get(), scratch_[1].get(), scratch_[2].get()};
    rowsAndColumns(fields, scratch, 3);
}

void CL_FFTCalculator::rowsAndColumns(Buffer* const* fields, Buffer* const* scratch, int count)
{
    const auto n = static_cast<std::uint64_t>(n_);
    const auto fieldCount = static_cast<std::uint64_t>(count);
    // the kernels take three fields in and three out; with fewer, the last one repeats
    const auto pass = [count](qb::cl::Kernel* kernel, Buffer* const* in, Buffer* const* out) {
        KernelArgs args(kernel);
        // With count = 1 the index is 0 for all three arguments. The launch's third dimension
        // equals count, so the repeated arguments just fill the signature. count must be 1 to 3; 0
        // would index before the array.
        for (int f = 0; f < 3; ++f) args.arg(in[std::min(f, count - 1)]);
        for (int f = 0; f < 3; ++f) args.arg(out[std::min(f, count - 1)]);
        QB_CL_CHECK(args.status());
    };
    pass(fftRadix8LDS512Fields_, fields, scratch);
    // For n = 512 this is 8 x 4096 work-items per field in 8 x 8 groups: 512 groups, one per row.
    launch(fftRadix8LDS512Fields_, WorkSize(kRadix, kRadix * n, fieldCount), WorkSize(kRadix, kRadix, 1));
    // Transforms the columns straight from scratch back into fields, with no transpose. For n =
    // 512 there are 64 groups per field, each taking 8 neighbouring columns.
    pass(fftColumns8LDS512Fields_, scratch, fields);
    launch(fftColumns8LDS512Fields_, WorkSize(n, kLocalRowThreads, fieldCount),
           WorkSize(kLocalColumns, kLocalRowThreads, 1));
}

void CL_FFTCalculator::localRows(Buffer* in, Buffer* out)
{
    const auto n = static_cast<std::uint64_t>(n_);
    QB_CL_CHECK(KernelArgs(fftRadix8LDS512_).arg(in).arg(out).status());
    // For n = 512, 32768 work-items in groups of 64 give 512 groups, one per row.
    launch(fftRadix8LDS512_, WorkSize(n * n / kRadix), WorkSize(kLocalRowThreads));
}

void CL_FFTCalculator::fft2DPasses(Buffer* buffer)
{
    const auto n = static_cast<std::uint64_t>(n_);
    const auto swapReIm = [&](Buffer* data) {
        QB_CL_CHECK(KernelArgs(fftSwapReIm_).arg(data).status());
        launch(fftSwapReIm_, WorkSize(n * n, 1, 1), WorkSize(128, 1, 1));
    };
    // Swapping real and imaginary parts before and after a transform reverses its direction, so
    // the pass kernel needs no second version.
    swapReIm(buffer);
    // For n = 512 the buffers change roles 3 + 1 + 3 + 1 = 8 times. An extra pass in just one of
    // the two rounds would leave the result in scratch_[0], where the caller does not look.
    Buffer* current = buffer;
    Buffer* other = scratch_[0].get();
    rowPasses(current, other);
    transposeInto(selectedTranspose_, current, other);
    std::swap(current, other);
    rowPasses(current, other);
    transposeInto(selectedTranspose_, current, other);
    std::swap(current, other);
    // 2 x passes + 2 writes, an even count: the result is back in the caller's buffer.
    swapReIm(current);
    QB_CL_CHECK(KernelArgs(fftScale_).arg(current).status());
    launch(fftScale_, WorkSize(n, n, 1), WorkSize(16, 16, 1));
}
