// Every kernel of the CUDA compute modules that writes device memory, launched as the
// modules launch it on ray, hit and box buffers of exactly the records they hold: a write
// past them reaches the test driver's guard zone and fails the launch. The BVH kernel,
// which the module does not launch, runs as its OpenCL twin launches it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kdtree_reference/expect_hits.h"
#include "qb/cm_cu/cm_reduction_aabb.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/resources.h"
#include "raytrace_exec_fixture.h"

namespace {

using qb::WorkSize;
using qb::cm::CameraRecord;
using qb::cm::HitRecord;
using qb::cm_cu::CM_Raytrace;

// A 2-D range every tuning candidate divides, and a 1-D one.
constexpr std::int32_t kW = 48, kH = 32;
const WorkSize kImage(kW, kH);
const WorkSize kLine(1024);

struct Box {
    float min[4];
    float max[4];
};

// Public for the case table.
class ComputeModuleGuardCases : public raytrace_exec::RaytraceExecTest {
public:
    using RaytraceExecTest::module;

    void SetUp() override
    {
        RaytraceExecTest::SetUp();
        if (HasFatalFailure()) return;
        load(false, kW, kH);
    }

    // Random rays over the range through a module (the fixture's by default).
    void castOver(const WorkSize& range) { castOver(module, range); }
    void castOver(CM_Raytrace& by, const WorkSize& range)
    {
        const auto rays = kdtree_reference::randomRays(range.product(), 5);
        cast(by, rays, kdtree_reference::rayValues(rays.size()), range);
    }

    // Camera rays over the range into buffers of the caller's.
    void castFromTheCamera(const WorkSize& range)
    {
        load(cameraModule, true, std::int32_t(range.x()), std::int32_t(range.y()));
        CameraRecord camera;
        for (int c = 0; c < 4; ++c) {
            camera.corners[c][0] = c % 2 ? 0.5f : -0.5f;
            camera.corners[c][1] = c / 2 ? 0.4f : -0.4f;
            camera.corners[c][2] = -1.0f;
        }
        camera.eye[2] = 3.0f;
        const std::size_t n = range.product();
        cameraModule.setInputs(upload(std::vector<qb::cm::RayRecord>(n)), upload(std::vector<std::int32_t>(n)),
                               upload(std::vector<HitRecord>(n)), range, &camera, nullptr);
        cameraModule.run();
    }

    void castThroughMasks()
    {
        load(maskedModule, false, kW, kH, true, 0.5f);
        castOver(maskedModule, kImage);
    }

    // The brute-force kernel over n rays in blocks of 64.
    void castByBruteForce(std::size_t n)
    {
        qb::cu::Kernel* k = context->findProgram(CM_Raytrace::kIntersectProgram)->getKernel("intersectScene_BVH");
        const auto rays = kdtree_reference::randomRays(n, 6);
        const std::int32_t triangles = std::int32_t(kdTriangles.size() / 12);
        qb::cu::KernelArgs(k)
            .arg(upload(kdtree_reference::rayValues(n)))
            .arg(upload(rays))
            .arg(module.triangleBuffer())
            .arg(&triangles)
            .arg(upload(std::vector<HitRecord>(n)));
        EXPECT_EQ(stream->launch(k, WorkSize(n), WorkSize(64)), CUDA_SUCCESS);
    }

    // Box reductions of one box, of two levels and of three.
    void reduceBoxes()
    {
        reduction.loadPrograms(context, stream, list);
        for (const auto& [count, block] : {std::pair{1, 64}, std::pair{1000, 64}, std::pair{70000, 128}}) {
            std::vector<Box> boxes(std::size_t(count), Box{{-1, -1, -1, 1}, {1, 1, 1, 1}});
            std::int64_t bytes = 0;
            reduction.setup(count, block, bytes);
            reduction.setBuffers(upload(boxes), upload(std::vector<Box>(1)));
            reduction.run();
        }
        reduction.release();
    }

    // The staged files of the modules' programs, as the driver reads them.
    std::vector<std::string> modules() const
    {
        std::vector<std::string> files;
        for (const char* file :
             {CM_Raytrace::kIntersectFile, CM_Raytrace::kCommonFile, qb::cm_cu::CM_Reduction_AABB::kFile})
            files.push_back(qb::cu::ptxFilePath(file, qb::Resources::instance().readPath(), context->capability));
        return files;
    }

    CM_Raytrace cameraModule, maskedModule;
    qb::cm_cu::CM_Reduction_AABB reduction;
};

using GuardCase = qb_cu_testing::CuGuardCase<ComputeModuleGuardCases>;

const std::vector<GuardCase>& guardCases()
{
    using T = ComputeModuleGuardCases;
    static const std::vector<GuardCase> cases = {
        {"clearHitRecords",
         [](T& t) {
             t.castOver(kLine);
             t.castOver(kImage);
         }},
        {"intersectScene_KDTree",
         [](T& t) {
             t.castOver(kLine);
             t.castOver(kImage);
             t.module.tuneWorkGroups();
             t.castOver(kLine);
             t.castOver(kImage);
         }},
        {"generatePrimaryRays", [](T& t) { t.castFromTheCamera(WorkSize(40, 24)); }},
        {"intersectScene_KDTreeEX", [](T& t) { t.castThroughMasks(); }},
        {"intersectScene_BVH", [](T& t) { t.castByBruteForce(1024); }},
        {"reduction_AABB", [](T& t) { t.reduceBoxes(); }},
    };
    return cases;
}

TEST_F(ComputeModuleGuardCases, NoKernelWritesOutsideItsMemory)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(ComputeModuleGuardCases, EveryKernelThatWritesMemoryHasACase)
{
    qb_cu_testing::expectEveryMemoryWriterCovered(modules(), guardCases());
}

}  // namespace
