/*
 * Runs the optical-flow frame on an OpenCL device: two display images, three plane buffers and a
 * pyramid of working objects are joined by one in-order queue. init builds the programs first and
 * creates the objects afterwards, so mode, textures, work size and frame layout must be set before
 * it. For each frame, uploadFrame copies the planes to the device and compute hands the calculator
 * to runFrame, which calls back the step methods below. Each step binds its kernel's arguments and
 * enqueues it through launch without waiting; the queue's order makes one step's output ready for
 * the next. With interop, the displays have to be acquired before compute and released after it.
 */
#include "cl_flow_calculator.h"

#include <string>

#include "lx/log.h"
#include "qb/cl/base.h"
#include "qb/cl/program.h"

using qb::WorkSize;
using qb::cl::KernelArgs;

namespace {

// The fused update needs work-groups of a work-item per tile row (update_u_p_rows) or of
// 16 x 16 work-items (update_u_p).
constexpr std::uint64_t kRowsGroupSize = CL_FLOWCalculator::kFusedRows;
constexpr std::uint64_t kSquareGroupSize = 256;
// Bytes of a pipeline pixel: four channels of 8 bits (kImageFormat).
constexpr std::uint64_t kPixelBytes = 4;
constexpr const char* kTexel = "src_cl/tvl1/tvl1_texel.h";
constexpr const char* kFlowCommon = "src_cl/tvl1/tvl1_common.h";

}  // namespace

CL_FLOWCalculator::~CL_FLOWCalculator() = default;

// The mode is checked in buildPrograms, so an unknown one throws before any memory object exists.
// createObjects needs the queue already, because it clears the new objects through it.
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

// Any mode other than kBufferMode gets the image program here and in flowProgramName;
// buildPrograms rejects unknown modes before it calls either.
std::vector<std::string> CL_FLOWCalculator::flowSources(int mode)
{
    if (mode == kBufferMode) return qb::cl::withKernelDialect({kTexel, "src_cl/tvl1/tvl1_bfr.cl", kFlowCommon});
    return qb::cl::withKernelDialect({"src_cl/tvl1/tvl1_img.cl", kFlowCommon});
}

const char* CL_FLOWCalculator::flowProgramName(int mode) { return mode == kBufferMode ? "tvl1_bfr" : "tvl1_img"; }

qb::cl::BuildOptions CL_FLOWCalculator::buildOptions(bool floatImages, bool cpuDevice)
{
    qb::cl::BuildOptions options;
    if (!floatImages) options.define("USE_UNORM");
    // elsewhere the row kernel keeps its small default tile, which fits any device's local memory
    if (cpuDevice) {
        // These have to be the constants that fusedGlobal and the local size in updateUP use: with
        // another tile in the kernel, the number of groups launched would no longer fit the level.
        options.define("TVL1_ROWS_SIDE_X", kFusedColumns);
        options.define("TVL1_ROWS_SIDE_Y", kFusedRows);
    }
    return options;
}

// A tile writes only the pixels inside its four-pixel border, 120 x 24 of 128 x 32, so the level
// is divided by that inner size, rounded up. Across, each tile takes kFusedRows work-items; down,
// it takes one. For 352 x 176 that is 3 tiles by 8, a global size of 96 x 8 and 24 work-groups of
// (32, 1).
qb::WorkSize CL_FLOWCalculator::fusedGlobal(int width, int height)
{
    constexpr int tileX = kFusedColumns - 8, tileY = kFusedRows - 8;
    return qb::WorkSize((width + tileX - 1) / tileX * kFusedRows, (height + tileY - 1) / tileY);
}

void CL_FLOWCalculator::buildPrograms()
{
    if (mode != kBufferMode && mode != kImageMode)
        throw qb::Exception("unknown optical-flow mode " + std::to_string(mode), __FILE__, __LINE__);
    // Buffers hold four bytes per pixel, which has no room for float channels.
    if (floatImages_ && mode != kImageMode)
        throw qb::Exception("float pipeline images in image mode only", __FILE__, __LINE__);
    use8BitImages = !floatImages_;
    const cl_device_id device = context_->device(0);
    const qb::cl::BuildOptions options = buildOptions(floatImages_, qb::cl::isCPUDevice(device));
    const std::string suffix = floatImages_ ? "_float" : "";
    qb::cl::Program* ogg = context_->createProgram(kOggProgramName + suffix, oggSources(), options);
    qb::cl::Program* flow = context_->createProgram(flowProgramName(mode) + suffix, flowSources(mode), options);
    k_.oggDecode = ogg->kernel(buffers() ? "oggDecodeBfr" : "oggDecodeImg");
    k_.find([flow](const char* name) { return flow->kernel(name); });
    updateUPRows_ = flow->kernel("update_u_p_rows");
    // The row kernel's local memory use depends on the tile it was compiled with, so the choice
    // can only be made after the build.
    updatesByRows_ = updatesByRows(qb::cl::isCPUDevice(device),
                                   qb::cl::getDeviceInfoULong(device, CL_DEVICE_LOCAL_MEM_SIZE),
                                   updateUPRows_->localMemSize());
    const qb::cl::Kernel* fused = updatesByRows_ ? updateUPRows_ : k_.updateUP;
    // Tests the kernel that updateUP would launch, against 32 work-items for the row kernel or 256
    // for the square one. If the device allows fewer, fusedUpdate is switched off, whatever the
    // caller asked for in setup.
    if (fused->maxWorkGroupSize() < (updatesByRows_ ? kRowsGroupSize : kSquareGroupSize)) {
        fusedUpdate = false;
        lx::log::Logger::log(lx::log::kInfo, "LDS PATH FALSE");
    }
}

// Both kinds come back as a Buffer pointer, so frames and levels are stored and bound alike in
// either mode. kPixelBytes comes first in the product to keep the multiplication in 64 bits.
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
    // The mode decides the cast: outside buffer mode, makePixels has created every such object as
    // an Image2D. The mode must therefore not change once the objects exist.
    if (buffers())
        QB_CL_CHECK(queue_->clearBuffer(pixels, false));
    else
        QB_CL_CHECK(queue_->clearImage(static_cast<qb::cl::Image2D*>(pixels)));
}

std::unique_ptr<qb::cl::Buffer> CL_FLOWCalculator::makeFlowBuffer(int width, int height)
{
    // Two floats per pixel, 8 bytes: a 352 x 176 level takes 495616 bytes. The cast widens the
    // product before it can overflow an int.
    const std::uint64_t bytes = std::uint64_t(width) * height * 2 * sizeof(float);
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
    // The plane sizes are those of the frame layout at this moment; uploadFrame later fills these
    // same buffers, so a larger layout needs a new init.
    planeY_ = plane(planeSizeY());
    planeU_ = plane(planeSizeU());
    planeV_ = plane(planeSizeV());
    const auto flow = [this](int width, int height) { return makeFlowBuffer(width, height); };
    const auto pixels = [this](int width, int height) { return makePixels(width, height); };
    objects_.create(*this, flow, pixels, pixels);
    // OpenCL memory created without host data has undefined contents, and the first frame has no
    // predecessor to have filled it.
    objects_.clearForFirstFrame([this](qb::cl::Buffer* level) { clearPixels(level); },
                                [this](qb::cl::Buffer* flow) { QB_CL_CHECK(queue_->clearBuffer(flow, false)); });
    // Waits for the clears, so that init returns with the objects ready.
    QB_CL_CHECK(queue_->finish());
}

// Passes the calculator as its own TVL1FrameKernels; the private overrides below are reached
// through that interface.
void CL_FLOWCalculator::compute() { runFrame(*this); }

// The two components of a pixel are interleaved: pixel i has x at 2 * i and y at 2 * i + 1. Level
// 0 of 352 x 176 gives 123904 floats.
std::vector<float> CL_FLOWCalculator::readFlow(int level) const
{
    std::vector<float> values(std::size_t(levelWidth(level)) * levelHeight(level) * 2);
    QB_CL_CHECK(queue_->enqueueReadBuffer(flow(level), values.data(), false));
    return values;
}

void CL_FLOWCalculator::launch(qb::cl::Kernel* kernel, const KernelArgs& args, const WorkSize& global,
                               const WorkSize& local)
{
    // A failed argument is reported here, before the kernel can be enqueued with an incomplete
    // set.
    QB_CL_CHECK(args.status());
    QB_CL_CHECK(queue_->enqueueNDRange(kernel, global, local));
}

// Writes the decoded picture both to the current frame object, where gauss picks it up, and to the
// left display. The work size is passed unpadded with 8 x 8 groups, so both sides should be
// multiples of 8, as OpenCL 1.x demands.
void CL_FLOWCalculator::oggDecode()
{
    launch(k_.oggDecode,
           KernelArgs(k_.oggDecode).arg(frame_[slots.frame].get()).arg(leftDisplay_.get()).arg(planeY_.get())
               .arg(planeU_.get()).arg(planeV_.get()).arg(strideY).arg(strideU).arg(strideV).arg(hdec).arg(vdec),
           WorkSize(workWidth, workHeight));
}

// Source, target and sizes are those of level 0 whatever l is; only the global size follows l, so
// the launch fits its target for l = 0.
void CL_FLOWCalculator::gauss(int l)
{
    launch(k_.gauss5x5,
           KernelArgs(k_.gauss5x5).arg(frame_[slots.frame].get()).arg(objects_.pyramidB(0)).arg(levelWidth(0))
               .arg(levelHeight(0)),
           levelGlobal(l));
}

// Needs l >= 1 and level l - 1 already filled. The kernel is told the source's size, while the
// launch covers the smaller target.
void CL_FLOWCalculator::downSample(int l)
{
    launch(k_.downSample,
           KernelArgs(k_.downSample).arg(objects_.pyramidB(l - 1)).arg(objects_.pyramidB(l)).arg(levelWidth(l - 1))
               .arg(levelHeight(l - 1)),
           levelGlobal(l));
}

void CL_FLOWCalculator::initU(int l)
{
    launch(k_.initU, KernelArgs(k_.initU).arg(objects_.u(l)).arg(levelWidth(l)).arg(levelHeight(l)), levelGlobal(l));
}

// p() takes no level, nor do warp() and residual(): the levels share these objects, so each
// level's values must be used up before the next level's steps overwrite them.
void CL_FLOWCalculator::gradInitP(int l)
{
    launch(k_.gradInitP,
           KernelArgs(k_.gradInitP).arg(objects_.pyramidB(l)).arg(objects_.gradient(l)).arg(objects_.p())
               .arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::warping(int l)
{
    launch(k_.warping,
           KernelArgs(k_.warping).arg(objects_.gradient(l)).arg(objects_.u(l)).arg(objects_.warp()).arg(levelWidth(l))
               .arg(levelHeight(l)),
           levelGlobal(l));
}

// Reads the warp object, so it has to follow warping of the same level.
void CL_FLOWCalculator::gradRhoC(int l)
{
    launch(k_.gradRhoC,
           KernelArgs(k_.gradRhoC).arg(objects_.pyramidA(l)).arg(objects_.warp()).arg(objects_.u(l))
               .arg(objects_.residual()).arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

// An exact fit counts: tiles of 174080 bytes run by rows on a CPU device with 174080 bytes of
// local memory, but not on one with 65536.
bool CL_FLOWCalculator::updatesByRows(bool cpuDevice, std::uint64_t deviceLocalBytes, std::uint64_t kernelLocalBytes)
{
    return cpuDevice && kernelLocalBytes <= deviceLocalBytes;
}

void CL_FLOWCalculator::updateUP(int l)
{
    if (!updatesByRows_) {
        // The global size is twice the level in each direction, so each 16 x 16 group accounts for
        // 8 x 8 pixels and neighbouring groups overlap. A 352 x 176 level gives 704 x 352
        // work-items before padding, or 44 x 22 groups.
        launch(k_.updateUP,
               KernelArgs(k_.updateUP).arg(objects_.warp()).arg(objects_.residual()).arg(objects_.p())
                   .arg(objects_.u(l)).arg(objects_.pNext()).arg(objects_.uNext(l)).arg(theta).arg(lambdaTheta)
                   .arg(tauTheta).arg(levelWidth(l)).arg(levelHeight(l)),
               WorkSize(padded(2 * levelWidth(l)), padded(2 * levelHeight(l))), WorkSize(16, 16));
        return;
    }
    launch(updateUPRows_,
           KernelArgs(updateUPRows_).arg(objects_.warp()).arg(objects_.residual()).arg(objects_.p()).arg(objects_.u(l))
               .arg(objects_.pNext()).arg(objects_.uNext(l)).arg(theta).arg(lambdaTheta).arg(tauTheta)
               .arg(levelWidth(l)).arg(levelHeight(l)),
           fusedGlobal(levelWidth(l), levelHeight(l)), WorkSize(kFusedRows, 1));
}

// Unlike the fused update, this takes no uNext; the dual values are left to updateP, which
// receives pNext as well.
void CL_FLOWCalculator::updateU(int l)
{
    launch(k_.updateU,
           KernelArgs(k_.updateU).arg(objects_.warp()).arg(objects_.residual()).arg(objects_.p()).arg(objects_.u(l))
               .arg(theta).arg(lambdaTheta).arg(tauTheta).arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::updateP(int l)
{
    launch(k_.updateP,
           KernelArgs(k_.updateP).arg(objects_.u(l)).arg(objects_.p()).arg(objects_.pNext()).arg(theta).arg(lambdaTheta)
               .arg(tauTheta).arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

void CL_FLOWCalculator::median(int l)
{
    launch(k_.median3x3,
           KernelArgs(k_.median3x3).arg(objects_.u(l)).arg(objects_.uNext(l)).arg(levelWidth(l)).arg(levelHeight(l)),
           levelGlobal(l));
}

// Needs l >= 1. The launch covers the finer level l - 1, whose flow is the target, and the kernel
// gets both sizes to map between them.
void CL_FLOWCalculator::upSample(int l)
{
    launch(k_.upSample,
           KernelArgs(k_.upSample).arg(objects_.u(l)).arg(objects_.u(l - 1)).arg(levelWidth(l)).arg(levelHeight(l))
               .arg(levelWidth(l - 1)).arg(levelHeight(l - 1)),
           levelGlobal(l - 1));
}

void CL_FLOWCalculator::colorCode()
{
    launch(k_.colorCode,
           KernelArgs(k_.colorCode).arg(objects_.u(0)).arg(rightDisplay_.get()).arg(colorScale).arg(levelWidth(0))
               .arg(levelHeight(0)),
           WorkSize(workWidth, workHeight));
}

void CL_FLOWCalculator::finish() { QB_CL_CHECK(queue_->finish()); }

template <class Call>
void CL_FLOWCalculator::eachDisplay(Call call)
{
    // Both calls are enqueued before the single wait, so one finish serves the two displays.
    QB_CL_CHECK(call(leftDisplay_.get()));
    QB_CL_CHECK(call(rightDisplay_.get()));
    QB_CL_CHECK(queue_->finish());
}

void CL_FLOWCalculator::acquireGLObjects()
{
    if (interop) eachDisplay([this](qb::cl::Image2D* display) { return queue_->acquireGLObject(display); });
}

void CL_FLOWCalculator::releaseGLObjects()
{
    if (interop) eachDisplay([this](qb::cl::Image2D* display) { return queue_->releaseGLObject(display); });
}

// The final finish completes the three writes, so the caller may reuse or free its planes once
// this returns.
void CL_FLOWCalculator::uploadFrame()
{
    if (!planeY || !planeU || !planeV) throw qb::Exception("no frame planes to upload", __FILE__, __LINE__);
    QB_CL_CHECK(queue_->enqueueWriteBuffer(planeY_.get(), planeY, true));
    QB_CL_CHECK(queue_->enqueueWriteBuffer(planeU_.get(), planeU, true));
    QB_CL_CHECK(queue_->enqueueWriteBuffer(planeV_.get(), planeV, true));
    QB_CL_CHECK(queue_->finish());
}

// Runs with or without interop, unlike the acquire and release above.
void CL_FLOWCalculator::syncImages()
{
    eachDisplay([this](qb::cl::Image2D* display) { return queue_->synchronize(display, false); });
}
