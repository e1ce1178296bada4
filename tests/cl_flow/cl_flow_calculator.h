#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "tvl1/tvl1_calculator.h"
#include "tvl1/tvl1_device_objects.h"

// The OpenCL optical-flow calculator: the frame of QB_TVL1Calculator with the kernels of
// src_cl/tvl1 (built after src_common/kernel_dialect.h), always on 8-bit pixels
// ("USE_UNORM"). Mode 2 keeps the pipeline's objects in images (tvl1_img), mode 1 in
// buffers of four bytes per pixel (tvl1_bfr); the display images are images in both.
// Every OpenCL status goes through qb::cl::checkError. One thread. A subclass may take
// float pipeline images instead (the protected constructor), image mode only.
class CL_FLOWCalculator : public QB_TVL1Calculator, private TVL1FrameKernels {
public:
    // The image format of every pipeline image: four channels of unsigned normalised 8-bit.
    static constexpr qb::ImageFormat kImageFormat = qb::ImageFormat::RGBA8;
    // The pipeline images of a float calculator (without USE_UNORM).
    static constexpr qb::ImageFormat kFloatImageFormat = qb::ImageFormat::RGBA32F;
    static constexpr int kBufferMode = 1;
    static constexpr int kImageMode = 2;
    // The tile of the fused update, update_u_p_rows (TVL1_ROWS_SIDE_X and _Y of the flow
    // programs): a work-group of kFusedRows work-items, one per row of kFusedColumns pixels,
    // writes the tile inside its four-pixel border; large tiles repeat little of the border's
    // work, and the rows are whole vectors.
    static constexpr int kFusedColumns = 128;
    static constexpr int kFusedRows = 32;
    // The fused update's launch over a level of width x height: local size (kFusedRows, 1).
    static qb::WorkSize fusedGlobal(int width, int height);
    // Whether the fused update runs as update_u_p_rows (whose row loops a CPU device vectorises)
    // rather than as update_u_p in 16 x 16 groups: on a CPU device whose local memory holds the
    // row kernel's tiles.
    static bool updatesByRows(bool cpuDevice, std::uint64_t deviceLocalBytes, std::uint64_t kernelLocalBytes);
    bool updatesByRows() const { return updatesByRows_; }

    // The files of a program in the kernel dialect: "tvl1_ogg" (the decoder of both modes)
    // and the flow program of a mode, "tvl1_bfr" or "tvl1_img".
    static constexpr const char* kOggProgramName = "tvl1_ogg";
    static std::vector<std::string> oggSources();
    static std::vector<std::string> flowSources(int mode);
    static const char* flowProgramName(int mode);
    // The build options of both programs: USE_UNORM unless the pipeline images are float, and
    // on a CPU device the row kernel's large tile.
    static qb::cl::BuildOptions buildOptions(bool floatImages, bool cpuDevice = true);

    CL_FLOWCalculator() : CL_FLOWCalculator(false) {}
    // Releases every memory object; queue, programs and kernels belong to the context.
    ~CL_FLOWCalculator();

    // Takes an in-order queue on device 0 of the context (not owned; it must outlive the
    // calculator), builds the programs and creates the memory objects.
    void init(qb::cl::Context& context, bool interop);
    void compute();

    void acquireGLObjects() override;
    void releaseGLObjects() override;
    void uploadFrame() override;
    void syncImages() override;
    void reserved() override {}

    qb::cl::CommandQueue* commandQueue() const { return queue_; }
    // The current flow of a level (two floats per pixel, level width x height).
    qb::cl::Buffer* flow(int level) const { return objects_.u(level); }
    // Its values, read when the queue's work is done (the call waits for the read).
    std::vector<float> readFlow(int level) const;
    qb::cl::Image2D* leftDisplay() const { return leftDisplay_.get(); }
    qb::cl::Image2D* rightDisplay() const { return rightDisplay_.get(); }

protected:
    // With floatImages: kFloatImageFormat pipeline images, the programs built without USE_UNORM
    // under names of their own ("tvl1_ogg_float", "tvl1_img_float") so that the context keeps
    // both builds apart.
    explicit CL_FLOWCalculator(bool floatImages) : floatImages_(floatImages), objects_(slots) {}

private:
    void buildPrograms();
    void createObjects();
    bool buffers() const { return mode == kBufferMode; }
    // A pipeline object of the mode: an image, or a buffer of the same pixels.
    std::unique_ptr<qb::cl::Buffer> makePixels(int width, int height);
    void clearPixels(qb::cl::Buffer* pixels);
    std::unique_ptr<qb::cl::Buffer> makeFlowBuffer(int width, int height);
    // call(display) on both display images, then waits for the queue.
    template <class Call>
    void eachDisplay(Call call);
    void launch(qb::cl::Kernel* kernel, const qb::cl::KernelArgs& args, const qb::WorkSize& global,
                const qb::WorkSize& local = qb::WorkSize(8, 8));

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

    const bool floatImages_ = false;
    qb::cl::Context* context_ = nullptr;
    qb::cl::CommandQueue* queue_ = nullptr;
    TVL1Kernels<qb::cl::Kernel> k_;
    qb::cl::Kernel* updateUPRows_ = nullptr;
    bool updatesByRows_ = false;
    std::unique_ptr<qb::cl::Buffer> planeY_, planeU_, planeV_;
    std::unique_ptr<qb::cl::Image2D> leftDisplay_, rightDisplay_;
    // images in mode 2, buffers in mode 1
    std::array<std::unique_ptr<qb::cl::Buffer>, 2> frame_;
    TVL1LevelObjects<qb::cl::Buffer, qb::cl::Buffer> objects_;
};
