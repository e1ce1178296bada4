#pragma once

// The CUDA ray-casting module on the executing test driver over a random triangle soup and
// its kd-tree, with the module loaded by the test and rays cast through it.

#include <cstdint>
#include <utility>
#include <vector>

#include "kdtree_reference/soup.h"
#include "qb/cm_common/ray_records.h"
#include "qb/cm_cu/cm_raytrace.h"
#include "qb/cu/testing/exec_fixture.h"
#include "sss/kdtree_builder.h"

namespace raytrace_exec {

constexpr std::size_t kTriangles = 400;

class RaytraceExecTest : public exec_fixture::ExecDriverTest {
protected:
    RaytraceExecTest() : ExecDriverTest(QB_STAGE_DATA "/qb/") {}

    void SetUp() override
    {
        ExecDriverTest::SetUp();
        kdtree_reference::soupScene(kdtree_reference::randomSoup(kTriangles, 0.3f, 77), 150, desc, geometry);
        sss::buildKdTree(desc, geometry);
        kdTriangles = geometry.tris;
    }

    void load(bool primaryRays, std::int32_t width, std::int32_t height) { load(module, primaryRays, width, height); }
    // A module over the scene; with extended, hits where a mesh's mask is below the
    // threshold pass through.
    void load(qb::cm_cu::CM_Raytrace& into, bool primaryRays, std::int32_t width, std::int32_t height,
              bool extended = false, float threshold = 0.0f)
    {
        into.setParameters(&desc, &geometry, width, height, true, primaryRays, extended, threshold, false, false,
                           false);
        into.loadPrograms(context, stream, list);
    }

    // Casts the rays over the range (values: one per ray) and returns the hits.
    std::vector<qb::cm::HitRecord> cast(std::vector<qb::cm::RayRecord> rays, std::vector<std::int32_t> values,
                                        const qb::WorkSize& range)
    {
        return cast(module, std::move(rays), std::move(values), range);
    }
    std::vector<qb::cm::HitRecord> cast(qb::cm_cu::CM_Raytrace& by, std::vector<qb::cm::RayRecord> rays,
                                        std::vector<std::int32_t> values, const qb::WorkSize& range)
    {
        std::vector<qb::cm::HitRecord> empty(rays.size());
        qb::cu::Buffer* hits = upload(empty);
        by.setInputs(upload(rays), upload(values), hits, range, nullptr, nullptr);
        by.run();
        return download<qb::cm::HitRecord>(hits, rays.size());
    }

    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    std::vector<float> kdTriangles;  // the triangle array as built
    qb::cm_cu::CM_Raytrace module;
};

}  // namespace raytrace_exec
