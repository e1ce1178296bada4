// Every n-body kernel that writes device memory, launched as the back end's step launches it
// (same grids, blocks and argument order, the same primitives between) on memory of exactly
// what the step writes: bodies, keys and flags per body, each level's ranges per node of the
// level, the tree per node the step makes. A write past any of them reaches the test
// driver's guard zone and fails the launch. The step runs once, one case per launch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qb/cu/context.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/raytrace_cu/primitives.h"
#include "qb/resources.h"
#include "swarm_exec_fixture.h"

namespace {

using qb::WorkSize;
using qb::cu::Buffer;
using swarm_exec::kBodies;
using S = CU_SWARMCalculator;

constexpr std::uint64_t kBodies64 = kBodies;

// Public for the case table.
class SwarmGuardCases : public swarm_exec::CuSwarmExecTest {
public:
    void SetUp() override
    {
        CuSwarmExecTest::SetUp();
        if (HasFatalFailure()) return;
        // the back end's own step over the same bodies makes this many nodes
        calculator->buildTree();
        const std::int32_t nodes = swarm_exec::readDevice<std::int32_t>(calculator->counterB())[0];
        createStepMemory(std::size_t(nodes));
        bindPrimitives();
    }
    void TearDown() override
    {
        sort.release();
        scan.release();
        bounds.release();
        bounds.unloadModule();
        CuSwarmExecTest::TearDown();
    }

    // The kernel over globalX x globalY threads in blocks of localX, as the back end
    // launches it.
    void launch(const char* name, std::uint64_t globalX, std::uint64_t globalY, std::uint64_t localX)
    {
        EXPECT_EQ(stream->launch(kernel(name), WorkSize(globalX, globalY), WorkSize(localX, 1)), CUDA_SUCCESS)
            << name;
    }
    qb::cu::Kernel* kernel(const char* name) { return context->findProgram(S::kModule)->getKernel(name); }

    void setZero()
    {
        qb::cu::KernelArgs(kernel("setZero")).arg(counterB).arg(counterA);
        launch("setZero", 1, 1, 1);
    }

    void encodeMortons()
    {
        bounds.run();
        const std::int32_t levels = calculator->levels();
        qb::cu::KernelArgs(kernel("EncodeMortons")).arg(positions).arg(keys).arg(boundsA).arg(boundsB).arg(&levels);
        launch("EncodeMortons", kBodies64, 1, S::kBlock);
    }

    void copySortedBodies()
    {
        sort.run();
        qb::cu::KernelArgs(kernel("CopySortedBodies"))
            .arg(keys).arg(positions).arg(velocities).arg(sortedPositions).arg(sortedVelocities);
        launch("CopySortedBodies", kBodies64, 1, S::kBlock);
        EXPECT_EQ(cudaw::cuMemcpyDtoD(positions->devicePointer, sortedPositions->devicePointer, positions->size),
                  CUDA_SUCCESS);
        EXPECT_EQ(cudaw::cuMemcpyDtoD(velocities->devicePointer, sortedVelocities->devicePointer, velocities->size),
                  CUDA_SUCCESS);
    }

    void buildValidList(std::int32_t level)
    {
        level_ = level;
        qb::cu::KernelArgs(kernel("BuildValidList")).arg(keys).arg(pairs).arg(flags).arg(levelCount).arg(&level_);
        launch("BuildValidList", kBodies64, 1, S::kBlock);
    }

    // The level's ranges get one (first, end) pair per node the scan counted.
    void calcRanges(std::int32_t level)
    {
        scan.run();
        const std::int32_t count = download<std::int32_t>(levelCount, 1).front();
        ranges[std::size_t(level)] = upload(std::vector<std::int32_t>(2 * std::size_t(count)));
        qb::cu::KernelArgs(kernel("CalcRanges")).arg(pairs).arg(flags).arg(ranges[std::size_t(level)]);
        launch("CalcRanges", kBodies64, 1, S::kRangesBlock);
    }

    void buildNodes(std::int32_t level)
    {
        level_ = level;
        qb::cu::KernelArgs(kernel("BuildNodes"))
            .arg(nodes).arg(links).arg(ranges[std::size_t(level)]).arg(keys).arg(levelCount).arg(counterB)
            .arg(buildScratch).arg(levelTable).arg(&level_).arg(counterA);
        launch("BuildNodes", S::kBuildNodesX, S::kBuildNodesY, S::kBlock);
    }

    void linkTree()
    {
        qb::cu::KernelArgs(kernel("LinkTree")).arg(nodes).arg(links).arg(counterB).arg(levelTable);
        launch("LinkTree", std::uint64_t(calculator->nodeCapacity()), 1, S::kBlock);
    }

    void computeCenterOfMasses(std::int32_t level)
    {
        level_ = level;
        qb::cu::KernelArgs(kernel("ComputeCenterOfMasses"))
            .arg(nodes).arg(links).arg(positions).arg(boundsA).arg(boundsB).arg(counterB).arg(&level_);
        launch("ComputeCenterOfMasses", std::uint64_t(calculator->nodeCapacity()), 1, S::kBlock);
    }

    void calculateForces()
    {
        qb::cu::Kernel* k = kernel("CalculateForces");
        qb::cu::KernelArgs(k).arg(forces).arg(positions).arg(nodes);
        EXPECT_EQ(stream->enqueue(k, WorkSize(kBodies64), false), CUDA_SUCCESS);
    }

    void updateBodies()
    {
        const float dt = 0.3f;
        qb::cu::KernelArgs(kernel("UpdateBodies")).arg(positions).arg(forces).arg(velocities).arg(&dt).arg(focus);
        launch("UpdateBodies", kBodies64, 1, S::kBlock);
    }

    // The staged file of the back end's module, as the driver reads it.
    std::vector<std::string> modules() const
    {
        return {qb::cu::ptxFilePath(S::kModuleFile, qb::Resources::instance().readPath(), context->capability)};
    }

private:
    void createStepMemory(std::size_t nodeCount)
    {
        const auto ints = [this](std::size_t n) { return upload(std::vector<std::int32_t>(n)); };
        const auto floats = [this](std::size_t n) { return upload(std::vector<float>(n)); };
        counterA = ints(1);
        counterB = ints(1);
        levelCount = ints(1);
        buildScratch = ints(1);
        boundsA = floats(4);
        boundsB = floats(4);
        focus = floats(4);
        positions = upload(galaxy.positions);
        velocities = upload(galaxy.velocities);
        sortedPositions = floats(4 * kBodies64);
        sortedVelocities = floats(4 * kBodies64);
        forces = floats(4 * kBodies64);
        keys = ints(2 * kBodies64);
        pairs = ints(2 * kBodies64);
        flags = ints(kBodies64);
        levelTable = ints(2 * std::size_t(calculator->levels() + 1));
        nodes = floats(8 * nodeCount);
        links = ints(3 * nodeCount);
        ranges.assign(std::size_t(calculator->levels() + 1), nullptr);
    }

    // The primitives as the back end sets them up, on this step's memory.
    void bindPrimitives()
    {
        sort.init(0, context, stream);
        sort.setup(kBodies, S::kBlock);
        sort.setBuffers(keys);
        scan.init(0, context, stream, qb::Resources::instance().readPath());
        scan.setup(kBodies, S::kBlock);
        scan.setBuffers(flags, nullptr, levelCount);
        bounds.init(0, context, stream);
        bounds.setup(kBodies, S::kBlock);
        bounds.setBuffers(boundsB, boundsA, positions);
    }

    Buffer *counterA = nullptr, *counterB = nullptr, *levelCount = nullptr, *buildScratch = nullptr;
    Buffer *boundsA = nullptr, *boundsB = nullptr, *focus = nullptr;
    Buffer *positions = nullptr, *velocities = nullptr, *sortedPositions = nullptr, *sortedVelocities = nullptr;
    Buffer *forces = nullptr, *keys = nullptr, *pairs = nullptr, *flags = nullptr, *levelTable = nullptr;
    Buffer *nodes = nullptr, *links = nullptr;
    std::vector<Buffer*> ranges;  // per level
    std::int32_t level_ = 0;      // read at each launch that takes it
    CURTM_BitonicMerge_INT sort;
    CURTM_Scan_INTSUM scan;
    CURTM_Reduction_F4MINMAX bounds;
};

using GuardCase = qb_cu_testing::CuGuardCase<SwarmGuardCases>;

// The launches of CU_SWARMCalculator::step in its order, one case each.
const std::vector<GuardCase>& guardCases()
{
    using T = SwarmGuardCases;
    static const std::vector<GuardCase> cases = [] {
        std::vector<GuardCase> c = {{"setZero", [](T& t) { t.setZero(); }},
                                    {"EncodeMortons", [](T& t) { t.encodeMortons(); }},
                                    {"CopySortedBodies", [](T& t) { t.copySortedBodies(); }}};
        for (std::int32_t level = 0; level <= S::kLevels; ++level) {
            c.push_back({"BuildValidList", [level](T& t) { t.buildValidList(level); }});
            c.push_back({"CalcRanges", [level](T& t) { t.calcRanges(level); }});
            c.push_back({"BuildNodes", [level](T& t) { t.buildNodes(level); }});
        }
        c.push_back({"LinkTree", [](T& t) { t.linkTree(); }});
        for (std::int32_t level = S::kLevels; level >= 0; --level)
            c.push_back({"ComputeCenterOfMasses", [level](T& t) { t.computeCenterOfMasses(level); }});
        c.push_back({"CalculateForces", [](T& t) { t.calculateForces(); }});
        c.push_back({"UpdateBodies", [](T& t) { t.updateBodies(); }});
        return c;
    }();
    return cases;
}

TEST_F(SwarmGuardCases, NoKernelWritesOutsideItsMemory)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(SwarmGuardCases, EveryKernelThatWritesMemoryHasACase)
{
    qb_cu_testing::expectEveryMemoryWriterCovered(modules(), guardCases());
}

}  // namespace
