#include "cl_flow_calculator.h"

#include <string>

#include "lx/log.h"
#include "qb/cl/base.h"
#include "qb/cl/program.h"

using qb::WorkSize;
using qb::cl::KernelArgs;

namespace {

// The fused update needs one 16 x 16 work-group.
constexpr std::uint64_t kFusedGroupSize = 256;
// Bytes of a pipeline pixel: four channels of 8 bits (kImageFormat).
constexpr std::uint64_t kPixelBytes = 4;
constexpr const char* kTexel = "src_cl/tvl1/tvl1_texel.h";
constexpr const char* kFlowCommon = "src_cl/tvl1/tvl1_common.h";

}  // namespace

CL_FLOWCalculator::~CL_FLOWCalculator() = default;

void CL_FLOWCalculator::init(qb::cl::Context& context, bool interop_)
{
    interop = interop_;
    context_ = &context;
    queue_ = context_->createCommandQueue(qb::cl::CommandQueue::kInOrder, 0, 0);
    if (!queue_) throw qb::Exception("no OpenCL device for the optical-flow queue", __FILE__, __LINE__);
    buildPrograms();
    createObjects();
}

std::vector<std::string> CL_FLOWCalculator::oggSources()
{
    return qb::cl::withKernelDialect({kTexel, "src_cl/tvl1/oggDecode.cl"});
}

std::vector<std::string> CL_FLOWCalculator::flowSources(int mode)
{
    if (mode == kBufferMode) return qb::cl::withKernelDialect({kTexel, "src_cl/tvl1/tvl1_bfr.cl", kFlowCommon});
    return qb::cl::withKernelDialect({"src_cl/tvl1/tvl1_img.cl", kFlowCommon});
}

const char* CL_FLOWCalculator::flowProgramName(int mode) { return mode == kBufferMode ? "tvl1_bfr" : "tvl1_img"; }

void CL_FLOWCalculator::buildPrograms()
{
    if (mode != kBufferMode && mode != kImageMode)
        throw qb::Exception("unknown optical-flow mode " + std::to_string(mode), __FILE__, __LINE__);
    if (floatImages_ && mode != kImageMode)
        throw qb::Exception("float pipeline images in image mode only", __FILE__, __LINE__);
    use8BitImages = !floatImages_;
    qb::cl::BuildOptions options;
    if (!floatImages_) options.define("USE_UNORM");
    const std::string suffix = floatImages_ ? "_float" : "";
    qb::cl::Program* ogg = context_->createProgram(kOggProgramName + suffix, oggSources(), options);
    qb::cl::Program* flow = context_->createProgram(flowProgramName(mode) + suffix, flowSources(mode), options);
    k_.oggDecode = ogg->kernel(buffers() ? "oggDecodeBfr" : "oggDecodeImg");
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
    if (k_.updateUP->maxWorkGroupSize() < kFusedGroupSize) {
        fusedUpdate = false;
        lx::log::Logger::log(lx::log::kInfo, "LDS PATH FALSE");
    }
}

std::unique_ptr<qb::cl::Buffer> CL_FLOWCalculator::makePixels(int width, int height)
{
    if (buffers())
        return std::make_unique<qb::cl::Buffer>(context_, CL_MEM_READ_WRITE, kPixelBytes * width * height, nullptr, 0,
                                                nullptr, false, true);
    const qb::ImageFormat format = floatImages_ ? kFloatImageFormat : kImageFormat;
    return std::make_unique<qb::cl::Image2D>(context_, CL_MEM_READ_WRITE, format, width, height, nullptr, 0, nullptr,
                                             false, true);
}

void CL_FLOWCalculator::clearPixels(qb::cl::Buffer* pixels)
{
    if (buffers())
        QB_CL_CHECK(queue_->clearBuffer(pixels, false));
    else
        QB_CL_CHECK(queue_->clearImage(static_cast<qb::cl::Image2D*>(pixels)));
}

std::unique_ptr<qb::cl::Buffer> CL_FLOWCalculator::makeFlowBuffer(int level)
{
    const std::uint64_t bytes = std::uint64_t(levelWidth(level)) * levelHeight(level) * 2 * sizeof(float);
    return std::make_unique<qb::cl::Buffer>(context_, CL_MEM_READ_WRITE, bytes, nullptr, 0, nullptr, false, true);
}

void CL_FLOWCalculator::createObjects()
{
    if (!leftTexture || !rightTexture) throw qb::Exception("display textures not set", __FILE__, __LINE__);
    leftDisplay_ = qb::cl::makeImage2D(context_, leftTexture, interop, CL_MEM_READ_WRITE);
    rightDisplay_ = qb::cl::makeImage2D(context_, rightTexture, interop, CL_MEM_READ_WRITE);
    for (auto& frame : frame_) frame = makePixels(workWidth, workHeight);
    const auto plane = [this](std::uint64_t bytes) {
        return std::make_unique<qb::cl::Buffer>(context_, CL_MEM_READ_WRITE, bytes, nullptr, 0, nullptr, false);
    };
    planeY_ = plane(planeSizeY());
    planeU_ = plane(planeSizeU());
    planeV_ = plane(planeSizeV());
    for (int set = 0; set < 2; ++set) {
        flow_[set].clear();
        pyramid_[set].clear();
        for (int l = 0; l < levels; ++l) {
            flow_[set].push_back(makeFlowBuffer(l));
            pyramid_[set].push_back(makePixels(levelWidth(l), levelHeight(l)));
        }
    }
    gradient_.clear();
    for (int l = 0; l < levels; ++l) gradient_.push_back(makePixels(levelWidth(l), levelHeight(l)));
    residual_ = std::make_unique<qb::cl::Buffer>(context_, CL_MEM_READ_WRITE,
                                                 std::uint64_t(workWidth) * workHeight * 2 * sizeof(float), nullptr, 0,
                                                 nullptr, false, true);
    warp_ = makePixels(workWidth, workHeight);
    for (auto& dual : dual_) dual = makePixels(workWidth, workHeight);
    // the previous frame's pyramid is defined (black) before the first frame
    for (auto& level : pyramid_[1]) clearPixels(level.get());
    for (int set = 0; set < 2; ++set)
        for (auto& buffer : flow_[set]) QB_CL_CHECK(queue_->clearBuffer(buffer.get(), false));
    QB_CL_CHECK(queue_->finish());
}

void CL_FLOWCalculator::compute() { runFrame(*this); }

void CL_FLOWCalculator::launch(qb::cl::Kernel* kernel, const KernelArgs& args, const WorkSize& global,
                               const WorkSize& local)
{
    QB_CL_CHECK(args.status());
    QB_CL_CHECK(queue_->enqueueNDRange(kernel, global, local));
}

void CL_FLOWCalculator::oggDecode()
{
    launch(k_.oggDecode,
           KernelArgs(k_.oggDecode).arg(frame_[slots.frame].get()).arg(leftDisplay_.get()).arg(planeY_.get())
               .arg(planeU_.get()).arg(planeV_.get()).arg(strideY).arg(strideU).arg(strideV).arg(hdec).arg(vdec),
           WorkSize(workWidth, workHeight));
}

void CL_FLOWCalculator::gauss(int l)
{
    launch(k_.gauss5x5,
           KernelArgs(k_.gauss5x5).arg(frame_[slots.frame].get()).arg(pyramidB(0)).arg(levelWidth(0)).arg(levelHeight(0)),
           levelGlobal(l));
}

void CL_FLOWCalculator::downSample(int l)
{
    launch(k_.downSample,
           KernelArgs(k_.downSample).arg(pyramidB(l - 1)).arg(pyramidB(l)).arg(levelWidth(l - 1)).arg(levelHeight(l - 1)),
           levelGlobal(l));
}

void CL_FLOWCalculator::initU(int l)
{
    launch(k_.initU, KernelArgs(k_.initU).arg(u(l)).arg(levelWidth(l)).arg(levelHeight(l)), levelGlobal(l));
}

void CL_FLOWCalculator::gradInitP(int l)
{
    launch(k_.gradInitP,
           KernelArgs(k_.gradInitP).arg(pyramidB(l)).arg(gradient_[l].get()).arg(p()).arg(levelWidth(l))
               .arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::warping(int l)
{
    launch(k_.warping,
           KernelArgs(k_.warping).arg(gradient_[l].get()).arg(u(l)).arg(warp_.get()).arg(levelWidth(l))
               .arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::gradRhoC(int l)
{
    launch(k_.gradRhoC,
           KernelArgs(k_.gradRhoC).arg(pyramidA(l)).arg(warp_.get()).arg(u(l)).arg(residual_.get())
               .arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::updateUP(int l)
{
    const WorkSize global(padded(2 * levelWidth(l)), padded(2 * levelHeight(l)));
    launch(k_.updateUP,
           KernelArgs(k_.updateUP).arg(warp_.get()).arg(residual_.get()).arg(p()).arg(u(l)).arg(pNext()).arg(uNext(l))
               .arg(theta).arg(lambdaTheta).arg(tauTheta).arg(levelWidth(l)).arg(levelHeight(l)),
           global, WorkSize(16, 16));
}

void CL_FLOWCalculator::updateU(int l)
{
    launch(k_.updateU,
           KernelArgs(k_.updateU).arg(warp_.get()).arg(residual_.get()).arg(p()).arg(u(l)).arg(theta)
               .arg(lambdaTheta).arg(tauTheta).arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::updateP(int l)
{
    launch(k_.updateP,
           KernelArgs(k_.updateP).arg(u(l)).arg(p()).arg(pNext()).arg(theta).arg(lambdaTheta).arg(tauTheta)
               .arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::median(int l)
{
    launch(k_.median3x3, KernelArgs(k_.median3x3).arg(u(l)).arg(uNext(l)).arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::upSample(int l)
{
    launch(k_.upSample,
           KernelArgs(k_.upSample).arg(u(l)).arg(u(l - 1)).arg(levelWidth(l)).arg(levelHeight(l))
               .arg(levelWidth(l - 1)).arg(levelHeight(l - 1)),
           levelGlobal(l - 1));
}

void CL_FLOWCalculator::colorCode()
{
    launch(k_.colorCode,
           KernelArgs(k_.colorCode).arg(u(0)).arg(rightDisplay_.get()).arg(colorScale).arg(levelWidth(0))
               .arg(levelHeight(0)),
           WorkSize(workWidth, workHeight));
}

void CL_FLOWCalculator::finish() { QB_CL_CHECK(queue_->finish()); }

void CL_FLOWCalculator::acquireGLObjects()
{
    if (!interop) return;
    QB_CL_CHECK(queue_->acquireGLObject(leftDisplay_.get()));
    QB_CL_CHECK(queue_->acquireGLObject(rightDisplay_.get()));
    QB_CL_CHECK(queue_->finish());
}

void CL_FLOWCalculator::releaseGLObjects()
{
    if (!interop) return;
    QB_CL_CHECK(queue_->releaseGLObject(leftDisplay_.get()));
    QB_CL_CHECK(queue_->releaseGLObject(rightDisplay_.get()));
    QB_CL_CHECK(queue_->finish());
}

void CL_FLOWCalculator::uploadFrame()
{
    if (!planeY || !planeU || !planeV) throw qb::Exception("no frame planes to upload", __FILE__, __LINE__);
    QB_CL_CHECK(queue_->enqueueWriteBuffer(planeY_.get(), planeY, true));
    QB_CL_CHECK(queue_->enqueueWriteBuffer(planeU_.get(), planeU, true));
    QB_CL_CHECK(queue_->enqueueWriteBuffer(planeV_.get(), planeV, true));
    QB_CL_CHECK(queue_->finish());
}

void CL_FLOWCalculator::syncImages()
{
    QB_CL_CHECK(queue_->synchronize(leftDisplay_.get(), false));
    QB_CL_CHECK(queue_->synchronize(rightDisplay_.get(), false));
    QB_CL_CHECK(queue_->finish());
}
