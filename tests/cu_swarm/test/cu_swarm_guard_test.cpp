// Every n-body kernel that writes device memory, launched as the back end's step launches it
// (same grids, blocks and argument order) on memory of exactly what the step writes: bodies
// and key pairs per body, the sort's digit counts per digit and chunk, the node counts per
// level and chunk, the tree per node the step makes. A write past any of them reaches the test
// driver's guard zone and fails the launch. The step runs once, one case per launch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qb/cu/context.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/guard_cases.h"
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
    }

    // The kernel over globalX x globalY threads in blocks of localX, as the back end
    // launches it.
    void launch(const char* name, std::uint64_t globalX, std::uint64_t globalY, std::uint64_t localX)
    {
        EXPECT_EQ(stream->launch(kernel(name), WorkSize(globalX, globalY), WorkSize(localX, 1)), CUDA_SUCCESS)
            << name;
    }
    qb::cu::Kernel* kernel(const char* name) { return context->findProgram(S::kModule)->getKernel(name); }

    void findChunkBounds()
    {
        qb::cu::KernelArgs(kernel("FindChunkBounds")).arg(positions).arg(chunkBounds).arg(&bodies);
        launch("FindChunkBounds", S::chunkThreads(sortChunks()), 1, S::kChunkBlock);
    }

    void findBounds()
    {
        qb::cu::KernelArgs(kernel("FindBounds")).arg(chunkBounds).arg(boundsA).arg(boundsB).arg(&bodies);
        launch("FindBounds", S::kScanThreads, 1, S::kScanThreads);
    }

    void encodeMortons()
    {
        const std::int32_t levels = calculator->levels();
        qb::cu::KernelArgs(kernel("EncodeMortons")).arg(positions).arg(keys).arg(boundsA).arg(boundsB).arg(&levels);
        launch("EncodeMortons", kBodies64, 1, S::kBlock);
    }

    // Pass p of the sort moves the pairs from one key buffer to the other.
    void countDigits(std::int32_t pass)
    {
        pass_ = pass;
        qb::cu::KernelArgs(kernel("CountDigits"))
            .arg(pass % 2 == 0 ? keys : sortedKeys).arg(digitChunks).arg(&bodies).arg(&pass_);
        launch("CountDigits", S::chunkThreads(sortChunks()), 1, S::kChunkBlock);
    }

    void scanDigits()
    {
        qb::cu::KernelArgs(kernel("ScanDigits")).arg(digitChunks).arg(&bodies);
        launch("ScanDigits", S::kDigits, 1, S::kChunkBlock);
    }

    void scatterDigits(std::int32_t pass)
    {
        pass_ = pass;
        qb::cu::KernelArgs(kernel("ScatterDigits"))
            .arg(pass % 2 == 0 ? keys : sortedKeys).arg(pass % 2 == 0 ? sortedKeys : keys).arg(digitChunks)
            .arg(&bodies).arg(&pass_);
        launch("ScatterDigits", S::chunkThreads(sortChunks()), 1, S::kChunkBlock);
    }

    void copySortedBodies()
    {
        qb::cu::KernelArgs(kernel("CopySortedBodies"))
            .arg(keys).arg(positions).arg(velocities).arg(sortedPositions).arg(sortedVelocities);
        launch("CopySortedBodies", kBodies64, 1, S::kBlock);
        EXPECT_EQ(cudaw::cuMemcpyDtoD(positions->devicePointer, sortedPositions->devicePointer, positions->size),
                  CUDA_SUCCESS);
        EXPECT_EQ(cudaw::cuMemcpyDtoD(velocities->devicePointer, sortedVelocities->devicePointer, velocities->size),
                  CUDA_SUCCESS);
    }

    void countNodes()
    {
        qb::cu::KernelArgs(kernel("CountNodes")).arg(keys).arg(chunkNodes).arg(&bodies);
        launch("CountNodes", S::chunkThreads(chunks()), 1, S::kChunkBlock);
    }

    void scanNodes()
    {
        qb::cu::KernelArgs(kernel("ScanNodes"))
            .arg(chunkNodes).arg(levelTable).arg(counterB).arg(buildScratch).arg(&bodies).arg(counterA);
        launch("ScanNodes", S::kScanThreads, 1, S::kScanThreads);
    }

    void writeNodes()
    {
        qb::cu::KernelArgs(kernel("WriteNodes"))
            .arg(nodes).arg(links).arg(keys).arg(chunkNodes).arg(positions).arg(&bodies).arg(counterA);
        launch("WriteNodes", S::chunkThreads(chunks()), 1, S::kChunkBlock);
    }

    void computeCenterOfMasses()
    {
        qb::cu::KernelArgs(kernel("ComputeCenterOfMasses")).arg(nodes).arg(levelTable).arg(boundsA).arg(boundsB);
        launch("ComputeCenterOfMasses", S::kScanThreads, 1, S::kScanThreads);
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
    std::uint64_t chunks() const { return calculator->chunks(); }
    std::uint64_t sortChunks() const { return calculator->sortChunks(); }

    void createStepMemory(std::size_t nodeCount)
    {
        const auto ints = [this](std::size_t n) { return upload(std::vector<std::int32_t>(n)); };
        const auto floats = [this](std::size_t n) { return upload(std::vector<float>(n)); };
        counterA = ints(1);
        counterB = ints(1);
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
        sortedKeys = ints(2 * kBodies64);
        digitChunks = ints(std::size_t(S::kDigits) * (sortChunks() + 1));
        chunkBounds = floats(8 * sortChunks());
        chunkNodes = ints(std::size_t(calculator->levels() + 1) * chunks());
        levelTable = ints(2 * std::size_t(calculator->levels() + 1));
        nodes = floats(8 * nodeCount);
        links = ints(3 * nodeCount);
    }

    Buffer *counterA = nullptr, *counterB = nullptr, *buildScratch = nullptr;
    Buffer *boundsA = nullptr, *boundsB = nullptr, *chunkBounds = nullptr, *focus = nullptr;
    Buffer *positions = nullptr, *velocities = nullptr, *sortedPositions = nullptr, *sortedVelocities = nullptr;
    Buffer *forces = nullptr, *keys = nullptr, *sortedKeys = nullptr, *digitChunks = nullptr, *chunkNodes = nullptr;
    Buffer *levelTable = nullptr, *nodes = nullptr, *links = nullptr;
    std::int32_t bodies = kBodies;
    std::int32_t pass_ = 0;  // read at each launch that takes it
};

using GuardCase = qb_cu_testing::CuGuardCase<SwarmGuardCases>;

// The launches of CU_SWARMCalculator::step in its order, one case each.
const std::vector<GuardCase>& guardCases()
{
    using T = SwarmGuardCases;
    static const std::vector<GuardCase> cases = [] {
        std::vector<GuardCase> c = {{"FindChunkBounds", [](T& t) { t.findChunkBounds(); }},
                                    {"FindBounds", [](T& t) { t.findBounds(); }},
                                    {"EncodeMortons", [](T& t) { t.encodeMortons(); }}};
        for (std::int32_t pass = 0; pass < S::kKeyPasses; ++pass) {
            c.push_back({"CountDigits", [pass](T& t) { t.countDigits(pass); }});
            c.push_back({"ScanDigits", [](T& t) { t.scanDigits(); }});
            c.push_back({"ScatterDigits", [pass](T& t) { t.scatterDigits(pass); }});
        }
        c.push_back({"CopySortedBodies", [](T& t) { t.copySortedBodies(); }});
        c.push_back({"CountNodes", [](T& t) { t.countNodes(); }});
        c.push_back({"ScanNodes", [](T& t) { t.scanNodes(); }});
        c.push_back({"WriteNodes", [](T& t) { t.writeNodes(); }});
        c.push_back({"ComputeCenterOfMasses", [](T& t) { t.computeCenterOfMasses(); }});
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
