#pragma once

// GPU sort, prefix-sum and box-reduction primitives on a CUDA stream: each object serves one
// array size and queues the launches of qb/raytrace_cu/launch_plan.h. Use: construct, init,
// setup, setBuffers, run as often as needed (results complete once the stream is
// synchronised), release, unloadModule. The caller keeps the buffers it binds; the buffers
// an object creates are its own. Failed driver calls throw qb::cu::CUException; sizes the
// kernels cannot serve and kernels missing from their module throw qb::Exception
// "[<class>] Error: ...". One thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/raytrace_cu/launch_plan.h"

namespace qb {
namespace cu {
class Buffer;
class Context;
class Kernel;
class Program;
class Stream;
}  // namespace cu
}  // namespace qb

namespace qb {
namespace rtm {

// What every primitive holds: the device, context, stream, program and its kernels.
class PrimitiveBase {
public:
    std::int32_t deviceIndex() const { return deviceIndex_; }
    std::int32_t count() const { return count_; }
    std::int32_t blockSize() const { return blockSize_; }

protected:
    PrimitiveBase(const char* owner, const char* programName, std::vector<const char*> kernelNames);
    ~PrimitiveBase();
    // Stores the three, obtains the program from the file and looks up every kernel.
    void load(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream, const std::string& file);
    // Queues the plan with `slots` as its buffers; every launch checked.
    void launch(const LaunchPlan& plan, const std::vector<qb::cu::Buffer*>& slots);
    void launch(const PlannedLaunch& step, const std::vector<qb::cu::Buffer*>& slots);

    const char* const owner_;
    std::int32_t deviceIndex_ = -1;
    std::int32_t count_ = 0;
    std::int32_t blockSize_ = 0;
    qb::cu::Context* context_ = nullptr;
    qb::cu::Stream* stream_ = nullptr;
    qb::cu::Program* program_ = nullptr;

private:
    qb::cu::Kernel* kernel(const std::string& name) const;

    const char* const programName_;
    std::vector<const char*> kernelNames_;
    std::vector<qb::cu::Kernel*> kernels_;
};

// The level buffers of a multi-level scan or reduction: 0 the caller's data, 1 .. L-1 its
// own (counts[i] elements of elementBytes each, with a host copy of their own), L the final
// value.
class LevelBuffers {
public:
    // Computes the levels (throws as levels() does) and creates the inner buffers anew;
    // returns their bytes.
    std::int64_t setup(const char* owner, std::int32_t count, std::int32_t blockSize, std::uint64_t elementBytes);
    // Buffers of this object's own, not inside the level list.
    qb::cu::Buffer* extraBuffer(std::uint64_t bytes);
    void clear();

    Levels levels;
    std::vector<qb::cu::Buffer*> slots;  // level buffers 0 .. L

private:
    std::vector<std::unique_ptr<qb::cu::Buffer>> own_;
};

}  // namespace rtm
}  // namespace qb

// Sorts (key, value) pairs of 32-bit integers by key, ascending, in place. The count must be
// a power of two of at least 512 (setup refuses others); the block size is not used.
class CURTM_BitonicMerge_INT : public qb::rtm::PrimitiveBase {
public:
    static constexpr const char* kProgram = "rtm_bitonic_int";
    static constexpr const char* kFile = "src_cu/raytrace_common/rtm_bitonic_int.ptx";

    CURTM_BitonicMerge_INT();
    // The module from the read path of qb::Resources.
    void init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream);
    void setup(std::int32_t count, std::int32_t blockSize);
    void setBuffers(qb::cu::Buffer* data);
    void run();
    void release();
    void unloadModule() {}

private:
    qb::cu::Buffer* data_ = nullptr;
};

// Inclusive prefix sums of 32-bit integers, in place or into an output buffer (the input is
// first copied there), with the grand total in a buffer of the caller's or its own.
class CURTM_Scan_INTSUM : public qb::rtm::PrimitiveBase {
public:
    static constexpr const char* kProgram = "scan_zeropadded";
    static constexpr const char* kFile = "src_cu/raytrace_common/scan_zeropadded_int.ptx";

    CURTM_Scan_INTSUM();
    ~CURTM_Scan_INTSUM();
    // The module from dataFolder + kFile.
    void init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream, const std::string& dataFolder);
    // count >= 1, block size 1 .. 512; creates the inner level buffers.
    void setup(std::int32_t count, std::int32_t blockSize);
    // Output null: in place. Total null: a 4-byte buffer of its own receives the total.
    void setBuffers(qb::cu::Buffer* input, qb::cu::Buffer* output, qb::cu::Buffer* total);
    void run();
    void release();
    void unloadModule() {}

    const qb::rtm::Levels& levels() const { return levels_.levels; }
    qb::cu::Buffer* totalBuffer() const { return levels_.slots.empty() ? nullptr : levels_.slots.back(); }

private:
    bool inPlace_ = false;
    bool externalTotal_ = false;
    qb::rtm::LevelBuffers levels_;
    qb::cu::Buffer* input_ = nullptr;
    qb::cu::Buffer* output_ = nullptr;
};

// The bounding box of an array of 32-byte boxes.
class CURTM_Reduction_AABB : public qb::rtm::PrimitiveBase {
public:
    static constexpr const char* kProgram = "raytrace_reductionaabb";
    static constexpr const char* kFile = "src_cu/raytrace_common/rtm_reduction_aabb.ptx";

    CURTM_Reduction_AABB();
    ~CURTM_Reduction_AABB();
    // The module from the read path of qb::Resources, or from another file of the same kernels.
    void init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream);
    void init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream, const std::string& file);
    // count >= 1, block size 1 .. 512; the inner level buffers' bytes are added to byteCounter.
    void setup(std::int32_t count, std::int32_t blockSize, std::int64_t& byteCounter);
    void setBuffers(qb::cu::Buffer* input, qb::cu::Buffer* output);
    void run();
    void release();
    void unloadModule() {}

    const qb::rtm::Levels& levels() const { return levels_.levels; }

private:
    qb::rtm::LevelBuffers levels_;
};

// The smallest and largest components of an array of four-float points, through a box
// reduction of one box per point.
class CURTM_Reduction_F4MINMAX : public qb::rtm::PrimitiveBase {
public:
    static constexpr const char* kProgram = "raytrace_reductionf4";
    static constexpr const char* kFile = "src_cu/raytrace_common/rtm_reduction_f4.ptx";

    CURTM_Reduction_F4MINMAX();
    ~CURTM_Reduction_F4MINMAX();
    // Also initialises the inner box reduction.
    void init(std::int32_t deviceIndex, qb::cu::Context* context, qb::cu::Stream* stream);
    // count >= 1, block size 1 .. 512.
    void setup(std::int32_t count, std::int32_t blockSize);
    // Both outputs receive 16 bytes; creates the per-point boxes and the result box.
    void setBuffers(qb::cu::Buffer* smallest, qb::cu::Buffer* largest, qb::cu::Buffer* points);
    void run();
    void release();
    void unloadModule();

    CURTM_Reduction_AABB* boxReduction() const { return boxes_.get(); }

private:
    std::unique_ptr<CURTM_Reduction_AABB> boxes_;
    qb::cu::Buffer* smallest_ = nullptr;
    qb::cu::Buffer* largest_ = nullptr;
    qb::cu::Buffer* points_ = nullptr;
    std::unique_ptr<qb::cu::Buffer> result_;
    std::unique_ptr<qb::cu::Buffer> pointBoxes_;
};
