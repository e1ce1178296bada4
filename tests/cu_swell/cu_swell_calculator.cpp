/*
 * Computes an ocean surface on the GPU, from a frequency spectrum to a displacement image and a
 * normal image. Set-up loads the kernels, creates the memory and then binds the arguments that
 * stay fixed, in that order because binding needs both kernels and buffers. Each step fills three
 * complex fields, transforms each in place through one shared scratch buffer, and writes the two
 * images from the results. All work goes through a single stream, so launches run in the order
 * they are issued and each kernel can read what the previous one wrote.
 */
#include "cu_swell_calculator.h"

#include <string>
#include <vector>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"

namespace {

using qb::cu::Buffer;
using qb::cu::Image2D;
using qb::WorkSize;

// 64 threads of a block with 8 points each hold one row: 8 x 64 = 512.
constexpr int kRadix = 8;
constexpr int kLocalRowThreads = 64;
constexpr int kTile = 16;

// Every kernel each module must provide, the unused ones of the other FFT path included.
struct ModuleKernels {
    const char* name;
    const char* file;
    std::vector<const char*> kernels;
};

const std::vector<ModuleKernels>& moduleKernels()
{
    static const std::vector<ModuleKernels> modules = {
        {"ocean", CU_FFTCalculator::kOceanModule, {"generateSpectrum", "updateHeightMap", "updateNormalMap"}},
        {"fftradix",
         CU_FFTCalculator::kFFTModule,
         {"fftRadix8", "fftScale", "fftSwapReIm", "fftRadix8LDS512", "fftRadix8LDS512Fields",
          "fftColumns8LDS512Fields"}},
        {"transpose",
         CU_FFTCalculator::kTransposeModule,
         {"transpose", "transposeScale", "transpose16x16Local", "transposeScale16x16Local", "transpose8x8Local",
          "transposeScale8x8Local"}},
    };
    return modules;
}

const std::string kFailure = "[CU_FFTCalculator] ";

}  // namespace

CU_FFTCalculator::CU_FFTCalculator(qb::CmwcRandom& random) : QB_FFTCalculator(random) {}

CU_FFTCalculator::~CU_FFTCalculator() = default;

void CU_FFTCalculator::init(qb::cu::Context& context, bool interop)
{
    interop_ = interop;
    isCPU_ = false;
    context_ = &context;
    stream_ = context_->createStream(0);
    memory_ = qb::cu::Environment::instance()->memoryObjects();
    // Checked before loadKernels, so an unsuitable size throws with no module loaded.
    if (n_ != kRadix * kLocalRowThreads) QB_CU_FAIL(kFailure + "the row kernel transforms rows of 512 points only");
    loadKernels();
    transposeLocalSize_ = WorkSize(kTile, kTile, 1);
    createMemory();
    bindFixedArguments();
}

void CU_FFTCalculator::loadKernels()
{
    for (const ModuleKernels& module : moduleKernels()) {
        qb::cu::Program* program = context_->getProgram(module.name, module.file);
        // Looks up even kernels that are never launched, so an incomplete module throws here and
        // not in the middle of a run.
        for (const char* name : module.kernels) QB_CU_KERNEL(program, module.name, name);
    }
    qb::cu::Program* ocean = context_->findProgram("ocean");
    qb::cu::Program* fft = context_->findProgram("fftradix");
    qb::cu::Program* transpose = context_->findProgram("transpose");
    generateSpectrum_ = ocean->getKernel("generateSpectrum");
    updateHeightMap_ = ocean->getKernel("updateHeightMap");
    updateNormalMap_ = ocean->getKernel("updateNormalMap");
    fftRadix8LDS512_ = fft->getKernel("fftRadix8LDS512");
    transpose16x16Local_ = transpose->getKernel("transpose16x16Local");
    transposeScale16x16Local_ = transpose->getKernel("transposeScale16x16Local");
}

void CU_FFTCalculator::createMemory()
{
    if (!displacementTexture_ || !normalTexture_) QB_CU_FAIL(kFailure + "textures not set");
    // The spectrum grid has one more point per side than the fields: for n_ = 512, 513 x 513 =
    // 263,169 points, 8 bytes each in h0 and 4 in omega. A field takes 512 x 512 x 8 = 2,097,152
    // bytes.
    const std::uint64_t points = static_cast<std::uint64_t>(n_ + 1) * static_cast<std::uint64_t>(n_ + 1);
    const std::uint64_t fieldBytes = static_cast<std::uint64_t>(n_) * static_cast<std::uint64_t>(n_) * 8;
    h0Buffer_ = qb::cu::createBuffer(memory_, points * 8, h0_.data(), stream_);
    omegaBuffer_ = qb::cu::createBuffer(memory_, points * 4, omega_.data(), stream_);
    for (Buffer*& field : fields_) field = qb::cu::createDeviceOnlyBuffer(memory_, fieldBytes);
    scratch_ = qb::cu::createDeviceOnlyBuffer(memory_, fieldBytes);
    // Over the textures in either mode: shared when interop is on, otherwise with a host copy
    // through which syncImages updates the textures, so the picture follows the simulation.
    displacementImage_ = qb::cu::createImage2D(memory_, *displacementTexture_, stream_, interop_, 0);
    normalImage_ = qb::cu::createImage2D(memory_, *normalTexture_, stream_, interop_, 0);
    QB_CU_CHECK(stream_->synchronize());
}

void CU_FFTCalculator::bindFixedArguments()
{
    // The kernel is given the addresses of gridWidth_ and time_, not their values, so compute only
    // has to store a new time. This object must therefore stay where it is while the kernel is in
    // use.
    gridWidth_ = n_ + 1;
    qb::cu::KernelArgs(generateSpectrum_)
        .arg(h0Buffer_)
        .arg(omegaBuffer_)
        .arg(fields_[0])
        .arg(fields_[1])
        .arg(fields_[2])
        .arg(&gridWidth_)
        .arg(&time_);
    qb::cu::KernelArgs(updateHeightMap_)
        .arg(fields_[0])
        .arg(fields_[1])
        .arg(fields_[2])
        .arg(displacementImage_->writeHandle());
    // Reads the image updateHeightMap writes, so it has to be launched after it.
    qb::cu::KernelArgs(updateNormalMap_).arg(displacementImage_->readHandle()).arg(normalImage_->writeHandle());
}

void CU_FFTCalculator::acquireGLObjects()
{
    if (!interop_) return;
    QB_CU_CHECK(stream_->mapImage(displacementImage_));
    QB_CU_CHECK(stream_->mapImage(normalImage_));
    QB_CU_CHECK(stream_->synchronize());
}

void CU_FFTCalculator::releaseGLObjects()
{
    if (!interop_) return;
    QB_CU_CHECK(stream_->unmap(displacementImage_));
    QB_CU_CHECK(stream_->unmap(normalImage_));
    QB_CU_CHECK(stream_->synchronize());
}

void CU_FFTCalculator::syncImages()
{
    for (Image2D* image : {displacementImage_, normalImage_}) {
        // With interop the pixels are already in the textures; the unmap covers a frame that
        // skipped releaseGLObjects.
        if (interop_)
            QB_CU_CHECK(stream_->unmap(image));
        else
            QB_CU_CHECK(stream_->downloadImage(image, false));
    }
    QB_CU_CHECK(stream_->synchronize());
}

void CU_FFTCalculator::compute(float time)
{
    const auto n = static_cast<std::uint64_t>(n_);
    const WorkSize field(n, n);
    const WorkSize tile(kTile, kTile);
    time_ = time;
    for (int step = 0; step < batchCount_; ++step) {
        // Repeated in every step of the batch, though the time is the same, because the FFTs have
        // overwritten the fields.
        launch(generateSpectrum_, field, tile);
        for (Buffer* buffer : fields_) fft2DLocal(buffer);
        launch(updateHeightMap_, field, tile);
        launch(updateNormalMap_, field, tile);
    }
    QB_CU_CHECK(stream_->synchronize());
}

void CU_FFTCalculator::launch(qb::cu::Kernel* kernel, const WorkSize& global, const WorkSize& local)
{
    QB_CU_CHECK(stream_->launch(kernel, global, local));
}

void CU_FFTCalculator::transposeInto(qb::cu::Kernel* kernel, Buffer* in, Buffer* out)
{
    const auto n = static_cast<std::uint64_t>(n_);
    // Bound at each call, since the same kernel serves all three fields.
    qb::cu::KernelArgs(kernel).arg(in).arg(out);
    launch(kernel, WorkSize(n, n, 1), transposeLocalSize_);
}

void CU_FFTCalculator::fft2DLocal(Buffer* buffer)
{
    const auto n = static_cast<std::uint64_t>(n_);
    const auto rows = [&](Buffer* in, Buffer* out) {
        qb::cu::KernelArgs(fftRadix8LDS512_).arg(in).arg(out);
        // One block per row: 512 x 512 / 8 = 32,768 threads in blocks of 64 make 512 blocks.
        launch(fftRadix8LDS512_, WorkSize(n * n / kRadix, 1, 1), WorkSize(kLocalRowThreads, 1, 1));
    };
    rows(buffer, scratch_);
    // Turns columns into rows, so the same row kernel can transform the second dimension.
    transposeInto(transpose16x16Local_, scratch_, buffer);
    rows(buffer, scratch_);
    // The second transpose restores the original orientation, applies the scaling and leaves the
    // result in the caller's buffer.
    transposeInto(transposeScale16x16Local_, scratch_, buffer);
}
