#pragma once

// The launch sequences of the GPU sort, prefix-sum and box-reduction primitives, free of any
// compute API: which kernel runs with which arguments over which one-dimensional sizes. The
// CUDA primitives launch exactly these; the OpenCL tests run the same kernel texts from them.
// Every function checks its sizes first and throws qb::Exception naming the fault.

#include <cstdint>
#include <string>
#include <vector>

namespace qb {
namespace rtm {

// The sort orders 512 elements per block of 256 threads in work-group memory.
constexpr std::int32_t kSortChunk = 512;
constexpr std::int32_t kSortThreads = 256;
constexpr std::int32_t kSortAscending = 1;
// The largest block the scan and reduction kernels hold in work-group memory.
constexpr std::int32_t kMaxBlockSize = 512;
// A box of the reductions: eight floats (smallest corner, largest corner).
constexpr std::uint64_t kBoxBytes = 32;

// One kernel argument: a buffer by its slot in the caller's buffer list, or a 32-bit integer.
struct PlanArg {
    enum Kind { kBuffer, kInt };
    Kind kind;
    std::int32_t value;
    static PlanArg buffer(std::int32_t slot) { return {kBuffer, slot}; }
    static PlanArg integer(std::int32_t v) { return {kInt, v}; }
};

struct PlannedLaunch {
    std::string kernel;
    std::vector<PlanArg> args;
    std::uint64_t global = 0;  // threads
    std::uint64_t local = 0;   // threads per block
};
using LaunchPlan = std::vector<PlannedLaunch>;

// The smallest multiple of b not below a.
std::int32_t pad(std::int32_t a, std::int32_t b);

// The levels of a multi-level scan or reduction: counts[0] = count, each further level the
// single-precision ceiling of the one before over the block size, until a level has one
// element; padded[i] = pad(counts[i], block size). The level count is counts.size().
struct Levels {
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> padded;
    std::int32_t levelCount() const { return std::int32_t(counts.size()); }
};
// Throws when count < 1 or the block size is not in 1 .. kMaxBlockSize; `owner` begins the
// message ("[owner] Error: ...").
Levels levels(const char* owner, std::int32_t count, std::int32_t blockSize);

// Throws unless count is a power of two of at least kSortChunk.
void checkSortCount(const char* owner, std::int32_t count);

// Sorting slot 0 in place (ascending keys).
LaunchPlan bitonicPlan(std::int32_t count);
// Slot i is level buffer i (0 .. L): the up-sweep over every level, then the down-sweep.
LaunchPlan scanPlan(const Levels& levels, std::int32_t blockSize);
// Slot i is level buffer i (0 .. L): one reduction per level.
LaunchPlan reductionPlan(const Levels& levels, std::int32_t blockSize);

// The point reduction around a box reduction: slot 0 the points, 1 the per-point boxes,
// 2 the reduced box, 3 and 4 the smallest and largest corner.
PlannedLaunch extendPointsLaunch(std::int32_t count, std::int32_t blockSize);
PlannedLaunch collapseBoxLaunch();
// The block size of the box reduction inside the point reduction.
constexpr std::int32_t kPointBoxBlockSize = 128;

}  // namespace rtm
}  // namespace qb
