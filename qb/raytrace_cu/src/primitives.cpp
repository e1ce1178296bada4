/*
 * Binds the launch plans to real CUDA kernels and buffers. init loads the program and its kernels,
 * setup fixes the sizes, setBuffers fills the slot list, and run builds the plan afresh and queues
 * it step by step on the stream. A count of 0 marks an object that is not set up: setBuffers then
 * does nothing, and run throws from the plan's own size check. The point reduction wraps a box
 * reduction and feeds it through buffers of its own.
 */
#include "qb/raytrace_cu/primitives.h"

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/exception.h"
#include "qb/resources.h"

using qb::cu::Buffer;

namespace qb {
namespace rtm {

namespace {

// A buffer of its own (no host data; a host copy of its own).
std::unique_ptr<Buffer> ownBuffer(std::uint64_t bytes)
{
    return std::make_unique<Buffer>(bytes, nullptr, 0u, nullptr, 0, false);
}

}  // namespace

// The names are kept as bare pointers, so they must outlive the object; the constructors here pass
// string literals.
PrimitiveBase::PrimitiveBase(const char* owner, const char* programName, std::vector<const char*> kernelNames)
    : owner_(owner), programName_(programName), kernelNames_(std::move(kernelNames))
{
}

PrimitiveBase::~PrimitiveBase() = default;

void PrimitiveBase::load(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream,
                         const std::string& file)
{
    deviceIndex_ = deviceIndex;
    context_ = context;
    stream_ = stream;
    program_ = context->getProgram(programName_, file);
    // kernels_ is filled in the order of kernelNames_, and kernel() relies on equal indices. If a
    // kernel is missing, the list stays short and the later names count as not loaded.
    kernels_.clear();
    for (const char* name : kernelNames_) {
        qb::cu::Kernel* k = program_->getKernel(name);
        if (!k)
            throw qb::Exception(std::string("[") + owner_ + "] Error: kernel " + name + " missing from " + file,
                                __FILE__, __LINE__);
        kernels_.push_back(k);
    }
}

qb::cu::Kernel* PrimitiveBase::kernel(const std::string& name) const
{
    // The second condition catches a known name before init has filled kernels_.
    for (std::size_t i = 0; i < kernelNames_.size(); ++i)
        if (name == kernelNames_[i] && i < kernels_.size()) return kernels_[i];
    throw qb::Exception(std::string("[") + owner_ + "] Error: kernel " + name + " not loaded (init first)", __FILE__,
                        __LINE__);
}

void PrimitiveBase::launch(const PlannedLaunch& step, const std::vector<Buffer*>& slots)
{
    qb::cu::Kernel* k = kernel(step.kernel);
    // Arguments are set anew for each step, since steps of one plan can share a kernel: successive
    // bitonicMergeGlobal launches differ only in size and stride.
    for (std::size_t i = 0; i < step.args.size(); ++i) {
        const PlanArg& a = step.args[i];
        if (a.kind == PlanArg::kInt) {
            k->setArg(i, &a.value);
            continue;
        }
        // A slot beyond the list and an empty slot are refused alike, before this step is queued.
        Buffer* b = std::size_t(a.value) < slots.size() ? slots[std::size_t(a.value)] : nullptr;
        if (!b)
            throw qb::Exception(std::string("[") + owner_ + "] Error: " + step.kernel + " argument " +
                                    std::to_string(i) + " has no buffer bound (setBuffers first)",
                                __FILE__, __LINE__);
        k->setArg(i, b);
    }
    QB_CU_CHECK(stream_->launch(k, qb::WorkSize(step.global), qb::WorkSize(step.local)));
}

std::int64_t LevelBuffers::setup(const char* owner, std::int32_t count, std::int32_t blockSize,
                                 std::uint64_t elementBytes)
{
    // Computed before clear(), so a refused size leaves the existing levels and buffers untouched.
    Levels computed = qb::rtm::levels(owner, count, blockSize);
    clear();
    levels = std::move(computed);
    const std::int32_t L = levels.levelCount();
    slots.assign(std::size_t(L) + 1, nullptr);
    std::int64_t bytes = 0;
    // Slots 0 and L stay null for the owner to fill. For 100000 four-byte elements in blocks of
    // 128, slots 1 and 2 get 782 * 4 = 3128 and 7 * 4 = 28 bytes, and 3156 is returned. A single
    // level creates nothing.
    for (std::int32_t i = 1; i < L; ++i) {
        const std::uint64_t size = elementBytes * std::uint64_t(levels.counts[std::size_t(i)]);
        slots[std::size_t(i)] = extraBuffer(size);
        bytes += std::int64_t(size);
    }
    return bytes;
}

Buffer* LevelBuffers::extraBuffer(std::uint64_t bytes)
{
    // The returned pointer survives later growth of own_, because the vector moves only the
    // unique_ptrs. It dies with clear().
    own_.push_back(ownBuffer(bytes));
    return own_.back().get();
}

void LevelBuffers::clear()
{
    slots.clear();
    own_.clear();
    levels = {};
}

void PrimitiveBase::launch(const LaunchPlan& plan, const std::vector<Buffer*>& slots)
{
    // Slots are checked step by step, so when a later step throws, the earlier ones are already
    // queued.
    for (const PlannedLaunch& step : plan) launch(step, slots);
}

}  // namespace rtm
}  // namespace qb

using qb::rtm::LaunchPlan;

// ---- sort

CURTM_BitonicMerge_INT::CURTM_BitonicMerge_INT()
    : PrimitiveBase("CURTM_BitonicMerge_INT", kProgram,
                    {"bitonicLocal", "bitonicLocalEx", "bitonicMergeLocal", "bitonicMergeGlobal"})
{
}

void CURTM_BitonicMerge_INT::init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream)
{
    // The two parts are joined without a separator, so a non-empty read path has to end with one.
    load(deviceIndex, context, stream, qb::Resources::instance().readPath() + kFile);
}

void CURTM_BitonicMerge_INT::setup(std::int32_t count, std::int32_t blockSize)
{
    qb::rtm::checkSortCount(owner_, count);
    count_ = count;
    blockSize_ = blockSize;
}

void CURTM_BitonicMerge_INT::setBuffers(Buffer* data)
{
    // The binding outlives another setup, so after a larger count the buffer must be large enough
    // for it or be bound again.
    if (count_ != 0) data_ = data;
}

void CURTM_BitonicMerge_INT::run()
{
    const LaunchPlan plan = qb::rtm::bitonicPlan(count_);
    launch(plan, {data_});
}

void CURTM_BitonicMerge_INT::release()
{
    // The program and kernels stay loaded, so a new setup needs no new init.
    data_ = nullptr;
    count_ = 0;
    blockSize_ = 0;
}

// ---- scan

CURTM_Scan_INTSUM::CURTM_Scan_INTSUM() : PrimitiveBase("CURTM_Scan_INTSUM", kProgram, {"scanTraverse_INT", "scanBlockAdd_INT"})
{
}

CURTM_Scan_INTSUM::~CURTM_Scan_INTSUM() = default;

void CURTM_Scan_INTSUM::init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream,
                             const std::string& dataFolder)
{
    load(deviceIndex, context, stream, dataFolder + kFile);
}

void CURTM_Scan_INTSUM::setup(std::int32_t count, std::int32_t blockSize)
{
    // Checks the sizes before release() discards anything, so a refused call keeps the old setup
    // working. A successful one drops the bindings, and setBuffers must follow.
    qb::rtm::levels(owner_, count, blockSize);
    release();
    levels_.setup(owner_, count, blockSize, sizeof(std::int32_t));
    count_ = count;
    blockSize_ = blockSize;
}

void CURTM_Scan_INTSUM::setBuffers(Buffer* input, Buffer* output, Buffer* total)
{
    // Without a setup the slot list is empty, and front() and back() below would be undefined.
    // After one it has at least two entries, so input and total never share a slot.
    if (count_ == 0) return;
    input_ = input;
    output_ = output;
    inPlace_ = output == nullptr;
    levels_.slots.front() = inPlace_ ? input : output;
    externalTotal_ = total != nullptr;
    levels_.slots.back() = externalTotal_ ? total : levels_.extraBuffer(sizeof(std::int32_t));
}

void CURTM_Scan_INTSUM::run()
{
    const LaunchPlan plan = qb::rtm::scanPlan(qb::rtm::levels(owner_, count_, blockSize_), blockSize_);
    // The kernels work on slot 0, which is the output here, so the input is copied in at each run
    // and repeated runs give the same sums. In place, a second run would sum the sums. The copy
    // takes the input's full size, so the output must be at least as large.
    if (!inPlace_ && input_ && output_)
        QB_CU_CHECK(cudaw::cuMemcpyDtoD(output_->devicePointer, input_->devicePointer, input_->size));
    launch(plan, levels_.slots);
}

void CURTM_Scan_INTSUM::release()
{
    levels_.clear();
    input_ = output_ = nullptr;
    inPlace_ = externalTotal_ = false;
    count_ = 0;
    blockSize_ = 0;
}

// ---- box reduction

CURTM_Reduction_AABB::CURTM_Reduction_AABB() : PrimitiveBase("CURTM_Reduction_AABB", kProgram, {"reduction_AABB"}) {}

CURTM_Reduction_AABB::~CURTM_Reduction_AABB() = default;

void CURTM_Reduction_AABB::init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream)
{
    init(deviceIndex, context, stream, qb::Resources::instance().readPath() + kFile);
}

void CURTM_Reduction_AABB::init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream,
                                const std::string& file)
{
    load(deviceIndex, context, stream, file);
}

void CURTM_Reduction_AABB::setup(std::int32_t count, std::int32_t blockSize, std::int64_t& byteCounter)
{
    qb::rtm::levels(owner_, count, blockSize);
    release();
    // Only the inner levels are counted: 1000 boxes in blocks of 128 add 8 * 32 = 256 bytes.
    // release() does not subtract them again.
    byteCounter += levels_.setup(owner_, count, blockSize, qb::rtm::kBoxBytes);
    count_ = count;
    blockSize_ = blockSize;
}

void CURTM_Reduction_AABB::setBuffers(Buffer* input, Buffer* output)
{
    if (count_ == 0) return;
    // Null buffers are accepted here and refused only when run reaches the step that uses them.
    levels_.slots.front() = input;
    levels_.slots.back() = output;
}

void CURTM_Reduction_AABB::run()
{
    launch(qb::rtm::reductionPlan(qb::rtm::levels(owner_, count_, blockSize_), blockSize_), levels_.slots);
}

void CURTM_Reduction_AABB::release()
{
    levels_.clear();
    count_ = 0;
    blockSize_ = 0;
}

// ---- point reduction

CURTM_Reduction_F4MINMAX::CURTM_Reduction_F4MINMAX()
    : PrimitiveBase("CURTM_Reduction_F4MINMAX", kProgram, {"extend_f4", "collapse_f4"})
{
}

CURTM_Reduction_F4MINMAX::~CURTM_Reduction_F4MINMAX() = default;

void CURTM_Reduction_F4MINMAX::init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream)
{
    load(deviceIndex, context, stream, qb::Resources::instance().readPath() + kFile);
    // A repeated init replaces the box reduction along with its levels and bindings, so setBuffers
    // has to be called again.
    boxes_ = std::make_unique<CURTM_Reduction_AABB>();
    boxes_->init(deviceIndex, context, stream);
}

void CURTM_Reduction_F4MINMAX::setup(std::int32_t count, std::int32_t blockSize)
{
    qb::rtm::levels(owner_, count, blockSize);
    // Only the sizes change here. The per-point boxes are still those of the previous count until
    // setBuffers recreates them, so call it after every setup.
    count_ = count;
    blockSize_ = blockSize;
}

void CURTM_Reduction_F4MINMAX::setBuffers(Buffer* smallest, Buffer* largest, Buffer* points)
{
    if (count_ == 0) return;
    if (!boxes_)
        throw qb::Exception("[CURTM_Reduction_F4MINMAX] Error: setBuffers before init", __FILE__, __LINE__);
    smallest_ = smallest;
    largest_ = largest;
    points_ = points;
    result_ = qb::rtm::ownBuffer(qb::rtm::kBoxBytes);
    // One box of 32 bytes per point, so 1000 points take 32000 bytes.
    pointBoxes_ = qb::rtm::ownBuffer(qb::rtm::kBoxBytes * std::uint64_t(count_));
    // The box reduction insists on a byte counter; this one's value goes nowhere.
    std::int64_t dropped = 0;
    // Must come before the setBuffers below, as it clears the slot list. The block size given to
    // this class affects only the extend step, not the box reduction.
    boxes_->setup(count_, qb::rtm::kPointBoxBlockSize, dropped);
    boxes_->setBuffers(pointBoxes_.get(), result_.get());
}

void CURTM_Reduction_F4MINMAX::run()
{
    const qb::rtm::PlannedLaunch extend = qb::rtm::extendPointsLaunch(count_, blockSize_);
    // The order matches the slot numbers used by extendPointsLaunch and collapseBoxLaunch.
    const std::vector<Buffer*> slots = {points_, pointBoxes_.get(), result_.get(), smallest_, largest_};
    launch(extend, slots);
    // Reads the per-point boxes from the step before and writes the result box that the collapse
    // step splits into two corners. The three parts rely on sharing one stream, which init passed
    // on to the box reduction.
    boxes_->run();
    launch(qb::rtm::collapseBoxLaunch(), slots);
}

void CURTM_Reduction_F4MINMAX::release()
{
    count_ = 0;
    blockSize_ = 0;
    // Lets go of the box reduction's pointers before the buffers behind them are freed. The object
    // itself is kept, so setup and setBuffers can follow without init.
    if (boxes_) boxes_->release();
    result_.reset();
    pointBoxes_.reset();
    smallest_ = largest_ = points_ = nullptr;
}

void CURTM_Reduction_F4MINMAX::unloadModule()
{
    if (boxes_) boxes_->unloadModule();
    // From here on setBuffers throws for a non-zero count until init creates the box reduction
    // again.
    boxes_.reset();
}
