#pragma once

#include <array>
#include <memory>
#include <vector>

#include "qb/work_size.h"
#include "tvl1/tvl1_calculator.h"
#include "tvl1/tvl1_device_objects.h"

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

// The CUDA optical-flow calculator: the frame of QB_TVL1Calculator with the kernels of the
// data folder's PTX modules "src_cu/tvl1/" (the same texts as the OpenCL twin). Every
// pipeline image is a four-channel float array (kImageFormat, with the 8-bit images setting
// off; the modules' kernels store 16-byte float4 texels into them and read
// them with tex2D<float4>), so the 8-bit setting is refused at init. The pipeline's objects
// are images (read through texture objects, written through surface objects) and flow
// buffers. The display images take the format and size of the renderer's two textures
// (RGBA8, which the kernels write with 4-byte stores) and lie over them (registered with CUDA
// when interop is on; otherwise syncImages copies them into the textures through the host).
// The display and frame images and the plane buffers belong to the environment's memory
// list; the per-level objects, the residual, the warp and the dual images to the calculator.
// Every driver result is checked (qb::cu::CUException); a kernel missing from its module
// throws at init. One thread, with the CUDA context current.
class CU_FLOWCalculator : public QB_TVL1Calculator, private TVL1FrameKernels {
public:
    // The format of every pipeline image: four channels of 32-bit float (16 bytes a texel).
    static constexpr qb::ImageFormat kImageFormat = qb::ImageFormat::RGBA32F;
    static constexpr int kImageMode = 2;
    // The module names and the files they are read from (device-specific names chosen by
    // qb::cu::Context::getProgram).
    static constexpr const char* kOggModule = "src_cu/tvl1/oggDecode.ptx";
    static constexpr const char* kFlowModule = "src_cu/tvl1/tvl1_img.ptx";

    CU_FLOWCalculator();
    // Releases the calculator's own objects; stream, programs and kernels belong to the
    // context.
    ~CU_FLOWCalculator();

    // After setup and setFrameLayout: stream, programs, kernels and the memory objects on the
    // context (not owned; it must outlive the calculator and be current). Textures must be
    // set (an object with handle 0 makes an image without GL).
    void init(qb::cu::Context& context, bool interop);
    void compute();

    void acquireGLObjects() override;
    void releaseGLObjects() override;
    void uploadFrame() override;
    void syncImages() override;
    void reserved() override {}

    qb::cu::Stream* stream() const { return stream_; }
    // The current flow of a level (two floats per pixel, level width x height).
    qb::cu::Buffer* flow(int level) const { return objects_.u(level); }
    qb::cu::Image2D* leftDisplay() const { return leftDisplay_; }
    qb::cu::Image2D* rightDisplay() const { return rightDisplay_; }
    qb::cu::Image2D* frameImage(int index) const { return frame_[index]; }

private:
    void buildPrograms();
    void createObjects();
    std::unique_ptr<qb::cu::Image2D> makeImage(int width, int height, bool hostCopy = false);
    std::unique_ptr<qb::cu::Buffer> makeFlowBuffer(int width, int height);
    // call(display) on both display images, then waits for the stream.
    template <class Call>
    void eachDisplay(Call call);
    void launch(qb::cu::Kernel* kernel, const qb::WorkSize& global, const qb::WorkSize& local = qb::WorkSize(8, 8));

    void oggDecode() override;
    void gauss(int level) override;
    void downSample(int level) override;
    void initU(int level) override;
    void gradInitP(int level) override;
    void warping(int level) override;
    void gradRhoC(int level) override;
    void updateUP(int level) override;
    void updateU(int level) override;
    void updateP(int level) override;
    void median(int level) override;
    void upSample(int level) override;
    void colorCode() override;
    void finish() override;

    qb::cu::Context* context_ = nullptr;
    qb::cu::Stream* stream_ = nullptr;
    qb::cu::MemoryObjectList* memory_ = nullptr;
    TVL1Kernels<qb::cu::Kernel> k_;
    qb::cu::Buffer *planeY_ = nullptr, *planeU_ = nullptr, *planeV_ = nullptr;
    qb::cu::Image2D *leftDisplay_ = nullptr, *rightDisplay_ = nullptr;
    std::array<qb::cu::Image2D*, 2> frame_{};
    TVL1LevelObjects<qb::cu::Buffer, qb::cu::Image2D> objects_;
};
