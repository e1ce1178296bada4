/*
 * Computes image flow over a pyramid of levels on CUDA, where each step method binds the arguments
 * of one kernel and launches it on the single stream. init comes first, because it makes the
 * stream, kernels, images and buffers the steps use. uploadFrame's planes pass through oggDecode
 * into a frame image, then gauss and downSample build the pyramid from it. The flow is worked out
 * per level from gradient, warp and residual, carried to the next finer level by upSample, and
 * drawn by colorCode. With interop on, the displays have to be mapped around the kernels that
 * write them; syncImages serves the other mode.
 */
#include "cu_flow_calculator.h"

#include <string>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"

using qb::WorkSize;
using qb::cu::Buffer;
using qb::cu::Image2D;
using qb::cu::KernelArgs;

namespace {

const std::string kFailure = "[CU_FLOWCalculator] ";

}  // namespace

CU_FLOWCalculator::CU_FLOWCalculator() : objects_(slots) {}

CU_FLOWCalculator::~CU_FLOWCalculator() = default;  // the per-level objects release themselves

// The order matters: buildPrograms needs the context, and createObjects needs the stream, the
// memory objects and the interop flag for the display images. Building the programs first also
// rejects an unsupported mode before anything is allocated.
void CU_FLOWCalculator::init(qb::cu::Context& context, bool interop_)
{
    interop = interop_;
    context_ = &context;
    stream_ = context_->createStream(0);
    memory_ = qb::cu::Environment::instance()->memoryObjects();
    buildPrograms();
    createObjects();
}

void CU_FLOWCalculator::buildPrograms()
{
    if (mode != kImageMode) QB_CU_FAIL(kFailure + "only the image mode runs on CUDA, not mode " + std::to_string(mode));
    // the flow module stores float4 texels: an 8-bit array would take them at the wrong
    // places and trap past a quarter of its width
    if (use8BitImages) QB_CU_FAIL(kFailure + "8-bit images: " + kFlowModule + " works on four-channel float images");
    qb::cu::Program* ogg = context_->getProgram("tvl1_ogg", kOggModule);
    qb::cu::Program* flow = context_->getProgram("tvl1_img", kFlowModule);
    // The decoder lives in a module of its own, so it is looked up apart from the flow kernels,
    // which k_.find fetches by name through the lambda.
    k_.oggDecode = QB_CU_KERNEL(ogg, "tvl1_ogg", "oggDecodeImg");
    k_.find([flow](const char* name) { return QB_CU_KERNEL(flow, "tvl1_img", name); });
}

// The last constructor argument asks for a device-only image, hence the inverted hostCopy.
std::unique_ptr<Image2D> CU_FLOWCalculator::makeImage(int width, int height, bool hostCopy)
{
    return std::make_unique<Image2D>(0, static_cast<std::int32_t>(kImageFormat), width, height, nullptr, 0, nullptr,
                                     false, !hostCopy);
}

std::unique_ptr<Buffer> CU_FLOWCalculator::makeFlowBuffer(int width, int height)
{
    // Two floats per pixel: a 64 by 32 level takes 64 * 32 * 2 * 4 = 16384 bytes. Widening before
    // the multiplication keeps the product out of int range limits.
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 2 * sizeof(float);
    return std::make_unique<Buffer>(0, bytes, nullptr, 0, nullptr, false, true);
}

void CU_FLOWCalculator::createObjects()
{
    if (!leftTexture || !rightTexture) QB_CU_FAIL(kFailure + "display textures not set");
    // Over the textures in either mode: shared when interop is on, otherwise with a host copy
    // through which syncImages updates the textures.
    leftDisplay_ = qb::cu::createImage2D(memory_, *leftTexture, stream_, interop, 0);
    rightDisplay_ = qb::cu::createImage2D(memory_, *rightTexture, stream_, interop, 0);
    const auto format = static_cast<std::int32_t>(kImageFormat);
    // The loop variable is a reference to the pointer, so the new images are stored in frame_
    // itself.
    for (Image2D*& frame : frame_) frame = qb::cu::createDeviceOnlyImage2D(memory_, format, workWidth, workHeight);
    planeY_ = qb::cu::createDeviceOnlyBuffer(memory_, planeSizeY());
    planeU_ = qb::cu::createDeviceOnlyBuffer(memory_, planeSizeU());
    planeV_ = qb::cu::createDeviceOnlyBuffer(memory_, planeSizeV());
    // the pyramids with a host copy, through which they are cleared
    objects_.create(
        *this, [this](int width, int height) { return makeFlowBuffer(width, height); },
        [this](int width, int height) { return makeImage(width, height, true); },
        [this](int width, int height) { return makeImage(width, height); });
    // The kernels here write pyramidB while gradRhoC reads pyramidA, so the first frame would
    // otherwise compare against undefined image contents. The clears are queued and waited for
    // together below.
    objects_.clearForFirstFrame([this](Image2D* level) { QB_CU_CHECK(stream_->clearImage(level, false)); },
                                [this](Buffer* flow) { QB_CU_CHECK(stream_->clearBuffer(flow, false)); });
    QB_CU_CHECK(stream_->synchronize());
}

void CU_FLOWCalculator::compute() { runFrame(*this); }

void CU_FLOWCalculator::launch(qb::cu::Kernel* kernel, const WorkSize& global, const WorkSize& local)
{
    QB_CU_CHECK(stream_->launch(kernel, global, local));
}

// One launch fills both the working frame and the left display, so with interop on the display
// must already be mapped.
void CU_FLOWCalculator::oggDecode()
{
    KernelArgs(k_.oggDecode)
        .arg(frame_[slots.frame]->writeHandle())
        .arg(leftDisplay_->writeHandle())
        .arg(planeY_)
        .arg(planeU_)
        .arg(planeV_)
        .arg(&strideY)
        .arg(&strideU)
        .arg(&strideV)
        .arg(&hdec)
        .arg(&vdec);
    launch(k_.oggDecode, WorkSize(workWidth, workHeight));
}

// Meant for l = 0: the output image and the sizes are fixed to level 0, and l affects nothing but
// the launch grid.
void CU_FLOWCalculator::gauss(int l)
{
    KernelArgs(k_.gauss5x5)
        .arg(frame_[slots.frame]->readHandle())
        .arg(objects_.pyramidB(0)->writeHandle())
        .arg(&levelWidths[0])
        .arg(&levelHeights[0]);
    launch(k_.gauss5x5, levelGlobal(l));
}

// Needs l of at least 1. The sizes passed are those of the source level, while the grid covers the
// destination: l = 1 reads level 0 and runs over level 1.
void CU_FLOWCalculator::downSample(int l)
{
    KernelArgs(k_.downSample)
        .arg(objects_.pyramidB(l - 1)->readHandle())
        .arg(objects_.pyramidB(l)->writeHandle())
        .arg(&levelWidths[l - 1])
        .arg(&levelHeights[l - 1]);
    launch(k_.downSample, levelGlobal(l));
}

void CU_FLOWCalculator::initU(int l)
{
    KernelArgs(k_.initU).arg(objects_.u(l)).arg(&levelWidths[l]).arg(&levelHeights[l]);
    launch(k_.initU, levelGlobal(l));
}

// Writes the gradient of this level and also p, which has no level index. The same p image serves
// all levels, so this has to run again on each level before the update steps read p.
void CU_FLOWCalculator::gradInitP(int l)
{
    KernelArgs(k_.gradInitP)
        .arg(objects_.pyramidB(l)->readHandle())
        .arg(objects_.gradient(l)->writeHandle())
        .arg(objects_.p()->writeHandle())
        .arg(&levelWidths[l])
        .arg(&levelHeights[l]);
    launch(k_.gradInitP, levelGlobal(l));
}

// The warp image is shared between levels too, so gradRhoC and the updates must follow a warping
// of their own level.
void CU_FLOWCalculator::warping(int l)
{
    KernelArgs(k_.warping)
        .arg(objects_.gradient(l)->readHandle())
        .arg(objects_.u(l))
        .arg(objects_.warp()->writeHandle())
        .arg(&levelWidths[l])
        .arg(&levelHeights[l]);
    launch(k_.warping, levelGlobal(l));
}

// Combines the other pyramid, A, with the warp made from B's gradient, and leaves the result in
// the residual buffer for the update steps.
void CU_FLOWCalculator::gradRhoC(int l)
{
    KernelArgs(k_.gradRhoC)
        .arg(objects_.pyramidA(l)->readHandle())
        .arg(objects_.warp()->readHandle())
        .arg(objects_.u(l))
        .arg(objects_.residual())
        .arg(&levelWidths[l])
        .arg(&levelHeights[l]);
    launch(k_.gradRhoC, levelGlobal(l));
}

// Reads the current p and u and writes pNext and uNext. This method does not exchange the pairs,
// so a step that reads p() or u(l) sees the new values only after current and next have been
// swapped.
void CU_FLOWCalculator::updateUP(int l)
{
    KernelArgs(k_.updateUP)
        .arg(objects_.warp()->readHandle())
        .arg(objects_.residual())
        .arg(objects_.p()->readHandle())
        .arg(objects_.u(l))
        .arg(objects_.pNext()->writeHandle())
        .arg(objects_.uNext(l))
        .arg(&theta)
        .arg(&lambdaTheta)
        .arg(&tauTheta)
        .arg(&levelWidths[l])
        .arg(&levelHeights[l]);
    // The grid is twice the level in each direction, in groups of 16 by 16. Before padding, a 64
    // by 32 level gives 128 by 64 work items, or 8 by 4 groups, one for every 8 by 8 pixels.
    launch(k_.updateUP, WorkSize(padded(2 * levelWidth(l)), padded(2 * levelHeight(l))), WorkSize(16, 16));
}

// Unlike updateUP, this binds no uNext: the flow is updated in place, and updateP launched after
// it on the same stream reads the new values.
void CU_FLOWCalculator::updateU(int l)
{
    KernelArgs(k_.updateU)
        .arg(objects_.warp()->readHandle())
        .arg(objects_.residual())
        .arg(objects_.p()->readHandle())
        .arg(objects_.u(l))
        .arg(&theta)
        .arg(&lambdaTheta)
        .arg(&tauTheta)
        .arg(&levelWidths[l])
        .arg(&levelHeights[l]);
    launch(k_.updateU, levelGlobal(l));
}

void CU_FLOWCalculator::updateP(int l)
{
    KernelArgs(k_.updateP)
        .arg(objects_.u(l))
        .arg(objects_.p()->readHandle())
        .arg(objects_.pNext()->writeHandle())
        .arg(&theta)
        .arg(&lambdaTheta)
        .arg(&tauTheta)
        .arg(&levelWidths[l])
        .arg(&levelHeights[l]);
    launch(k_.updateP, levelGlobal(l));
}

// A 3 by 3 filter needs its neighbours unfiltered, so the output goes to uNext rather than back
// into u.
void CU_FLOWCalculator::median(int l)
{
    KernelArgs(k_.median3x3).arg(objects_.u(l)).arg(objects_.uNext(l)).arg(&levelWidths[l]).arg(&levelHeights[l]);
    launch(k_.median3x3, levelGlobal(l));
}

// Goes from level l to the finer l - 1, so l must be at least 1. The grid is that of the target: l
// = 2 reads u(2) and fills u(1) over level 1's size.
void CU_FLOWCalculator::upSample(int l)
{
    KernelArgs(k_.upSample)
        .arg(objects_.u(l))
        .arg(objects_.u(l - 1))
        .arg(&levelWidths[l])
        .arg(&levelHeights[l])
        .arg(&levelWidths[l - 1])
        .arg(&levelHeights[l - 1]);
    launch(k_.upSample, levelGlobal(l - 1));
}

void CU_FLOWCalculator::colorCode()
{
    KernelArgs(k_.colorCode)
        .arg(objects_.u(0))
        .arg(rightDisplay_->writeHandle())
        .arg(&colorScale)
        .arg(&levelWidths[0])
        .arg(&levelHeights[0]);
    launch(k_.colorCode, WorkSize(workWidth, workHeight));
}

void CU_FLOWCalculator::finish() { QB_CU_CHECK(stream_->synchronize()); }

// Queues the call for both displays and then waits once, so the operation is complete on return.
template <class Call>
void CU_FLOWCalculator::eachDisplay(Call call)
{
    QB_CU_CHECK(call(leftDisplay_));
    QB_CU_CHECK(call(rightDisplay_));
    QB_CU_CHECK(stream_->synchronize());
}

void CU_FLOWCalculator::acquireGLObjects()
{
    if (interop) eachDisplay([this](Image2D* display) { return stream_->mapImage(display); });
}

void CU_FLOWCalculator::releaseGLObjects()
{
    if (interop) eachDisplay([this](Image2D* display) { return stream_->unmap(display); });
}

// The writes do not block, so the host planes must stay unchanged until the final synchronize;
// after it the caller may reuse them.
void CU_FLOWCalculator::uploadFrame()
{
    if (!planeY || !planeU || !planeV) QB_CU_FAIL(kFailure + "no frame planes to upload");
    QB_CU_CHECK(stream_->writeBuffer(planeY_, planeY, false));
    QB_CU_CHECK(stream_->writeBuffer(planeU_, planeU, false));
    QB_CU_CHECK(stream_->writeBuffer(planeV_, planeV, false));
    QB_CU_CHECK(stream_->synchronize());
}

// Has no interop test of its own: it relies on the host copies the displays get when interop is
// off.
void CU_FLOWCalculator::syncImages()
{
    eachDisplay([this](Image2D* display) { return stream_->downloadImage(display, false); });
}
