// The CUDA ray-casting module through qb_cu on the executing test driver: its hits over a
// random triangle soup equal the host's brute-force search for 1-D and 2-D ray sets, after
// tuning, and for its own camera rays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kdtree_reference/expect_hits.h"
#include "raytrace_exec_fixture.h"

namespace {

using kdtree_reference::expectBruteForceHits;
using kdtree_reference::rayValues;
using qb::cm::HitRecord;
using qb::cm::RayRecord;
using raytrace_exec::kTriangles;
using raytrace_exec::RaytraceExecTest;

}  // namespace

TEST_F(RaytraceExecTest, RaySetsHitWhatBruteForceHits)
{
    // One load serves both cases; a case changes just the buffers and the range.
    load(false, 64, 32);
    struct Case {
        const char* name;
        std::uint32_t seed;
        qb::WorkSize range;
        std::size_t minHits;
    };
    // The minimum keeps the comparison from passing on rays that all miss: 4096 rays must give at
    // least 600 hits, and 64 x 32 = 2048 rays at least 300.
    const Case cases[] = {{"1-D", 1, qb::WorkSize(4096), 600}, {"2-D", 2, qb::WorkSize(64, 32), 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The product relies on y() being 1 for a 1-D size: 4096 x 1 rays.
        const auto rays = kdtree_reference::randomRays(c.range.x() * c.range.y(), c.seed);
        const auto values = rayValues(rays.size());
        expectBruteForceHits(kdTriangles, kTriangles, rays, values, cast(rays, values, c.range), c.minHits);
    }
}

TEST_F(RaytraceExecTest, AfterTuningTheRaysStillHitWhatBruteForceHits)
{
    // Candidate edges are 4, 8 or 16, and each divides both sides of this grid.
    load(false, 64, 32);
    const auto rays = kdtree_reference::randomRays(64 * 32, 3);
    const auto values = rayValues(rays.size());
    std::vector<HitRecord> empty(rays.size());
    // Kept in a variable because tuning and the final run write to the same buffer, which is read
    // back once at the end.
    qb::cu::Buffer* hits = upload(empty);
    module.setInputs(upload(rays), upload(values), hits, qb::WorkSize(64, 32), nullptr, nullptr);
    module.tuneWorkGroups();
    EXPECT_EQ(module.kdWorkSizes().size(), 5u);
    // Casts once more with the winning local size, so the records read back come from that size
    // and not from the last candidate timed.
    module.run();
    expectBruteForceHits(kdTriangles, kTriangles, rays, values, download<HitRecord>(hits, rays.size()), 300);
}

TEST_F(RaytraceExecTest, CameraRaysLookThroughThePixelsAndHitWhatBruteForceHits)
{
    const std::int32_t w = 32, h = 16;
    load(true, w, h);
    qb::cm::CameraRecord camera;
    const float eye[4] = {0.2f, -0.1f, 3.0f, 1.0f};
    const float corners[4][4] = {{-0.6f, -0.4f, -1, 0}, {0.6f, -0.4f, -1, 0}, {-0.6f, 0.4f, -1, 0}, {0.6f, 0.4f, -1, 0}};
    std::copy(eye, eye + 4, camera.eye);
    for (int c = 0; c < 4; ++c) std::copy(corners[c], corners[c] + 4, camera.corners[c]);
    // Null buffers leave the module's own in use, which primaryRays had it create.
    module.setInputs(nullptr, nullptr, nullptr, qb::WorkSize(w, h), &camera, nullptr);
    module.run();

    const std::size_t n = std::size_t(w * h);
    // The rays are read back as the device made them. They are checked against the camera on their
    // own, then given to the brute-force search, so a fault in ray generation and one in
    // intersection show up in different checks.
    const auto rays = download<RayRecord>(module.rayBuffer(), n);
    const auto values = download<std::int32_t>(module.rayValueBuffer(), n);
    const auto hits = download<HitRecord>(module.hitBuffer(), n);
    kdtree_reference::expectCameraRays(rays, values, w, h, eye, corners);
    expectBruteForceHits(kdTriangles, kTriangles, rays, values, hits, 80);
}
