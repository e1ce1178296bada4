// The command queue: launches, the work-size tuner and profiling, on the machine's device.
#include <gtest/gtest.h>

#include <numeric>
#include <regex>

#include "lx/testing/log_capture.h"
#include "qb/cl/buffer.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"

using namespace qb::cl;
using qb::WorkSize;
using qbcl_test::firstLine;
using qbcl_test::thrownText;

namespace {

// advance adds one to every element it touches; the 2-D form over a row-major grid.
const char* const kSource = R"(
kernel void advance(global int* data)
{
    data[get_global_id(0)] += 1;
}
kernel void advance2D(global int* data)
{
    data[get_global_id(1) * get_global_size(0) + get_global_id(0)] += 1;
}
)";

// Start values equal the index and each kernel run adds one to the elements it touches, so an
// element's value minus its index is the number of runs it has kept. The tests rely on this:
// counting fills the buffer and binds it, a launch follows, and advancedBy reads back how far the
// elements moved.
class QueueTest : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        // Has to come first: it creates the context used on the next line, and it throws when
        // there is no device, so that line never sees a null context.
        DeviceTest::SetUp();
        program = context->createProgramFromSource("steps", kSource, BuildOptions());
    }

    // A tracked or untracked buffer of n ints 0, 1, 2, ... set as the kernel's argument.
    Buffer* counting(Kernel* kernel, std::size_t n, bool track, MemoryObjectList& list)
    {
        Buffer* buffer = createBuffer(list, context.get(), n * 4, CL_MEM_READ_WRITE);
        auto* values = static_cast<std::int32_t*>(buffer->hostPtr);
        std::iota(values, values + n, 0);
        cl_int status = queue->enqueueWriteBuffer(buffer, false);
        QB_CL_CHECK(status);
        status = kernel->setArg(0, buffer, track);
        QB_CL_CHECK(status);
        return buffer;
    }

    // How many elements hold their start value plus the given count.
    std::size_t advancedBy(Buffer* buffer, std::int32_t count)
    {
        // The host copy is compared right below, so the read must be complete when this call
        // returns.
        cl_int status = queue->enqueueReadBuffer(buffer, false);
        QB_CL_CHECK(status);
        const auto* values = static_cast<const std::int32_t*>(buffer->hostPtr);
        std::size_t n = 0;
        // The comparison counts as 0 or 1. With count 2, element 5 matches only when it holds 7,
        // so a launch that missed part of the buffer gives a result below the element count.
        for (std::size_t i = 0; i < buffer->size / 4; ++i) n += values[i] == static_cast<std::int32_t>(i) + count;
        return n;
    }

    Program* program = nullptr;
};

// The measured candidates "x,y,z" and their batch counts, from the tuner's lines.
std::vector<std::pair<std::string, int>> measured(const lx::testing::LogCapture& log)
{
    static const std::regex line(R"(WorkSize (\d+,\d+,\d+) - \d+ us, batch count: (\d+))");
    std::vector<std::pair<std::string, int>> out;
    for (const auto& m : log.messages()) {
        std::smatch match;
        // The whole message has to match, so other tuner lines such as the best-size one are
        // skipped. Results keep the order of logging, which lets tests compare them by index.
        if (std::regex_match(m.second, match, line)) out.emplace_back(match[1], std::stoi(match[2]));
    }
    return out;
}

}  // namespace

TEST_F(QueueTest, TheTunerMeasuresEveryCandidateAndLeavesOneRunsResult)
{
    // Must exist before the launch, because the tuner logs while enqueueKernel runs.
    lx::testing::LogCapture log;
    Kernel* step = program->kernel("advance");
    // Deliberately unsorted, so the checks below show that candidates are measured in list order.
    // Each size divides 4096.
    step->workSizes() = {WorkSize(64), WorkSize(16), WorkSize(32)};
    MemoryObjectList list;
    Buffer* data = counting(step, 4096, true, list);

    ASSERT_EQ(queue->enqueueKernel(step, WorkSize(4096), true), CL_SUCCESS);
    const auto runs = measured(log);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, "64,1,1");
    EXPECT_EQ(runs[1].first, "16,1,1");
    EXPECT_EQ(runs[2].first, "32,1,1");
    for (const auto& r : runs) {
        EXPECT_GE(r.second, 3);
        EXPECT_LE(r.second, 10);
    }
    EXPECT_EQ(step->localSize().dims(), 1);
    // Which size wins depends on the device's timings, so the expected line is built from the
    // local size the kernel ended up with.
    const std::string best = "Best Worksize: " + std::to_string(step->localSize().x()) + ",1,1";
    EXPECT_TRUE(log.contains(lx::log::kInfo, best));
    EXPECT_TRUE(log.contains(lx::log::kInfo, "Tuning advance kernel"));
    EXPECT_EQ(advancedBy(data, 1), 4096u) << "the tracked buffer holds exactly one run's result";

    // A later launch uses the chosen size.
    ASSERT_EQ(queue->enqueueKernel(step, WorkSize(4096), false), CL_SUCCESS);
    // One step comes from the tuning call and one from this plain launch.
    EXPECT_EQ(advancedBy(data, 2), 4096u);
}

TEST_F(QueueTest, WithoutTrackingTheTrialRunsAccumulate)
{
    Kernel* step = program->kernel("advance");
    step->workSizes() = {WorkSize(64), WorkSize(32)};
    MemoryObjectList list;
    Buffer* data = counting(step, 1024, false, list);
    ASSERT_EQ(queue->enqueueKernel(step, WorkSize(1024), true), CL_SUCCESS);
    // Trial runs vary in number with the timings, so no exact total is expected, only that no
    // element stopped at a single step.
    EXPECT_EQ(advancedBy(data, 1), 0u);
}

TEST_F(QueueTest, ABufferTrackedTwiceIsRestoredAlike)
{
    Kernel* step = program->kernel("advance");
    step->workSizes() = {WorkSize(8)};
    MemoryObjectList list;
    Buffer* data = counting(step, 256, true, list);
    ASSERT_EQ(step->setArg(0, data, true), CL_SUCCESS);
    // Setting the same argument again adds a second entry instead of replacing the first, so the
    // tuner meets this buffer twice.
    ASSERT_EQ(step->trackedBuffers().size(), 2u);
    ASSERT_EQ(queue->enqueueKernel(step, WorkSize(256), true), CL_SUCCESS);
    EXPECT_EQ(advancedBy(data, 1), 256u);
}

TEST_F(QueueTest, DefaultCandidatesFollowTheKernelLimitAndRepeatedTuningMeasuresThemOnce)
{
    Kernel* step2D = program->kernel("advance2D");
    // Computed from the kernel's limit, since the candidates differ between devices.
    const std::vector<WorkSize> expected = qb::workSizeCandidates2D(step2D->maxWorkGroupSize());
    ASSERT_FALSE(expected.empty());
    MemoryObjectList list;
    // The kernel indexes y * 64 + x, so the highest element touched is 31 * 64 + 63 = 2047, the
    // last of the 2048.
    Buffer* data = counting(step2D, 64 * 32, true, list);
    for (int round = 0; round < 2; ++round) {
        // A fresh capture per round keeps the first round's lines out of the second count.
        // Candidates piling up between calls would show as a longer list in round 1.
        lx::testing::LogCapture log;
        ASSERT_EQ(queue->enqueueKernel(step2D, WorkSize(64, 32), true), CL_SUCCESS);
        const auto runs = measured(log);
        ASSERT_EQ(runs.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].first, std::to_string(expected[i].x()) + "," + std::to_string(expected[i].y()) + ",1");
        EXPECT_TRUE(step2D->workSizes().empty()) << "the kernel's own list is not filled";
        EXPECT_EQ(advancedBy(data, round + 1), 64u * 32) << "round " << round;
    }
}

TEST_F(QueueTest, ATuningCallWithoutCandidatesIsAnError)
{
    Kernel* step = program->kernel("advance");
    MemoryObjectList list;
    Buffer* data = counting(step, 64, true, list);
    // A three-dimensional range gets no default candidates and the kernel's own list is empty, so
    // the call throws instead of returning a status.
    EXPECT_EQ(firstLine(thrownText([&] { queue->enqueueKernel(step, WorkSize(4, 4, 4), true); })),
              "[CommandQueue] Error: No work-size candidates to tune kernel advance");
    EXPECT_EQ(step->localSize().dims(), 0);
    EXPECT_EQ(advancedBy(data, 0), 64u) << "nothing was launched";
}

TEST_F(QueueTest, AFailingCandidateEndsTuningWithItsStatus)
{
    Kernel* step = program->kernel("advance");
    step->setLocalSize(WorkSize(8));
    // 64 splits into four groups of 16 but not into whole groups of 48, so the first candidate
    // runs and the second fails. The 16 already measured must not replace the 8 set above.
    step->workSizes() = {WorkSize(16), WorkSize(48)};
    MemoryObjectList list;
    counting(step, 64, true, list);
    EXPECT_EQ(queue->enqueueKernel(step, WorkSize(64), true), CL_INVALID_WORK_GROUP_SIZE);
    EXPECT_EQ(step->localSize().x(), 8u) << "the previous local size stays";
}

TEST_F(QueueTest, ProfilingLogsEveryLaunchAtFinish)
{
    CommandQueue* profiled = context->createCommandQueue(CommandQueue::kProfiling, 0, 0);
    ASSERT_NE(profiled, nullptr);
    EXPECT_TRUE(profiled->profiling());
    Kernel* step = program->kernel("advance");
    MemoryObjectList list;
    counting(step, 128, false, list);
    ASSERT_EQ(profiled->enqueueKernel(step, WorkSize(128), false), CL_SUCCESS);
    ASSERT_EQ(profiled->enqueueNDRange(step, WorkSize(128), WorkSize(32)), CL_SUCCESS);
    cl_event own = nullptr;
    ASSERT_EQ(profiled->enqueueNDRange(step, WorkSize(128), WorkSize(), &own), CL_SUCCESS);
    // An event handed to the caller is the caller's to release.
    clew::clReleaseEvent(own);
    ASSERT_EQ(profiled->launchRecords().size(), 2u) << "a caller's event is not recorded";

    // Starts after the launches so that it holds only what finish logs.
    lx::testing::LogCapture log;
    ASSERT_EQ(profiled->finish(), CL_SUCCESS);
    const std::vector<std::string> lines = log.lines();
    // One finish line, six lines for each of the two recorded launches (a name and five times),
    // and one total: 14.
    ASSERT_EQ(lines.size(), 1u + 2 * 6 + 1);
    EXPECT_EQ(lines[0], "3 clFinish: 0");
    std::uint64_t sum = 0;
    for (int group = 0; group < 2; ++group) {
        const std::size_t at = 1 + group * 6;
        EXPECT_EQ(lines[at], "3 name: advance");
        const char* const keys[] = {"QUEUED: ", "SUBMIT: ", "START: ", "END: ", "CALCTIME: "};
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        for (int k = 0; k < 5; ++k) EXPECT_EQ(lines[at + 1 + k].rfind(std::string("3 ") + keys[k], 0), 0u) << lines[at + 1 + k];
        sum += std::stoull(lines[at + 5].substr(std::string("3 CALCTIME: ").size()));
    }
    EXPECT_EQ(lines.back(), "3 clFinishTime: " + std::to_string(sum));
    // finish empties the records, which is why the second finish below logs no launches and a
    // total of 0.
    EXPECT_TRUE(profiled->launchRecords().empty());

    log.clear();
    ASSERT_EQ(profiled->finish(), CL_SUCCESS);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"3 clFinish: 1", "3 clFinishTime: 0"}));

    // Tuning launches are not profiled.
    step->workSizes() = {WorkSize(32)};
    ASSERT_EQ(profiled->enqueueKernel(step, WorkSize(128), true), CL_SUCCESS);
    EXPECT_TRUE(profiled->launchRecords().empty());
}

TEST_F(QueueTest, QueuesOfTheContext)
{
    EXPECT_EQ(context->defaultQueue(), queue);
    CommandQueue* outOfOrder = context->createCommandQueue(CommandQueue::kOutOfOrder, 0, 0);
    ASSERT_NE(outOfOrder, nullptr);
    EXPECT_EQ(context->queueCount(), 2u);
    // With two queues the valid indices are 0 and 1; an index past the end leaves the default as
    // it was.
    context->setDefaultQueue(2);
    EXPECT_EQ(context->defaultQueue(), queue);
    context->setDefaultQueue(1);
    EXPECT_EQ(context->defaultQueue(), outOfOrder);
    EXPECT_EQ(outOfOrder->finish(), CL_SUCCESS);
}

TEST_F(QueueTest, LaunchesWithAnOffsetAndAnExplicitLocalSize)
{
    Kernel* step = program->kernel("advance");
    MemoryObjectList list;
    Buffer* data = counting(step, 64, false, list);
    // The launch covers elements 32 to 63 in two groups of 16. Element 31 lies just before the
    // range and keeps its value, while 32 and 63 are its two ends.
    ASSERT_EQ(queue->enqueueNDRange(step, WorkSize(32), WorkSize(32), WorkSize(16)), CL_SUCCESS);
    ASSERT_EQ(queue->enqueueReadBuffer(data, false), CL_SUCCESS);
    const auto* values = static_cast<const std::int32_t*>(data->hostPtr);
    EXPECT_EQ(values[31], 31);
    EXPECT_EQ(values[32], 33);
    EXPECT_EQ(values[63], 64);
    EXPECT_EQ(queue->enqueueNDRange(step, WorkSize(64), WorkSize(48)), CL_INVALID_WORK_GROUP_SIZE);
}
