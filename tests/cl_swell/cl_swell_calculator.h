#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ocean/ocean_calculator.h"
#include "qb/cl/buffer.h"
#include "qb/work_size.h"

namespace qb {
namespace cl {
class CommandQueue;
class Context;
class Kernel;
class Program;
}  // namespace cl
}  // namespace qb

// The OpenCL back end of the ocean: per step the spectrum at the time, three inverse 2-D
// FFTs of N x N (N = 512), the displacement image and the normal image, which mirror the
// renderer's two textures (shared with OpenGL when interop is on and the context can;
// otherwise syncImages copies them into the textures). Kernels from the data folder's
// "src_cl/ocean/". Every OpenCL status is checked (qb::cl::CLException); used on the
// test's thread with its OpenGL context current.
class CL_FFTCalculator : public QB_FFTCalculator {
public:
    // Shared by every ocean program, after the kernel dialect (a data-folder name).
    static constexpr const char* kOceanCommon = "src_cl/ocean/ocean_common.h";

    explicit CL_FFTCalculator(qb::CmwcRandom& random = qb::CmwcRandom::shared());
    // Releases the buffers and images; queue, programs and kernels belong to the context.
    ~CL_FFTCalculator();

    // After initSpectrum: queue, programs, kernels, path choices, buffers and images on the
    // context (not owned; it must outlive the calculator). Textures must be set (an object
    // with handle 0 makes an image without GL).
    void init(qb::cl::Context& context, bool interop);

    void acquireGLObjects() override;
    void releaseGLObjects() override;
    void reserved() override {}
    void syncImages() override;
    void compute(float time) override;

    // The ways of the 2-D FFT: radix-8 passes over the rows, or the local-memory row kernel,
    // each twice with a transpose after each; or the local-memory row kernel and then the
    // local-memory column kernel, no transposes, for up to three fields per launch.
    enum class FFTPath { kRadix8Passes, kLocalRows, kLocalRowsAndColumns };

    // In-place inverse 2-D FFT of an N x N complex buffer with the spectrum-origin sign,
    // through a scratch buffer, by the path in use.
    void fft2D(qb::cl::Buffer* buffer);
    // The same of the three fields, as a step does it: in two launches on the rows and
    // columns path, else one field after another.
    void fft2DFields();

    // The transpose pair in use: plain (no local size) or through 16 x 16 or 8 x 8 tiles.
    enum class Transpose { kPlain, kTiled16, kTiled8 };

    // init chooses both from the device; tests may change them afterwards.
    FFTPath fftPath() const { return fftPath_; }
    void setFFTPath(FFTPath path) { fftPath_ = path; }
    Transpose transposeVariant() const { return transposeVariant_; }
    void setTransposeVariant(Transpose variant);
    const qb::WorkSize& transposeLocalSize() const { return transposeLocalSize_; }

    qb::cl::CommandQueue* queue() const { return queue_; }
    qb::cl::Context* context() const { return context_; }
    // The three fields (height, x and z displacement) after a step: spatial values.
    qb::cl::Buffer* field(int index) const { return fields_[index].get(); }
    qb::cl::Image2D* displacementImage() const { return displacementImage_.get(); }
    qb::cl::Image2D* normalImage() const { return normalImage_.get(); }

private:
    void buildPrograms();
    FFTPath chooseFFTPath() const;
    Transpose chooseTranspose() const;
    void createMemory();
    void launch(qb::cl::Kernel* kernel, const qb::WorkSize& global, const qb::WorkSize& local);
    // The radix-8 passes over every row, ping-ponging between `current` and the other buffer.
    void rowPasses(qb::cl::Buffer*& current, qb::cl::Buffer*& other);
    void transposeInto(qb::cl::Kernel* kernel, qb::cl::Buffer* in, qb::cl::Buffer* out);
    void fft2DPasses(qb::cl::Buffer* buffer);
    void localRows(qb::cl::Buffer* in, qb::cl::Buffer* out);
    // The rows and columns path on `count` (1 to 3) fields through as many scratch buffers.
    void rowsAndColumns(qb::cl::Buffer* const* fields, qb::cl::Buffer* const* scratch, int count);

    qb::cl::Context* context_ = nullptr;
    qb::cl::CommandQueue* queue_ = nullptr;
    qb::cl::Program* oceanProgram_ = nullptr;
    qb::cl::Program* fftProgram_ = nullptr;
    qb::cl::Program* transposeProgram_ = nullptr;

    qb::cl::Kernel* generateSpectrum_ = nullptr;
    qb::cl::Kernel* updateHeightMap_ = nullptr;
    qb::cl::Kernel* updateNormalMap_ = nullptr;
    qb::cl::Kernel* fftRadix8_ = nullptr;
    qb::cl::Kernel* fftScale_ = nullptr;
    qb::cl::Kernel* fftSwapReIm_ = nullptr;
    qb::cl::Kernel* fftRadix8LDS512_ = nullptr;
    qb::cl::Kernel* fftRadix8LDS512Fields_ = nullptr;
    qb::cl::Kernel* fftColumns8LDS512Fields_ = nullptr;
    qb::cl::Kernel* transpose_ = nullptr;
    qb::cl::Kernel* transposeScale_ = nullptr;
    qb::cl::Kernel* transpose16x16Local_ = nullptr;
    qb::cl::Kernel* transposeScale16x16Local_ = nullptr;
    qb::cl::Kernel* transpose8x8Local_ = nullptr;
    qb::cl::Kernel* transposeScale8x8Local_ = nullptr;
    qb::cl::Kernel* selectedTranspose_ = nullptr;
    qb::cl::Kernel* selectedTransposeScale_ = nullptr;
    Transpose transposeVariant_ = Transpose::kPlain;
    FFTPath fftPath_ = FFTPath::kRadix8Passes;
    int passes_ = 0;

    std::unique_ptr<qb::cl::Buffer> h0Buffer_;
    std::unique_ptr<qb::cl::Buffer> omegaBuffer_;
    std::unique_ptr<qb::cl::Buffer> fields_[3];
    // One per field: the first serves one field's transform, all three the fields at once.
    std::unique_ptr<qb::cl::Buffer> scratch_[3];
    std::unique_ptr<qb::cl::Image2D> displacementImage_;
    std::unique_ptr<qb::cl::Image2D> normalImage_;
};
