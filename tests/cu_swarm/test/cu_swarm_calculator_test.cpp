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
constexpr const char* kOwnKernels[] = {"setZero",    "EncodeMortons", "CopySortedBodies",      "BuildValidList",
                                       "CalcRanges", "BuildNodes",    "LinkTree",              "ComputeCenterOfMasses",
                                       "CalculateForces", "UpdateBodies"};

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
        calculator->init(kBodies, 1280, 720);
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

TEST_F(CuSwarmCalculatorTest, LoadsTheNBodyModuleAndThePrimitivesModules)
{
    initialised(false);
    const Lines& loaded = driver.loadedModules;
    const auto has = [&](const std::string& tail) {
        return std::any_of(loaded.begin(), loaded.end(), [&](const std::string& path) {
            return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    EXPECT_TRUE(has("src_cu/nbody/nbody_v75_m64_cc53.ptx"));
    EXPECT_TRUE(has("src_cu/raytrace_common/rtm_bitonic_int_v75_m64_cc53.ptx"));
    EXPECT_TRUE(has("src_cu/raytrace_common/scan_zeropadded_int_v75_m64_cc53.ptx"));
    EXPECT_TRUE(has("src_cu/raytrace_common/rtm_reduction_f4_v75_m64_cc53.ptx"));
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
        {"setZero", {4, 4}},
        {"EncodeMortons", {2097152, 1048576, 16, 16}},
        {"CopySortedBodies", {1048576, 2097152, 2097152, 2097152, 2097152}},
        {"BuildValidList", {1048576, 1048576, 524288, 4}},
        {"CalcRanges", {1048576, 524288, 1048576}},
        {"BuildNodes", {8388608, 3145728, 1048576, 1048576, 4, 4, 4, 88, 4}},
        {"LinkTree", {8388608, 3145728, 4, 88}},
        {"ComputeCenterOfMasses", {8388608, 3145728, 2097152, 16, 16, 4}},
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

// One step: bounds, keys, sort, the bodies copied into key order, eleven level passes up,
// the links, eleven centre-of-mass passes down, forces, update; then a synchronisation.
TEST_F(CuSwarmCalculatorTest, AStepLaunchesTheTreeBuildForcesAndUpdateInOrderAndShape)
{
    CU_SWARMCalculator& c = initialised(false);
    driver.launches.clear();
    driver.calls.clear();
    c.step(0.3f);

    Lines expected = {"setZero", "EncodeMortons", "CopySortedBodies"};
    for (int level = 0; level <= 10; ++level)
        expected.insert(expected.end(), {"BuildValidList", "CalcRanges", "BuildNodes"});
    expected.push_back("LinkTree");
    for (int level = 10; level >= 0; --level) expected.push_back("ComputeCenterOfMasses");
    expected.insert(expected.end(), {"CalculateForces", "UpdateBodies"});
    Lines launched;
    for (const FakeLaunch* l : own()) launched.push_back(l->function);
    ASSERT_EQ(launched, expected);

    // the primitives run between: bounds before the keys, the sort before the copy, a scan
    // in every level pass
    Lines all;
    for (const FakeLaunch& l : driver.launches) all.push_back(l.function);
    const auto at = [&](const std::string& name, std::size_t from = 0) {
        return static_cast<std::size_t>(std::find(all.begin() + static_cast<long>(from), all.end(), name) - all.begin());
    };
    EXPECT_GT(at("EncodeMortons"), at("setZero") + 1) << "the bounds reduction runs before the keys";
    EXPECT_GT(at("CopySortedBodies"), at("EncodeMortons") + 1) << "the sort runs before the copy";
    for (std::size_t pass = at("BuildValidList"); pass < all.size() && all[pass] == "BuildValidList";
         pass = at("BuildValidList", pass + 1))
        EXPECT_GT(at("CalcRanges", pass), pass + 1) << "a scan between BuildValidList and CalcRanges";

    struct Shape {
        const char* kernel;
        unsigned grid[2];
        unsigned block;
    } shapes[] = {
        {"setZero", {1, 1}, 1},           {"EncodeMortons", {1024, 1}, 128},     {"CopySortedBodies", {1024, 1}, 128},
        {"BuildValidList", {1024, 1}, 128}, {"CalcRanges", {512, 1}, 256},      {"BuildNodes", {30, 4}, 128},
        {"LinkTree", {2048, 1}, 128},     {"ComputeCenterOfMasses", {2048, 1}, 128}, {"UpdateBodies", {1024, 1}, 128},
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

    std::vector<std::int32_t> up, down;
    for (const FakeLaunch* l : own()) {
        if (l->function == "BuildValidList") up.push_back(l->argumentAs<std::int32_t>(4));
        if (l->function == "BuildNodes") {
            EXPECT_EQ(l->argumentAs<std::int32_t>(8), static_cast<int>(up.size()) - 1);
        }
        if (l->function == "ComputeCenterOfMasses") down.push_back(l->argumentAs<std::int32_t>(6));
    }
    EXPECT_EQ(up, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(down, (std::vector<std::int32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(own().back()->argumentAs<float>(3), 0.3f);

    // the sorted copies over the bodies, whole
    std::set<std::uint64_t> copiedInto;
    for (const qb_cu_testing::FakeCall& call : driver.calls)
        if (call.name == "cuMemcpyDtoD" && call.bytes == 2097152) copiedInto.insert(call.device);
    EXPECT_EQ(copiedInto, (std::set<std::uint64_t>{c.positions()->devicePointer, c.velocities()->devicePointer}));
    EXPECT_EQ(driver.callNames().back(), "cuStreamSynchronize");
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
