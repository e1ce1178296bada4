/*
 * Turns an element count and a block size into a list of kernel launches, without touching a
 * device. The scan and reduction plans walk the sizes that levels() derived and name buffers by
 * slot numbers, which the launching code later resolves. The sort plan needs no levels and works
 * on slot 0 alone. The order within a plan matters, since later launches read what earlier ones
 * wrote.
 */
#include "qb/raytrace_cu/launch_plan.h"

#include <cmath>

#include "qb/exception.h"

namespace qb {
namespace rtm {

namespace {

[[noreturn]] void refuse(const char* owner, const std::string& what, const char* file, int line)
{
    throw qb::Exception(std::string("[") + owner + "] Error: " + what, file, line);
}

PlanArg slot(std::int32_t s) { return PlanArg::buffer(s); }
PlanArg value(std::int32_t v) { return PlanArg::integer(v); }

}  // namespace

std::int32_t pad(std::int32_t a, std::int32_t b)
{
    // pad(1000, 512): 1511 - 1511 % 512 = 1511 - 487 = 1024. An exact multiple stays as it is.
    const std::int32_t top = a + b - 1;
    return top - top % b;
}

Levels levels(const char* owner, std::int32_t count, std::int32_t blockSize)
{
    if (count < 1) refuse(owner, "the element count must be at least 1, not " + std::to_string(count), __FILE__, __LINE__);
    if (blockSize < 1 || blockSize > kMaxBlockSize)
        refuse(owner,
               "the block size must be between 1 and " + std::to_string(kMaxBlockSize) + ", not " +
                   std::to_string(blockSize),
               __FILE__, __LINE__);
    Levels out;
    std::int32_t n = count;
    // 100000 elements in blocks of 128 give the counts 100000, 782 and 7. The next count, 1, is
    // not stored, because that single element is the final value in slot L. A count of 1 still
    // gets one level.
    do {
        out.counts.push_back(n);
        out.padded.push_back(pad(n, blockSize));
        n = std::int32_t(std::ceil(float(n) / float(blockSize)));
    } while (n > 1);
    return out;
}

void checkSortCount(const char* owner, std::int32_t count)
{
    // The size test comes first and rules out 0 and negative counts; n & (n - 1) is then 0 only
    // for a power of two.
    if (count < kSortChunk || (count & (count - 1)) != 0)
        refuse(owner,
               "the element count must be a power of two of at least " + std::to_string(kSortChunk) + ", not " +
                   std::to_string(count),
               __FILE__, __LINE__);
}

LaunchPlan bitonicPlan(std::int32_t n)
{
    checkSortCount("CURTM_BitonicMerge_INT", n);
    const std::uint64_t threads = std::uint64_t(n) / 2;
    const std::int32_t dir = kSortAscending;
    if (n <= kSortChunk) return {{"bitonicLocal", {slot(0), slot(0), value(n), value(dir)}, threads, kSortThreads}};
    LaunchPlan plan{{"bitonicLocalEx", {slot(0), slot(0)}, threads, kSortThreads}};
    for (std::int32_t size = 2 * kSortChunk; size <= n; size <<= 1)
        for (std::int32_t stride = size / 2; stride > 0; stride >>= 1) {
            // From this stride on, partners lie too far apart for one block, so each stride needs
            // its own launch. For n = 2048 the plan is one local sort, then one global and one
            // local merge for size 1024, then two global and one local for size 2048.
            if (stride >= kSortChunk) {
                plan.push_back({"bitonicMergeGlobal",
                                {slot(0), slot(0), value(n), value(size), value(stride), value(dir)},
                                threads,
                                kSortThreads});
            } else {
                plan.push_back(
                    {"bitonicMergeLocal", {slot(0), slot(0), value(n), value(size), value(dir)}, threads, kSortThreads});
                break;
            }
        }
    return plan;
}

LaunchPlan scanPlan(const Levels& levels, std::int32_t blockSize)
{
    LaunchPlan plan;
    const std::int32_t L = levels.levelCount();
    for (std::int32_t i = 0; i < L; ++i)
        plan.push_back({"scanTraverse_INT",
                        {slot(i), slot(i + 1), value(levels.counts[std::size_t(i)])},
                        std::uint64_t(levels.padded[std::size_t(i)]),
                        std::uint64_t(blockSize)});
    // Runs from the top level down, because a level must hold its finished sums before they are
    // carried into the level below.
    for (std::int32_t i = L - 1; i >= 1; --i)
        plan.push_back({"scanBlockAdd_INT",
                        {slot(i), slot(i - 1), value(levels.counts[std::size_t(i - 1)])},
                        std::uint64_t(levels.padded[std::size_t(i - 1)]),
                        std::uint64_t(blockSize)});
    return plan;
}

LaunchPlan reductionPlan(const Levels& levels, std::int32_t blockSize)
{
    LaunchPlan plan;
    for (std::int32_t i = 0; i < levels.levelCount(); ++i)
        plan.push_back({"reduction_AABB",
                        {slot(i), slot(i + 1), value(levels.counts[std::size_t(i)])},
                        std::uint64_t(levels.padded[std::size_t(i)]),
                        std::uint64_t(blockSize)});
    return plan;
}

PlannedLaunch extendPointsLaunch(std::int32_t count, std::int32_t blockSize)
{
    // Called only for its exception; the levels themselves are dropped.
    levels("CURTM_Reduction_F4MINMAX", count, blockSize);  // the same limits
    return {"extend_f4", {slot(0), slot(1), value(count)}, std::uint64_t(pad(count, blockSize)),
            std::uint64_t(blockSize)};
}

PlannedLaunch collapseBoxLaunch() { return {"collapse_f4", {slot(2), slot(3), slot(4)}, 1, 1}; }

}  // namespace rtm
}  // namespace qb
