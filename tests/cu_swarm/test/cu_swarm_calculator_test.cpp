// The CUDA n-body back end over the recording fake driver, with the PTX modules the build
// stages: the buffers it makes, the launches of a step in their order and shapes, the
// force kernel's tuning in the warm-up, and the warm-up's return to the initial bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cu_swarm_calculator.h"
#include "nbody/bodies.h"
#include "qb/cu/environment.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/resources.h"

namespace {

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;
using Lines = std::vector<std::string>;

constexpr std::int32_t kBodies = 131072;
constexpr const char* kOwnKernels[] = {"FindChunkBounds", "FindBounds", "EncodeMortons", "CountDigits", "ScanDigits",
                                       "ScatterDigits", "CopySortedBodies", "CountNodes", "ScanNodes",
                                       "WriteNodes",   "ComputeCenterOfMasses", "CalculateForces", "UpdateBodies"};

bool isOwnKernel(const std::string& name)
{
    return std::find(std::begin(kOwnKernels), std::end(kOwnKernels), name) != std::end(kOwnKernels);
}

void* deviceMemory(const qb::cu::Buffer* buffer)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(buffer->devicePointer));
}

class CuSwarmCalculatorTest : public ::testing::Test {
protected:
    CuSwarmCalculatorTest()
    {
        qb::Resources::instance().setReadPath(SWARM_DATA_DIR);
        const nbody::Galaxy galaxy = nbody::makeDiskGalaxy(kBodies, 3);
        positions = galaxy.positions;
        velocities = galaxy.velocities;
    }
    ~CuSwarmCalculatorTest() override
    {
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    CU_SWARMCalculator& initialised(bool interop, std::uint32_t glPositions = 0, std::uint32_t glVelocities = 0)
    {
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        calculator = std::make_unique<CU_SWARMCalculator>();
        calculator->setPositionBuffer(glPositions);
        calculator->setVelocityBuffer(glVelocities);
        calculator->init(static_cast<std::int32_t>(positions.size() / 4), 1280, 720);
        calculator->setBodies(positions, velocities);
        calculator->initCompute(0, interop, SWARM_DATA_DIR, SWARM_DATA_DIR);
        calculator->allocateBuffers();
        return *calculator;
    }

    std::size_t bytesAt(std::uint64_t pointer)
    {
        const auto it = driver.allocations().find(pointer);
        return it == driver.allocations().end() ? 0 : it->second;
    }

    std::vector<const FakeLaunch*> own() const
    {
        std::vector<const FakeLaunch*> launches;
        for (const FakeLaunch& l : driver.launches)
            if (isOwnKernel(l.function)) launches.push_back(&l);
        return launches;
    }

    FakeCudaDriver driver;
    std::vector<float> positions;
    std::vector<float> velocities;
    std::unique_ptr<CU_SWARMCalculator> calculator;
};

TEST_F(CuSwarmCalculatorTest, LoadsTheNBodyModuleAlone)
{
    initialised(false);
    const Lines& loaded = driver.loadedModules;
    const auto has = [&](const std::string& tail) {
        return std::any_of(loaded.begin(), loaded.end(), [&](const std::string& path) {
            return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    EXPECT_TRUE(has("src_cu/nbody/nbody_v75_m64_cc53.ptx"));
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_EQ(driver.liveStreams(), 1u);
    EXPECT_EQ(calculator->nodeCapacity(), 2 * kBodies);
    EXPECT_EQ(calculator->levels(), 10);
}

// Each kernel's buffer arguments, by the size of the allocation they point at, for
// 131,072 bodies (nodeCapacity 262,144).
TEST_F(CuSwarmCalculatorTest, TheBuffersHaveTheirSizesForTheBodyCount)
{
    CU_SWARMCalculator& c = initialised(false);
    c.step(0.3f);
    struct Case {
        const char* kernel;
        std::vector<std::size_t> bytes;  // per buffer argument, in order
    } cases[] = {
        {"FindChunkBounds", {2097152, 16384}},  // lowest and highest of 512 chunks of 256 bodies
        {"FindBounds", {16384, 16, 16}},
        {"EncodeMortons", {2097152, 1048576, 16, 16}},
        {"CountDigits", {1048576, 525312}},  // 256 digits x 512 chunks of 256 pairs, then the totals
        {"ScanDigits", {525312}},
        {"ScatterDigits", {1048576, 1048576, 525312}},
        {"CopySortedBodies", {1048576, 2097152, 2097152, 2097152, 2097152}},
        {"CountNodes", {1048576, 180224}},  // 11 levels x 4096 chunks of 32 bodies
        {"ScanNodes", {180224, 88, 4, 4, 4}},
        {"WriteNodes", {8388608, 3145728, 1048576, 180224, 2097152, 4}},
        {"ComputeCenterOfMasses", {8388608, 88, 16, 16}},
        {"CalculateForces", {2097152, 2097152, 8388608}},
        {"UpdateBodies", {2097152, 2097152, 2097152, 16}},
    };
    for (const Case& expected : cases) {
        const auto it = std::find_if(driver.launches.begin(), driver.launches.end(),
                                     [&](const FakeLaunch& l) { return l.function == expected.kernel; });
        ASSERT_NE(it, driver.launches.end()) << expected.kernel;
        std::vector<std::size_t> seen;
        for (std::size_t a = 0; a < it->arguments.size(); ++a)
            if (it->arguments[a].size() == 8) seen.push_back(bytesAt(it->argumentAs<std::uint64_t>(a)));
        EXPECT_EQ(seen, expected.bytes) << expected.kernel;
    }
    EXPECT_EQ(std::find_if(driver.launches.begin(), driver.launches.end(),
                           [](const FakeLaunch& l) { return l.function == "EncodeMortons"; })
                  ->argumentAs<std::int32_t>(4),
              10);
}

// One step: bounds, keys, four passes of the key sort, the bodies copied into key order, the
// node passes, the centres of mass, forces, update; then a synchronisation.
TEST_F(CuSwarmCalculatorTest, AStepLaunchesTheTreeBuildForcesAndUpdateInOrderAndShape)
{
    CU_SWARMCalculator& c = initialised(false);
    driver.launches.clear();
    driver.calls.clear();
    c.step(0.3f);

    Lines expected = {"FindChunkBounds", "FindBounds", "EncodeMortons"};
    for (int pass = 0; pass < 4; ++pass)
        expected.insert(expected.end(), {"CountDigits", "ScanDigits", "ScatterDigits"});
    expected.insert(expected.end(), {"CopySortedBodies", "CountNodes", "ScanNodes", "WriteNodes",
                                     "ComputeCenterOfMasses", "CalculateForces", "UpdateBodies"});
    Lines launched;
    for (const FakeLaunch& l : driver.launches) launched.push_back(l.function);
    ASSERT_EQ(launched, expected);

    struct Shape {
        const char* kernel;
        unsigned grid[2];
        unsigned block;
    } shapes[] = {
        {"FindChunkBounds", {32, 1}, 16}, {"FindBounds", {1, 1}, 64},     {"EncodeMortons", {1024, 1}, 128},
        {"CountDigits", {32, 1}, 16},     {"ScanDigits", {16, 1}, 16},    {"ScatterDigits", {32, 1}, 16},
        {"CopySortedBodies", {1024, 1}, 128}, {"CountNodes", {256, 1}, 16}, {"ScanNodes", {1, 1}, 64},
        {"WriteNodes", {256, 1}, 16},     {"ComputeCenterOfMasses", {1, 1}, 64}, {"UpdateBodies", {1024, 1}, 128},
    };
    for (const FakeLaunch* l : own())
        for (const Shape& s : shapes)
            if (l->function == s.kernel) {
                EXPECT_EQ(l->grid[0], s.grid[0]) << s.kernel;
                EXPECT_EQ(l->grid[1], s.grid[1]) << s.kernel;
                EXPECT_EQ(l->block[0], s.block) << s.kernel;
                EXPECT_EQ(l->block[1], 1u) << s.kernel;
                EXPECT_EQ(l->stream, c.stream()->handle()) << s.kernel;
            }

    // each pass of the sort counts and moves the pairs the pass before moved, over its own
    // digit, and the last leaves them in the key buffer
    std::vector<std::int32_t> counted, moved;
    std::uint64_t pairs = c.mortonKeys()->devicePointer;
    for (const FakeLaunch* l : own()) {
        if (l->function == "CountDigits") {
            counted.push_back(l->argumentAs<std::int32_t>(3));
            EXPECT_EQ(l->argumentAs<std::uint64_t>(0), pairs) << "pass " << counted.back();
        }
        if (l->function == "ScatterDigits") {
            moved.push_back(l->argumentAs<std::int32_t>(4));
            EXPECT_EQ(l->argumentAs<std::uint64_t>(0), pairs) << "pass " << moved.back();
            EXPECT_NE(l->argumentAs<std::uint64_t>(1), pairs) << "pass " << moved.back();
            pairs = l->argumentAs<std::uint64_t>(1);
        }
    }
    EXPECT_EQ(counted, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(moved, counted);
    EXPECT_EQ(pairs, c.mortonKeys()->devicePointer);
    EXPECT_EQ(own().back()->argumentAs<float>(3), 0.3f);

    // the sorted copies over the bodies, whole
    std::set<std::uint64_t> copiedInto;
    for (const qb_cu_testing::FakeCall& call : driver.calls)
        if (call.name == "cuMemcpyDtoD" && call.bytes == 2097152) copiedInto.insert(call.device);
    EXPECT_EQ(copiedInto, (std::set<std::uint64_t>{c.positions()->devicePointer, c.velocities()->devicePointer}));
    EXPECT_EQ(driver.callNames().back(), "cuStreamSynchronize");
}

// The smallest body count the checks allow: the chunk passes launch whole blocks, enough
// threads for every chunk (the last block partly idle).
TEST_F(CuSwarmCalculatorTest, TheSmallestBodyCountStepsInWholeBlocks)
{
    const nbody::Galaxy small = nbody::makeDiskGalaxy(512, 3);
    positions = small.positions;
    velocities = small.velocities;
    CU_SWARMCalculator& c = initialised(false);
    driver.launches.clear();
    ASSERT_NO_THROW(c.step(0.3f));
    struct Case {
        const char* kernel;
        std::uint64_t chunks;
    } cases[] = {{"FindChunkBounds", 2}, {"CountDigits", 2}, {"ScatterDigits", 2}, {"CountNodes", 16}, {"WriteNodes", 16}};
    for (const Case& expected : cases) {
        const auto it = std::find_if(driver.launches.begin(), driver.launches.end(),
                                     [&](const FakeLaunch& l) { return l.function == expected.kernel; });
        ASSERT_NE(it, driver.launches.end()) << expected.kernel;
        EXPECT_EQ(std::uint64_t(it->grid[0]) * it->block[0], 16u) << expected.kernel;
        EXPECT_GE(std::uint64_t(it->grid[0]) * it->block[0], expected.chunks) << expected.kernel;
    }
}

// The warm-up times every candidate block size of the force kernel and keeps one; later
// steps launch it once with that size.
TEST_F(CuSwarmCalculatorTest, TheWarmUpTunesTheForceKernelOnce)
{
    CU_SWARMCalculator& c = initialised(false);
    driver.launches.clear();
    c.warmUp();
    std::set<unsigned> tried;
    for (const FakeLaunch& l : driver.launches)
        if (l.function == "CalculateForces") tried.insert(l.block[0]);
    EXPECT_EQ(tried, (std::set<unsigned>{256, 128, 64, 32}));
    const std::uint64_t chosen = c.forceKernel()->localSize().x();
    EXPECT_EQ(tried.count(static_cast<unsigned>(chosen)), 1u);

    driver.launches.clear();
    c.step(0.3f);
    std::vector<unsigned> blocks;
    for (const FakeLaunch& l : driver.launches)
        if (l.function == "CalculateForces") blocks.push_back(l.block[0]);
    EXPECT_EQ(blocks, (std::vector<unsigned>{static_cast<unsigned>(chosen)}));
}

// A stand-in for the device moves the bodies at every update; after the warm-up the
// buffers hold the initial bodies again, in file order.
TEST_F(CuSwarmCalculatorTest, TheWarmUpRestoresTheInitialBodies)
{
    CU_SWARMCalculator& c = initialised(false);
    driver.executor = [&c](const FakeLaunch& launch) {
        if (launch.function == "UpdateBodies" || launch.function == "CopySortedBodies")
            for (qb::cu::Buffer* b : {c.positions(), c.velocities()}) std::memset(deviceMemory(b), 0x5A, b->size);
        return CUDA_SUCCESS;
    };
    c.mapBuffers();
    c.warmUp();
    c.unmapBuffers();
    std::vector<float> device(positions.size());
    std::memcpy(device.data(), deviceMemory(c.positions()), device.size() * sizeof(float));
    EXPECT_EQ(device, positions);
    std::memcpy(device.data(), deviceMemory(c.velocities()), device.size() * sizeof(float));
    EXPECT_EQ(device, velocities);
}

// Without interop, readResults brings the moved bodies into the host arrays; in either mode
// it answers the focus the update wrote.
TEST_F(CuSwarmCalculatorTest, ReadResultsAnswersTheFocusAndWithoutInteropTheBodies)
{
    CU_SWARMCalculator& c = initialised(false);
    const float focus[4] = {1.5f, -2.0f, 0.25f, 1.0f};
    driver.executor = [&](const FakeLaunch& launch) {
        if (launch.function != "UpdateBodies") return CUDA_SUCCESS;
        float* p = static_cast<float*>(deviceMemory(c.positions()));
        for (std::size_t i = 0; i < positions.size(); ++i) p[i] = static_cast<float>(i % 97);
        const std::uint64_t focusPointer = launch.argumentAs<std::uint64_t>(4);
        std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(focusPointer)), focus, sizeof(focus));
        return CUDA_SUCCESS;
    };
    c.step(0.3f);
    const qb::math::Vector4 answered = c.readResults();
    EXPECT_EQ(answered.x, focus[0]);
    EXPECT_EQ(answered.y, focus[1]);
    EXPECT_EQ(answered.z, focus[2]);
    EXPECT_EQ(answered.w, focus[3]);
    ASSERT_EQ(c.hostPositions().size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); i += 4099)
        EXPECT_EQ(c.hostPositions()[i], static_cast<float>(i % 97)) << i;
}

// With interop the body buffers are the renderer's GL buffers, registered, mapped only
// between mapBuffers and unmapBuffers; readResults copies no bodies.
TEST_F(CuSwarmCalculatorTest, WithInteropTheBodiesStayInTheRegisteredGLBuffers)
{
    driver.setGLBufferBytes(31, kBodies * 16);
    driver.setGLBufferBytes(32, kBodies * 16);
    CU_SWARMCalculator& c = initialised(true, 31, 32);
    EXPECT_NE(c.positions()->graphicsResource, nullptr);
    EXPECT_NE(c.velocities()->graphicsResource, nullptr);
    c.mapBuffers();
    EXPECT_TRUE(c.positions()->mapped);
    EXPECT_TRUE(c.velocities()->mapped);
    c.step(0.3f);
    c.unmapBuffers();
    EXPECT_FALSE(c.positions()->mapped);
    driver.calls.clear();
    c.readResults();
    for (const qb_cu_testing::FakeCall& call : driver.calls)
        EXPECT_FALSE(call.name.rfind("cuMemcpyDtoH", 0) == 0 && call.bytes == 2097152u) << call.name;
}

}  // namespace
