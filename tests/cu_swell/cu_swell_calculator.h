#pragma once

#include <cstdint>

#include "ocean/ocean_calculator.h"

namespace qb {
namespace cu {
class Buffer;
class Context;
class Image2D;
class Kernel;
class MemoryObjectList;
class Stream;
}  // namespace cu
}  // namespace qb

// The CUDA back end of the ocean: per step the spectrum at the time, three inverse 2-D FFTs
// of N x N (N = 512) with the local-memory row kernel and the 16 x 16 tiled transposes, the
// displacement image and the normal image over the renderer's two textures (registered
// with CUDA when interop is on; otherwise syncImages copies them into the textures through
// the host). Kernels from the data folder's PTX modules "src_cu/ocean/"; buffers and images
// in the environment's memory list. Every driver result is checked (qb::cu::CUException); a
// kernel missing from its module throws at init. Used on the test's thread with its OpenGL
// context and the CUDA context current.
class CU_FFTCalculator : public QB_FFTCalculator {
public:
    // The module names and the files they are read from (device-specific names chosen by
    // qb::cu::Context::getProgram).
    static constexpr const char* kOceanModule = "src_cu/ocean/ocean.ptx";
    static constexpr const char* kFFTModule = "src_cu/ocean/fftradix.ptx";
    static constexpr const char* kTransposeModule = "src_cu/ocean/transpose.ptx";

    explicit CU_FFTCalculator(qb::CmwcRandom& random = qb::CmwcRandom::shared());
    // Stream, programs and kernels belong to the context, buffers and images to the
    // environment's memory list.
    ~CU_FFTCalculator();

    // After initSpectrum: stream, programs, kernels (their fixed arguments bound), buffers
    // and images on the context (not owned; it must outlive the calculator and be current).
    // Textures must be set (an object with handle 0 makes an image without GL).
    void init(qb::cu::Context& context, bool interop);

    void acquireGLObjects() override;
    void releaseGLObjects() override;
    void reserved() override {}
    void syncImages() override;
    void compute(float time) override;

    // In-place inverse 2-D FFT of an N x N complex buffer through the scratch buffer.
    void fft2DLocal(qb::cu::Buffer* buffer);

    qb::cu::Stream* stream() const { return stream_; }
    // The three fields (height, x and z displacement) after a step: spatial values.
    qb::cu::Buffer* field(int index) const { return fields_[index]; }
    qb::cu::Buffer* scratch() const { return scratch_; }
    qb::cu::Image2D* displacementImage() const { return displacementImage_; }
    qb::cu::Image2D* normalImage() const { return normalImage_; }

private:
    void loadKernels();
    void createMemory();
    void bindFixedArguments();
    void launch(qb::cu::Kernel* kernel, const qb::WorkSize& global, const qb::WorkSize& local);
    void transposeInto(qb::cu::Kernel* kernel, qb::cu::Buffer* in, qb::cu::Buffer* out);

    qb::cu::Context* context_ = nullptr;
    qb::cu::Stream* stream_ = nullptr;
    qb::cu::MemoryObjectList* memory_ = nullptr;

    qb::cu::Kernel* generateSpectrum_ = nullptr;
    qb::cu::Kernel* updateHeightMap_ = nullptr;
    qb::cu::Kernel* updateNormalMap_ = nullptr;
    qb::cu::Kernel* fftRadix8LDS512_ = nullptr;
    qb::cu::Kernel* transpose16x16Local_ = nullptr;
    qb::cu::Kernel* transposeScale16x16Local_ = nullptr;

    // Read by the driver at each launch of generateSpectrum.
    std::int32_t gridWidth_ = 0;
    float time_ = 0.0f;

    qb::cu::Buffer* h0Buffer_ = nullptr;
    qb::cu::Buffer* omegaBuffer_ = nullptr;
    qb::cu::Buffer* fields_[3] = {};
    qb::cu::Buffer* scratch_ = nullptr;
    qb::cu::Image2D* displacementImage_ = nullptr;
    qb::cu::Image2D* normalImage_ = nullptr;
};
