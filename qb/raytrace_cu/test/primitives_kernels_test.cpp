// The kernel texts of the primitives, built as OpenCL C on the machine's device and launched
// with the very plans the CUDA primitives queue: sorted, scanned and reduced random arrays
// equal the host's std::sort, std::inclusive_scan and min / max.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "primitive_checks.h"
#include "qb/cl/buffer.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/raytrace_cu/launch_plan.h"
#include "qb/resources.h"

using qb::rtm::LaunchPlan;

namespace {

// Put in front of every kernel text name by program().
constexpr const char* kFolder = "src_cl/raytrace_common/";

using namespace primitive_checks;

// Builds kernel texts, fills and reads device arrays and plays a LaunchPlan on the OpenCL queue,
// so the tests need only lay out the buffers in the order the plan numbers them.
class PrimitiveKernelsTest : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(RTM_DATA_DIR);
    }

    // Takes the names by value because it prefixes them in place; their order is kept, and the
    // callers list rtm_box.h ahead of the kernels.
    qb::cl::Program* program(const char* name, std::vector<std::string> texts)
    {
        for (std::string& t : texts) t = kFolder + t;
        return context->createProgram(name, qb::cl::withKernelDialect(texts), qb::cl::BuildOptions());
    }

    template <class T>
    qb::cl::Buffer* array(const std::vector<T>& values)
    {
        // OpenCL refuses a buffer of zero bytes, so an empty array still gets 4.
        const std::uint64_t bytes = std::max<std::uint64_t>(values.size() * sizeof(T), 4);
        qb::cl::Buffer* b = qb::cl::createBuffer(list, context.get(), bytes, CL_MEM_READ_WRITE);
        if (!values.empty()) {
            // The write blocks, so `values` may be a temporary that dies when the call returns.
            EXPECT_EQ(queue->enqueueWriteBuffer(b, true, 0, values.size() * sizeof(T), values.data()), CL_SUCCESS);
        }
        return b;
    }
    template <class T>
    qb::cl::Buffer* array(std::size_t count)
    {
        // The elements are value-initialised, so inner levels and results start as zeros.
        return array(std::vector<T>(count));
    }
    template <class T>
    std::vector<T> read(qb::cl::Buffer* b, std::size_t count)
    {
        std::vector<T> out(count);
        EXPECT_EQ(queue->enqueueReadBuffer(b, true, 0, count * sizeof(T), out.data()), CL_SUCCESS);
        return out;
    }

    // Runs the plan with `slots` as its buffers and waits for it.
    void run(qb::cl::Program* p, const LaunchPlan& plan, const std::vector<qb::cl::Buffer*>& slots)
    {
        // Each step works on what earlier ones wrote, so the plan's order must be kept. A failed
        // ASSERT leaves only this function, and the calling test goes on to its own comparisons.
        for (const qb::rtm::PlannedLaunch& step : plan) {
            SCOPED_TRACE(step.kernel);
            const auto found = p->kernels().find(step.kernel);
            ASSERT_NE(found, p->kernels().end());
            qb::cl::Kernel* k = found->second.get();
            qb::cl::KernelArgs args(k);
            for (const qb::rtm::PlanArg& a : step.args) {
                // An int argument is passed as it is; any other holds an index into `slots`. at()
                // throws on an index the caller supplied no buffer for, rather than reading past
                // the vector.
                if (a.kind == qb::rtm::PlanArg::kInt)
                    args.arg(a.value);
                else
                    args.arg(slots.at(std::size_t(a.value)));
            }
            ASSERT_EQ(args.status(), CL_SUCCESS);
            ASSERT_EQ(queue->enqueueNDRange(k, qb::WorkSize(step.global), qb::WorkSize(step.local)), CL_SUCCESS);
        }
        ASSERT_EQ(queue->finish(), CL_SUCCESS);
    }

    // Declared in the derived fixture, so it is destroyed before the context and queue inherited
    // from the base.
    qb::cl::MemoryObjectList list;
    // The seed is fixed and gtest makes a new fixture for each test, so a test's inputs don't
    // depend on which tests ran before it.
    std::mt19937 random{20261219};
};

}  // namespace

TEST_F(PrimitiveKernelsTest, TheSortOrdersPairsByKeyLikeStdSort)
{
    qb::cl::Program* sort = program("rtm_bitonic_int", {"rtm_bitonic_int.cl"});
    for (std::int32_t n : {512, 1024, 8192}) {
        SCOPED_TRACE(n);
        const std::vector<Pair> pairs = randomPairs(n, random);
        qb::cl::Buffer* data = array(pairs);
        // The sort's plan gets a single slot, which serves as both source and destination.
        run(sort, qb::rtm::bitonicPlan(n), {data});
        expectSortedLikeStdSort(read<Pair>(data, pairs.size()), pairs);
    }
}

TEST_F(PrimitiveKernelsTest, TheScanMakesInclusivePrefixSumsAndTheTotal)
{
    qb::cl::Program* scan = program("scan_zeropadded", {"scan_zeropadded_int.cl"});
    // Unlike the CUDA scan's cases these have no in-place flag: the slots hold no separate output,
    // so the values are always overwritten.
    struct Case {
        std::int32_t count;
        std::int32_t block;
    };
    for (const Case c : {Case{1, 128}, Case{100, 128}, Case{1000, 128}, Case{70000, 128}, Case{777, 96}}) {
        SCOPED_TRACE(std::to_string(c.count) + " in blocks of " + std::to_string(c.block));
        const std::vector<std::int32_t> values = randomInts(c.count, random);
        const qb::rtm::Levels levels = qb::rtm::levels("test", c.count, c.block);
        // Slot 0 holds the values, the next slots the inner levels and the last one the total. For
        // 70000 in blocks of 128 the counts are 70000, 547 and 5, which gives four slots with the
        // total in slot 3.
        std::vector<qb::cl::Buffer*> slots{array(values)};
        for (std::int32_t i = 1; i < levels.levelCount(); ++i)
            slots.push_back(array<std::int32_t>(std::size_t(levels.counts[std::size_t(i)])));
        slots.push_back(array<std::int32_t>(1));
        run(scan, qb::rtm::scanPlan(levels, c.block), slots);

        std::vector<std::int32_t> want(values.size());
        std::inclusive_scan(values.begin(), values.end(), want.begin());
        EXPECT_EQ(read<std::int32_t>(slots.front(), values.size()), want);
        // The total has to equal the last inclusive prefix sum.
        EXPECT_EQ(read<std::int32_t>(slots.back(), 1).front(), want.back());
    }
}

TEST_F(PrimitiveKernelsTest, TheBoxReductionGivesTheBoundsOfAllBoxes)
{
    qb::cl::Program* reduce = program("raytrace_reductionaabb", {"rtm_box.h", "rtm_reduction_aabb.cl"});
    for (const SizeCase& c : boxReductionCases()) {
        SCOPED_TRACE(c.name());
        const std::vector<Box> boxes = randomBoxes(std::size_t(c.count), random);
        const qb::rtm::Levels levels = qb::rtm::levels("test", c.count, c.block);
        // Laid out as for the scan: the boxes, one buffer per inner level, then the single result
        // box. With one block there are no inner levels, and the result is slot 1.
        std::vector<qb::cl::Buffer*> slots{array(boxes)};
        for (std::int32_t i = 1; i < levels.levelCount(); ++i)
            slots.push_back(array<Box>(std::size_t(levels.counts[std::size_t(i)])));
        slots.push_back(array<Box>(1));
        run(reduce, qb::rtm::reductionPlan(levels, c.block), slots);
        expectSameBox(read<Box>(slots.back(), 1).front(), hostBounds(boxes));
    }
}

TEST_F(PrimitiveKernelsTest, ThePointReductionGivesTheSmallestAndLargestComponents)
{
    // The points need both programs: the box reduction does the reducing, while the point kernels
    // only turn points into boxes and the final box into two points.
    qb::cl::Program* reduce = program("raytrace_reductionaabb", {"rtm_box.h", "rtm_reduction_aabb.cl"});
    qb::cl::Program* points = program("raytrace_reductionf4", {"rtm_box.h", "rtm_reduction_f4.cl"});
    for (std::int32_t n : {1, 1000, 20000}) {
        SCOPED_TRACE(n);
        const std::vector<float> p = randomPoints(n, random);
        const std::int32_t block = 64;
        // The block of 64 is used for the extend launch alone. The levels and the reduction plan
        // below must share kPointBoxBlockSize, or the inner buffers would not fit the launches.
        const qb::rtm::Levels levels = qb::rtm::levels("test", n, qb::rtm::kPointBoxBlockSize);
        // slots of the point launches: points, boxes, result, smallest, largest
        std::vector<qb::cl::Buffer*> pointSlots{array(p), array<Box>(std::size_t(n)), array<Box>(1),
                                                array<float>(4), array<float>(4)};
        // The two slot lists share buffers: the boxes written by the extend launch are the
        // reduction's input, and the reduction's result is what the collapse launch reads.
        std::vector<qb::cl::Buffer*> boxSlots{pointSlots[1]};
        for (std::int32_t i = 1; i < levels.levelCount(); ++i)
            boxSlots.push_back(array<Box>(std::size_t(levels.counts[std::size_t(i)])));
        boxSlots.push_back(pointSlots[2]);
        // The three runs depend on each other in this order, and each one finishes the queue
        // before the next begins.
        run(points, {qb::rtm::extendPointsLaunch(n, block)}, pointSlots);
        run(reduce, qb::rtm::reductionPlan(levels, qb::rtm::kPointBoxBlockSize), boxSlots);
        run(points, {qb::rtm::collapseBoxLaunch()}, pointSlots);

        expectComponentBounds(p, read<float>(pointSlots[3], 4), read<float>(pointSlots[4], 4));
    }
}
