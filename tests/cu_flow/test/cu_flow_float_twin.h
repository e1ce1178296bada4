#pragma once

// The OpenCL twin of the CUDA flow calculator on the CUDA calculator's image format: the
// programs of CL_FLOWCalculator (the same sources, the OpenCL branch of the same kernel text,
// built as it builds them but without USE_UNORM) on four-channel float pipeline images and
// RGBA8 display images, launched in the frame of QB_TVL1Calculator with CL_FLOWCalculator's
// arguments and sizes. CL_FLOWCalculator itself always runs on 8-bit images,
// CU_FLOWCalculator on float ones: the two flows part by the rounding of every
// stored value to a byte, up to a quarter of a pixel on average on the clip pair, which would
// hide a real fault. This twin differs from the CUDA calculator only by the compiler and its
// maths. Image mode, fused update kept (PoCL's groups take 16 x 16), interop off.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cl_flow_calculator.h"
#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/exception.h"
#include "tvl1/tvl1_calculator.h"

namespace flow_test {

class FloatClFlowTwin : public QB_TVL1Calculator, private TVL1FrameKernels {
public:
    static constexpr int kImageMode = CL_FLOWCalculator::kImageMode;
    static constexpr qb::ImageFormat kImageFormat = qb::ImageFormat::RGBA32F;

    void init(qb::cl::Context& context, bool /*interop: off*/)
    {
        context_ = &context;
        queue_ = context_->createCommandQueue(qb::cl::CommandQueue::kInOrder, 0, 0);
        if (!queue_) throw qb::Exception("no OpenCL device for the twin's queue", __FILE__, __LINE__);
        // names of their own: the context keeps CL_FLOWCalculator's USE_UNORM builds under its names
        const qb::cl::BuildOptions options;
        qb::cl::Program* ogg = context_->createProgram("tvl1_ogg_float", CL_FLOWCalculator::oggSources(), options);
        qb::cl::Program* flow =
            context_->createProgram("tvl1_img_float", CL_FLOWCalculator::flowSources(kImageMode), options);
        k_.oggDecode = ogg->kernel("oggDecodeImg");
        k_.gauss5x5 = flow->kernel("gauss5x5");
        k_.initU = flow->kernel("init_u");
        k_.gradInitP = flow->kernel("grad_init_p");
        k_.warping = flow->kernel("warping");
        k_.gradRhoC = flow->kernel("grad_rho_c");
        k_.updateU = flow->kernel("update_u");
        k_.updateP = flow->kernel("update_p");
        k_.updateUP = flow->kernel("update_u_p");
        k_.median3x3 = flow->kernel("median3x3");
        k_.colorCode = flow->kernel("color_code");
        k_.downSample = flow->kernel("binom5x5DownSample");
        k_.upSample = flow->kernel("binom5x5UpSample");

        leftDisplay_ = qb::cl::makeImage2D(context_, leftTexture, false, CL_MEM_READ_WRITE);
        rightDisplay_ = qb::cl::makeImage2D(context_, rightTexture, false, CL_MEM_READ_WRITE);
        for (auto& frame : frame_) frame = image(workWidth, workHeight);
        planeY_ = buffer(planeSizeY());
        planeU_ = buffer(planeSizeU());
        planeV_ = buffer(planeSizeV());
        for (int set = 0; set < 2; ++set)
            for (int l = 0; l < levels; ++l) {
                flow_[set].push_back(buffer(std::uint64_t(levelWidth(l)) * levelHeight(l) * 8));
                pyramid_[set].push_back(image(levelWidth(l), levelHeight(l)));
            }
        for (int l = 0; l < levels; ++l) gradient_.push_back(image(levelWidth(l), levelHeight(l)));
        residual_ = buffer(std::uint64_t(workWidth) * workHeight * 8);
        warp_ = image(workWidth, workHeight);
        for (auto& dual : dual_) dual = image(workWidth, workHeight);
        for (auto& level : pyramid_[1]) QB_CL_CHECK(queue_->clearImage(level.get()));
        for (auto& set : flow_)
            for (auto& b : set) QB_CL_CHECK(queue_->clearBuffer(b.get(), false));
        QB_CL_CHECK(queue_->finish());
    }
    void compute() { runFrame(*this); }

    void acquireGLObjects() override {}
    void releaseGLObjects() override {}
    void uploadFrame() override
    {
        QB_CL_CHECK(queue_->enqueueWriteBuffer(planeY_.get(), planeY, true));
        QB_CL_CHECK(queue_->enqueueWriteBuffer(planeU_.get(), planeU, true));
        QB_CL_CHECK(queue_->enqueueWriteBuffer(planeV_.get(), planeV, true));
        QB_CL_CHECK(queue_->finish());
    }
    void syncImages() override {}

    qb::cl::CommandQueue* commandQueue() const { return queue_; }
    qb::cl::Buffer* flow(int level) const { return u(level); }
    qb::cl::Image2D* leftDisplay() const { return leftDisplay_.get(); }
    qb::cl::Image2D* rightDisplay() const { return rightDisplay_.get(); }

private:
    std::unique_ptr<qb::cl::Image2D> image(int w, int h)
    {
        return std::make_unique<qb::cl::Image2D>(context_, CL_MEM_READ_WRITE, kImageFormat, w, h, nullptr, 0, nullptr,
                                                 false, true);
    }
    std::unique_ptr<qb::cl::Buffer> buffer(std::uint64_t bytes)
    {
        return std::make_unique<qb::cl::Buffer>(context_, CL_MEM_READ_WRITE, bytes, nullptr, 0, nullptr, false, true);
    }
    void launch(qb::cl::Kernel* kernel, const qb::cl::KernelArgs& args, const qb::WorkSize& global,
                const qb::WorkSize& local = qb::WorkSize(8, 8))
    {
        QB_CL_CHECK(args.status());
        QB_CL_CHECK(queue_->enqueueNDRange(kernel, global, local));
    }
    qb::WorkSize levelGlobal(int l) const { return qb::WorkSize(paddedWidth(l), paddedHeight(l)); }
    qb::cl::Buffer* u(int l) const { return flow_[slots.flow[l]][l].get(); }
    qb::cl::Buffer* uNext(int l) const { return flow_[slots.flow[l] ^ 1][l].get(); }
    qb::cl::Image2D* p() const { return dual_[slots.dual].get(); }
    qb::cl::Image2D* pNext() const { return dual_[slots.dual ^ 1].get(); }
    qb::cl::Image2D* pyramidB(int l) const { return pyramid_[slots.pyramid][l].get(); }
    qb::cl::Image2D* pyramidA(int l) const { return pyramid_[slots.pyramid ^ 1][l].get(); }

    using Args = qb::cl::KernelArgs;
    void oggDecode() override
    {
        launch(k_.oggDecode,
               Args(k_.oggDecode).arg(frame_[slots.frame].get()).arg(leftDisplay_.get()).arg(planeY_.get())
                   .arg(planeU_.get()).arg(planeV_.get()).arg(strideY).arg(strideU).arg(strideV).arg(hdec).arg(vdec),
               qb::WorkSize(workWidth, workHeight));
    }
    void gauss(int l) override
    {
        launch(k_.gauss5x5, Args(k_.gauss5x5).arg(frame_[slots.frame].get()).arg(pyramidB(0)).arg(levelWidth(0))
                                .arg(levelHeight(0)),
               levelGlobal(l));
    }
    void downSample(int l) override
    {
        launch(k_.downSample, Args(k_.downSample).arg(pyramidB(l - 1)).arg(pyramidB(l)).arg(levelWidth(l - 1))
                                  .arg(levelHeight(l - 1)),
               levelGlobal(l));
    }
    void initU(int l) override
    {
        launch(k_.initU, Args(k_.initU).arg(u(l)).arg(levelWidth(l)).arg(levelHeight(l)), levelGlobal(l));
    }
    void gradInitP(int l) override
    {
        launch(k_.gradInitP, Args(k_.gradInitP).arg(pyramidB(l)).arg(gradient_[l].get()).arg(p()).arg(levelWidth(l))
                                 .arg(levelHeight(l)),
               levelGlobal(l));
    }
    void warping(int l) override
    {
        launch(k_.warping, Args(k_.warping).arg(gradient_[l].get()).arg(u(l)).arg(warp_.get()).arg(levelWidth(l))
                               .arg(levelHeight(l)),
               levelGlobal(l));
    }
    void gradRhoC(int l) override
    {
        launch(k_.gradRhoC, Args(k_.gradRhoC).arg(pyramidA(l)).arg(warp_.get()).arg(u(l)).arg(residual_.get())
                                .arg(levelWidth(l)).arg(levelHeight(l)),
               levelGlobal(l));
    }
    void updateUP(int l) override
    {
        launch(k_.updateUP,
               Args(k_.updateUP).arg(warp_.get()).arg(residual_.get()).arg(p()).arg(u(l)).arg(pNext()).arg(uNext(l))
                   .arg(theta).arg(lambdaTheta).arg(tauTheta).arg(levelWidth(l)).arg(levelHeight(l)),
               qb::WorkSize(padded(2 * levelWidth(l)), padded(2 * levelHeight(l))), qb::WorkSize(16, 16));
    }
    void updateU(int l) override
    {
        launch(k_.updateU, Args(k_.updateU).arg(warp_.get()).arg(residual_.get()).arg(p()).arg(u(l)).arg(theta)
                               .arg(lambdaTheta).arg(tauTheta).arg(levelWidth(l)).arg(levelHeight(l)),
               levelGlobal(l));
    }
    void updateP(int l) override
    {
        launch(k_.updateP, Args(k_.updateP).arg(u(l)).arg(p()).arg(pNext()).arg(theta).arg(lambdaTheta).arg(tauTheta)
                               .arg(levelWidth(l)).arg(levelHeight(l)),
               levelGlobal(l));
    }
    void median(int l) override
    {
        launch(k_.median3x3, Args(k_.median3x3).arg(u(l)).arg(uNext(l)).arg(levelWidth(l)).arg(levelHeight(l)),
               levelGlobal(l));
    }
    void upSample(int l) override
    {
        launch(k_.upSample, Args(k_.upSample).arg(u(l)).arg(u(l - 1)).arg(levelWidth(l)).arg(levelHeight(l))
                                .arg(levelWidth(l - 1)).arg(levelHeight(l - 1)),
               levelGlobal(l - 1));
    }
    void colorCode() override
    {
        launch(k_.colorCode, Args(k_.colorCode).arg(u(0)).arg(rightDisplay_.get()).arg(colorScale).arg(levelWidth(0))
                                 .arg(levelHeight(0)),
               qb::WorkSize(workWidth, workHeight));
    }
    void finish() override { QB_CL_CHECK(queue_->finish()); }

    qb::cl::Context* context_ = nullptr;
    qb::cl::CommandQueue* queue_ = nullptr;
    struct Kernels {
        qb::cl::Kernel *oggDecode, *gauss5x5, *initU, *gradInitP, *warping, *gradRhoC, *updateU, *updateP,
            *updateUP, *median3x3, *colorCode, *downSample, *upSample;
    } k_{};
    std::unique_ptr<qb::cl::Buffer> planeY_, planeU_, planeV_;
    std::unique_ptr<qb::cl::Image2D> leftDisplay_, rightDisplay_;
    std::array<std::unique_ptr<qb::cl::Image2D>, 2> frame_;
    std::array<std::vector<std::unique_ptr<qb::cl::Buffer>>, 2> flow_;
    std::array<std::vector<std::unique_ptr<qb::cl::Image2D>>, 2> pyramid_;
    std::vector<std::unique_ptr<qb::cl::Image2D>> gradient_;
    std::unique_ptr<qb::cl::Buffer> residual_;
    std::unique_ptr<qb::cl::Image2D> warp_;
    std::array<std::unique_ptr<qb::cl::Image2D>, 2> dual_;
};

}  // namespace flow_test
