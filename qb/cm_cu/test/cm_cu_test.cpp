// The CUDA compute modules over the recording fake driver with the data folder's modules:
// what a pass launches with which arguments, the checked camera copy, the tuning order, a
// module without a kernel, and the box reduction's self-test against a host model of the
// kernel run by the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kdtree_reference/soup.h"
#include "lx/testing/log_capture.h"
#include "qb/cm_common/ray_records.h"
#include "qb/cm_cu/cm_raytrace.h"
#include "qb/cm_cu/cm_reduction_aabb.h"
#include "qb/cu/base.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/cuda_fixture.h"
#include "qb/exception.h"
#include "sss/kdtree_builder.h"

using qb::WorkSize;
using qb::cu::Buffer;
using cuda_fixture::addressOf;
using qb_cu_testing::FakeLaunch;

namespace {

// Gives each test a fresh random scene with its kd-tree built on the host, so that device arrays
// can be compared with the geometry they came from.
class CudaModulesTest : public cuda_fixture::BuiltModulesTest {
protected:
    void SetUp() override
    {
        cuda_fixture::BuiltModulesTest::SetUp();
        // A skip inside the base SetUp returns from that function alone, so it has to be tested
        // again before the environment is used.
        if (IsSkipped()) return;
        // Borrowed from the environment; the buffers the tests create through it are not deleted
        // here.
        list = qb::cu::Environment::instance()->memoryObjects();
        kdtree_reference::soupScene(kdtree_reference::randomSoup(60, 0.3f, 5), 20, desc, geometry);
        sss::buildKdTree(desc, geometry);
    }

    // The bytes the fake holds at a device address (the whole allocation; device memory is
    // host memory there).
    std::vector<std::uint8_t> deviceBytes(std::uint64_t address)
    {
        // Matches the start of an allocation only. An address inside one, or an unknown one, gives
        // an empty vector, which differs from any non-empty expected array.
        const auto found = driver.allocations().find(address);
        if (found == driver.allocations().end()) return {};
        const auto* start = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
        return std::vector<std::uint8_t>(start, start + found->second);
    }
    template <class T>
    std::vector<std::uint8_t> bytesOf(const std::vector<T>& v)
    {
        // Bytes rather than elements, so comparing with deviceBytes also compares sizes: three
        // 4-byte integers must match an allocation of exactly 12 bytes.
        const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
        return std::vector<std::uint8_t>(p, p + v.size() * sizeof(T));
    }

    qb::cu::MemoryObjectList* list = nullptr;
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
};

}  // namespace

// Follows one pass with camera rays from load to launch: which modules are read, what the camera
// buffer holds, and the order, block sizes and arguments of the three kernels.
TEST_F(CudaModulesTest, APassClearsMakesCameraRaysAndIntersectsWithTheSceneArrays)
{
    qb::cm_cu::CM_Raytrace rt;
    rt.setParameters(&desc, &geometry, 16, 8, true, true, false, 0.0f, false, false, false);
    rt.loadPrograms(context, stream, list);
    // The order is that of loadKernels, intersection program first.
    EXPECT_EQ(driver.loadedModules,
              (std::vector<std::string>{kData + "src_cu/compute_module/rt_intersect_v75_m64_cc53.ptx",
                                        kData + "src_cu/compute_module/rt_common_v75_m64_cc53.ptx"}));
    // 132 bytes a ray over 128 rays, 16896 in all.
    EXPECT_EQ(rt.workBytes(), 132 * 16 * 8);
    EXPECT_TRUE(rt.rayBuffer()->deviceOnly() && rt.rayValueBuffer()->deviceOnly() && rt.hitBuffer()->deviceOnly());

    qb::cm::CameraRecord camera;
    // One value near the start of the record and one in its last corner, so that a short or
    // shifted copy shows.
    camera.eye[0] = 2.5f;
    camera.corners[3][1] = -7.0f;
    rt.setInputs(nullptr, nullptr, nullptr, WorkSize(16, 8), &camera, nullptr);
    // Read without a synchronize, so the fake must have carried out the copy by the time setInputs
    // returns.
    const auto& cameraBytes = deviceBytes(rt.cameraBuffer()->devicePointer);
    ASSERT_EQ(cameraBytes.size(), sizeof camera);
    EXPECT_EQ(std::memcmp(cameraBytes.data(), &camera, sizeof camera), 0);

    // Unlike the 8 x 8 blocks of the other two kernels, so the intersection's block proves that
    // the tuned size was used.
    rt.kdLocalSize() = WorkSize(8, 4);
    driver.launches.clear();
    rt.run();
    ASSERT_EQ(driver.launches.size(), 3u);
    const FakeLaunch& clear = driver.launches[0];
    const FakeLaunch& rays = driver.launches[1];
    const FakeLaunch& hit = driver.launches[2];
    EXPECT_EQ(clear.function, "clearHitRecords");
    EXPECT_EQ(rays.function, "generatePrimaryRays");
    EXPECT_EQ(hit.function, "intersectScene_KDTree");
    for (const FakeLaunch* l : {&clear, &rays}) {
        // The grid counts blocks, not rays: 16 / 8 = 2 across and 8 / 8 = 1 down.
        EXPECT_EQ(std::vector<unsigned>(l->grid, l->grid + 2), (std::vector<unsigned>{2, 1}));
        EXPECT_EQ(std::vector<unsigned>(l->block, l->block + 2), (std::vector<unsigned>{8, 8}));
    }
    // The same range in 8 x 4 blocks: 16 / 8 = 2 across and 8 / 4 = 2 down.
    EXPECT_EQ(std::vector<unsigned>(hit.grid, hit.grid + 2), (std::vector<unsigned>{2, 2}));
    EXPECT_EQ(std::vector<unsigned>(hit.block, hit.block + 2), (std::vector<unsigned>{8, 4}));
    EXPECT_EQ(addressOf(clear, 0), rt.hitBuffer()->devicePointer);
    EXPECT_EQ(addressOf(rays, 0), rt.cameraBuffer()->devicePointer);
    EXPECT_EQ(addressOf(rays, 1), rt.rayValueBuffer()->devicePointer);
    EXPECT_EQ(addressOf(rays, 2), rt.rayBuffer()->devicePointer);

    // the intersection's ten arguments, by what the device holds at each
    ASSERT_EQ(hit.arguments.size(), 10u);
    // The work buffers are compared by address, since they are device-only and have no host copy;
    // the scene arrays are compared by content.
    EXPECT_EQ(addressOf(hit, 0), rt.rayValueBuffer()->devicePointer);
    EXPECT_EQ(addressOf(hit, 1), rt.rayBuffer()->devicePointer);
    // packScene resized geometry.tris in place, so the host array already includes the room for
    // moving triangles and matches the upload in full.
    EXPECT_EQ(deviceBytes(addressOf(hit, 2)), bytesOf(geometry.tris)) << "triangles";
    EXPECT_EQ(deviceBytes(addressOf(hit, 3)), bytesOf(geometry.kdAABB)) << "scene box";
    EXPECT_EQ(deviceBytes(addressOf(hit, 4)), bytesOf(geometry.kdNodePool)) << "nodes";
    EXPECT_EQ(deviceBytes(addressOf(hit, 5)), bytesOf(geometry.kdTriRegistry)) << "registry";
    EXPECT_EQ(deviceBytes(addressOf(hit, 6)), bytesOf(geometry.kdNodeTriId)) << "leaf registry offsets";
    EXPECT_EQ(deviceBytes(addressOf(hit, 7)), bytesOf(geometry.kdNodeAABBpp)) << "leaf boxes";
    EXPECT_EQ(deviceBytes(addressOf(hit, 8)), bytesOf(geometry.kdNodeRope)) << "ropes";
    EXPECT_EQ(addressOf(hit, 9), rt.hitBuffer()->devicePointer);
}

TEST_F(CudaModulesTest, TheLocalSizesFollowTheRangesDimension)
{
    qb::cm_cu::CM_Raytrace rt;
    rt.setParameters(&desc, &geometry, 16, 8, false, false, false, 0.0f, false, false, false);
    rt.loadPrograms(context, stream, list);
    // Caller-owned buffers for 256 rays, the product of each range in the table: 32 bytes a ray, 4
    // a value and 16 a hit.
    Buffer* rays = qb::cu::createDeviceOnlyBuffer(list, 32 * 256);
    Buffer* values = qb::cu::createDeviceOnlyBuffer(list, 4 * 256);
    Buffer* hits = qb::cu::createDeviceOnlyBuffer(list, 16 * 256);
    // Deliberately not square, so a swap of x and y would show in the 2-D case.
    rt.kdLocalSize() = WorkSize(16, 8);
    struct Case {
        const char* name;
        WorkSize range;
        unsigned clearBlock[3];
        unsigned hitBlock[3];
    };
    // A line of rays gets the 2-D block multiplied out: 8 x 8 becomes 64 for the clear and 16 x 8
    // becomes 128 for the intersection. A 2-D range keeps the blocks as they are, and a 3-D one
    // falls back to single items.
    const Case cases[] = {
        {"1-D", WorkSize(256), {64, 1, 1}, {128, 1, 1}},
        {"2-D", WorkSize(16, 16), {8, 8, 1}, {16, 8, 1}},
        {"3-D", WorkSize(4, 4, 16), {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.launches.clear();
        // One loaded module serves all the ranges, so the block sizes have to be worked out per
        // pass and not kept from the case before.
        rt.setInputs(rays, values, hits, c.range, nullptr, nullptr);
        rt.run();
        ASSERT_EQ(driver.launches.size(), 2u) << "no camera rays without primaryRays";
        EXPECT_EQ(std::vector<unsigned>(driver.launches[0].block, driver.launches[0].block + 3),
                  std::vector<unsigned>(c.clearBlock, c.clearBlock + 3));
        EXPECT_EQ(std::vector<unsigned>(driver.launches[1].block, driver.launches[1].block + 3),
                  std::vector<unsigned>(c.hitBlock, c.hitBlock + 3));
        EXPECT_EQ(addressOf(driver.launches[1], 9), hits->devicePointer);
    }
}

TEST_F(CudaModulesTest, AFailedCameraCopyFailsTheInputs)
{
    qb::cm_cu::CM_Raytrace rt;
    rt.setParameters(&desc, &geometry, 8, 8, false, true, false, 0.0f, false, false, false);
    rt.loadPrograms(context, stream, list);
    qb::cm::CameraRecord camera;
    // Armed after the load, so that the camera copy is what fails and not one of the scene
    // uploads.
    driver.failCall("cuMemcpyHtoD", CUDA_ERROR_ILLEGAL_ADDRESS);
    try {
        rt.setInputs(nullptr, nullptr, nullptr, WorkSize(8, 8), &camera, nullptr);
        FAIL() << "the failed copy was ignored";
    } catch (const qb::cu::CUException& e) {
        // rfind from position 0 tests for a prefix, which leaves the rest of the message free.
        EXPECT_EQ(std::string(e.what()).rfind("CUDA error: [CUDA_ERROR_ILLEGAL_ADDRESS]", 0), 0u) << e.what();
    }
}

// Checks which sizes tuning tries, how many launches each one costs, that the winner is kept, and
// that a second call adds to the lists.
TEST_F(CudaModulesTest, TuningTimesTheFiveCandidatesInOrderEachCall)
{
    qb::cm_cu::CM_Raytrace rt;
    rt.setParameters(&desc, &geometry, 16, 16, false, true, false, 0.0f, false, false, false);
    rt.loadPrograms(context, stream, list);
    EXPECT_TRUE(rt.kdWorkSizes().empty());
    lx::testing::LogCapture log;
    driver.launches.clear();
    rt.tuneWorkGroups();
    const std::vector<std::string> order = {"16 x 8", "8 x 16", "8 x 8", "8 x 4", "4 x 8"};
    std::vector<std::string> timed;
    // Keeps what follows "KD ", so "tune wgsKD 16 x 8" becomes "16 x 8". The trailing space in the
    // search text keeps wgsKDEX lines out.
    for (const std::string& line : log.linesContaining("tune wgsKD ")) timed.push_back(line.substr(line.find("KD ") + 3));
    EXPECT_EQ(timed, order);
    EXPECT_TRUE(log.linesContaining("wgsKDEX").empty()) << "no extended intersection";
    // camera rays once, then per candidate one untimed and three timed clear + intersection pairs
    ASSERT_EQ(driver.launches.size(), 1u + 5u * 8u);
    EXPECT_EQ(driver.launches[0].function, "generatePrimaryRays");
    for (std::size_t c = 0; c < 5; ++c)
        for (std::size_t p = 0; p < 4; ++p) {
            // Skips the camera launch, then 8 launches a candidate and 2 a pair: candidate 2, pair
            // 1 has its clear at 1 + 16 + 2 = 19 and its intersection at 20.
            const FakeLaunch& clear = driver.launches[1 + 8 * c + 2 * p];
            const FakeLaunch& hit = driver.launches[2 + 8 * c + 2 * p];
            EXPECT_EQ(clear.function, "clearHitRecords");
            EXPECT_EQ(hit.function, "intersectScene_KDTree");
            const WorkSize& candidate = qb::cm_cu::CM_Raytrace::tuningCandidates()[c];
            EXPECT_EQ(hit.block[0], candidate.x());
            EXPECT_EQ(hit.block[1], candidate.y());
        }
    // Which candidate wins depends on measured time, so the test asks only that the log and the
    // module name the same one.
    const std::vector<std::string> best = log.linesContaining("best wgsKD ");
    ASSERT_EQ(best.size(), 1u);
    EXPECT_NE(best[0].find(std::to_string(rt.kdLocalSize().x()) + " x " + std::to_string(rt.kdLocalSize().y())),
              std::string::npos);
    EXPECT_EQ(rt.kdLocalSize().dims(), 2);

    log.clear();
    rt.tuneWorkGroups();
    // The first five entries are still there, and the log, cleared just before, shows that all ten
    // were timed again.
    EXPECT_EQ(rt.kdWorkSizes().size(), 10u);
    EXPECT_EQ(rt.bvhWorkSizes().size(), 10u);
    EXPECT_EQ(log.linesContaining("tune wgsKD ").size(), 10u);
}

TEST_F(CudaModulesTest, AModuleWithoutOneOfItsKernelsFailsTheLoad)
{
    // Points the module lookup at the test's own folder, where the two programs written below take
    // the place of the built ones.
    qb::Resources::instance().setReadPath(data.path() + "/");
    // Ten parameters, as many as the intersection kernels are launched with.
    const std::string ten = "\t.param .u64 a0,\n\t.param .u64 a1,\n\t.param .u64 a2,\n\t.param .u64 a3,\n"
                            "\t.param .u64 a4,\n\t.param .u64 a5,\n\t.param .u64 a6,\n\t.param .u64 a7,\n"
                            "\t.param .u64 a8,\n\t.param .u64 a9";
    writeModule("src_cu/compute_module/rt_intersect",
                cuda_fixture::entry("intersectScene_KDTree", ten) + cuda_fixture::entry("intersectScene_KDTreeEX", ten));
    // This program lacks generatePrimaryRays too, but loadKernels finishes with the intersection
    // program first, so the error names the BVH kernel.
    writeModule("src_cu/compute_module/rt_common", cuda_fixture::entry("clearHitRecords", "\t.param .u64 h"));
    qb::cm_cu::CM_Raytrace rt;
    rt.setParameters(&desc, &geometry, 8, 8, false, false, false, 0.0f, false, false, false);
    try {
        rt.loadPrograms(context, stream, list);
        FAIL() << "loaded without intersectScene_BVH";
    } catch (const qb::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("kernel intersectScene_BVH missing from module rt_intersect", 0), 0u)
            << e.what();
    }
}

namespace {

struct Box {
    float min[4];
    float max[4];
};

// The box reduction as the kernel computes it, on the fake's memory; `shift` moves every
// result's minimum x.
std::function<CUresult(const FakeLaunch&)> hostReduction(float shift)
{
    // shift is captured by value because the driver keeps the function after hostReduction has
    // returned.
    return [shift](const FakeLaunch& l) {
        // An unexpected kernel fails its launch instead of passing unnoticed.
        if (l.function != "reduction_AABB") return CUDA_ERROR_NOT_SUPPORTED;
        const auto* in = reinterpret_cast<const Box*>(addressOf(l, 0));
        auto* out = reinterpret_cast<Box*>(addressOf(l, 1));
        std::int32_t count = 0;
        // Arguments are held as raw bytes; memcpy reads the count without assuming their
        // alignment.
        std::memcpy(&count, l.arguments[2].data(), 4);
        for (unsigned b = 0; b < l.grid[0]; ++b) {
            Box r{{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f},
                  {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f}};
            // Block b covers its own run of boxes, cut off at count: with 1000 boxes in blocks of
            // 128, block 7 takes boxes 896 to 999, which is 104 of them.
            for (std::int32_t i = std::int32_t(b * l.block[0]); i < std::min<std::int32_t>(count, (b + 1) * l.block[0]); ++i)
                for (int c = 0; c < 4; ++c) {
                    r.min[c] = std::min(r.min[c], in[i].min[c]);
                    r.max[c] = std::max(r.max[c], in[i].max[c]);
                }
            r.min[0] += shift;
            // One result per block, so the output of the first level is the input of the next.
            out[b] = r;
        }
        return CUDA_SUCCESS;
    };
}

}  // namespace

// Runs verify once against an exact device and once against one that is slightly off, so both
// verdicts are seen.
TEST_F(CudaModulesTest, TheBoxReductionsSelfTestJudgesTheDevicesBox)
{
    struct Case {
        const char* name;
        float shift;
        bool passed;
    };
    for (const Case& c : {Case{"exact", 0.0f, true}, Case{"off by 1e-5", 1e-5f, false}}) {
        SCOPED_TRACE(c.name);
        // Each level adds 5e-6, about 1e-5 in total against a tolerance of 1e-6. Near -100
        // neighbouring floats lie about 7.6e-6 apart, so each addition rounds to one such step and
        // is not lost.
        driver.executor = hostReduction(c.shift / 2);  // two levels: the shift adds up
        driver.launches.clear();
        qb::cm_cu::CM_Reduction_AABB reduce;
        reduce.loadPrograms(context, stream, list);
        EXPECT_EQ(reduce.deviceIndex(), 0);
        std::int64_t bytes = 0;
        reduce.setup(1000, 128, bytes);
        // 1000 boxes in blocks of 128 need 8 blocks, so the inner level holds 8 boxes of 32 bytes,
        // 256 bytes; the final box goes to the caller's buffer and is not counted.
        EXPECT_EQ(bytes, 8 * 32);
        lx::testing::LogCapture log;
        EXPECT_EQ(reduce.verify(), c.passed);
        // 1000 boxes reduce to 8, and 8 to 1.
        EXPECT_EQ(driver.launches.size(), 2u);
        EXPECT_EQ(log.linesContaining("AABB reduction result: ").size(), 1u);
        EXPECT_EQ(log.linesContaining(c.passed ? "AABB reduction result: PASSED" : "AABB reduction result: FAILED").size(),
                  1u);
        reduce.release();
    }
    EXPECT_EQ(driver.loadedModules,
              std::vector<std::string>{kData + "src_cu/compute_module/rtm_reduction_aabb_v75_m64_cc53.ptx"})
        << "one program under its name for the context";
}
