// The ray-casting module on the OpenCL device: its hits against a brute-force search on
// the host for 1-D and 2-D ray sets and for its own camera rays, the scene as uploaded, the
// mask pass-through of the extended intersection, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kdtree_reference/expect_hits.h"
#include "raytrace_fixture.h"
#include "qb/cl/testing/device_context.h"

namespace {

using raytrace_test::HitRecord;
using raytrace_test::RaytraceTest;
using raytrace_test::RayRecord;

using kdtree_reference::expectBruteForceHits;
using kdtree_reference::rayValues;

TEST_F(RaytraceTest, OneDimensionalRaySetHitsWhatBruteForceHits)
{
    load();
    const auto rays = kdtree_reference::randomRays(4096, 1);
    const auto values = rayValues(rays.size());
    // A 1-D range with one item per ray.
    const auto hits = cast(rays, values, qb::WorkSize(rays.size()));
    expectBruteForceHits(kdTriangles, kTriangles, rays, values, hits, 600);
}

TEST_F(RaytraceTest, TwoDimensionalRaySetHitsWhatBruteForceHits)
{
    load();
    // 64 * 32 = 2048 rays lie in one linear array, as in the 1-D case; only the shape of the
    // launch differs.
    const auto rays = kdtree_reference::randomRays(64 * 32, 2);
    const auto values = rayValues(rays.size());
    const auto hits = cast(rays, values, qb::WorkSize(64, 32));
    expectBruteForceHits(kdTriangles, kTriangles, rays, values, hits, 300);
}

TEST(RaytraceCpuLocalSize, GroupsOfEightAlongXOfOneAndTwoDimensionalRanges)
{
    struct Case {
        qb::WorkSize range;
        qb::WorkSize expected;
    };
    // A 2-D range gets groups one row high, a 1-D range a plain 8. Three dimensions and an empty
    // range both give an empty size.
    const Case cases[] = {
        {qb::WorkSize(512, 512), qb::WorkSize(8, 1)}, {qb::WorkSize(64, 8), qb::WorkSize(8, 1)},
        {qb::WorkSize(4096), qb::WorkSize(8)},        {qb::WorkSize(8, 8, 8), qb::WorkSize()},
        {qb::WorkSize(), qb::WorkSize()},
    };
    for (const Case& c : cases) {
        const qb::WorkSize local = cm::CM_Raytrace::cpuLocalSize(c.range);
        EXPECT_EQ(local.dims(), c.expected.dims()) << c.range.toString();
        EXPECT_EQ(local.x(), c.expected.x()) << c.range.toString();
        EXPECT_EQ(local.y(), c.expected.y()) << c.range.toString();
    }
}

TEST_F(RaytraceTest, RaysStoppedShortOfTheirHitsMissAndRaysStartingPastThemFindTheNextOne)
{
    load();
    auto rays = kdtree_reference::randomRays(1024, 3);
    for (std::size_t i = 0; i < rays.size(); ++i) {
        // The host finds the nearest hit first, since both changes below are measured from its
        // distance.
        const HitRecord first = kdtree_reference::castBruteForce(kdTriangles, kTriangles, rays[i]);
        // Rays that hit nothing stay as they are and have to miss on the device too.
        if (first.triangle < 0) continue;
        if (i % 2 == 0)
            rays[i].direction[3] = first.t * 0.5f;  // tmax before the hit
        else
            rays[i].origin[3] = first.t * 1.001f;  // tmin past it
    }
    const auto values = std::vector<std::int32_t>(rays.size(), 0);
    const auto hits = cast(rays, values, qb::WorkSize(rays.size()));
    // The reference search runs again on the altered rays, so the expected hits respect the new
    // limits.
    expectBruteForceHits(kdTriangles, kTriangles, rays, values, hits, 80);
}

TEST_F(RaytraceTest, CameraRaysLookThroughThePixelsAndHitWhatBruteForceHits)
{
    const std::int32_t w = 32, h = 16;
    // The second argument has the module generate its own rays, for an image of this size.
    load(true, true, w, h);
    qb::cm::CameraRecord camera;
    const float eye[4] = {0.2f, -0.1f, 3.0f, 1.0f};
    // One vector per image corner, in the order lower left, lower right, upper left, upper right;
    // x changes fastest, as it does over the pixels.
    const float corners[4][4] = {{-0.6f, -0.4f, -1, 0}, {0.6f, -0.4f, -1, 0}, {-0.6f, 0.4f, -1, 0}, {0.6f, 0.4f, -1, 0}};
    std::copy(eye, eye + 4, camera.eye);
    for (int c = 0; c < 4; ++c) std::copy(corners[c], corners[c] + 4, camera.corners[c]);
    // No ray, value or hit buffers are passed, so the module works on its own, which are read back
    // below.
    module->setInputs(nullptr, nullptr, nullptr, qb::WorkSize(w, h), &camera, nullptr);
    module->run();
    ASSERT_EQ(queue->finish(), CL_SUCCESS);

    const auto rays = read<RayRecord>(module->rayBuffer(), std::size_t(w * h));
    const auto values = read<std::int32_t>(module->rayValueBuffer(), std::size_t(w * h));
    const auto hits = read<HitRecord>(module->hitBuffer(), std::size_t(w * h));
    // The rays are checked against the camera first; the hits are then judged against the rays the
    // device really cast, so rounding in their generation cannot show up as a wrong hit.
    kdtree_reference::expectCameraRays(rays, values, w, h, eye, corners);
    expectBruteForceHits(kdTriangles, kTriangles, rays, values, hits, 80);
}

TEST_F(RaytraceTest, TheSceneIsUploadedDeIndexedWithRoomForTheMovingTriangles)
{
    // Both counts are in triangles: 6 + 4 = 10 moving ones take 120 floats, and the array has to
    // grow by two such shares, 240. No moving mesh is needed, as the counts alone decide the room.
    desc.vertexCountRigid = 6;  // moving triangles the description counts
    desc.vertexCountSkinned = 4;
    load();
    EXPECT_EQ(geometry.tris.size(), kdTriangles.size() + 240);
    ASSERT_EQ(module->triangleBuffer()->size, 4 * (kdTriangles.size() + 240));
    const auto tris = read<float>(module->triangleBuffer(), kdTriangles.size() + 240);
    // The tree's records must stay in front unchanged, because the registry refers to triangles by
    // index; the added room is zero.
    EXPECT_EQ(std::vector<float>(tris.begin(), tris.begin() + std::ptrdiff_t(kdTriangles.size())), kdTriangles);
    EXPECT_EQ(std::vector<float>(tris.begin() + std::ptrdiff_t(kdTriangles.size()), tris.end()), std::vector<float>(240, 0.0f));

    const auto positions = read<qb::cm::Float4>(module->positionBuffer(), 3 * kTriangles);
    for (std::size_t c = 0; c < 3 * kTriangles; ++c) {
        // Three corners per triangle with no sharing: corner 7 is corner 1 of triangle 2.
        const float* p = soup[c / 3].p[c % 3];
        EXPECT_EQ(positions[c].x, p[0]);
        EXPECT_EQ(positions[c].y, p[1]);
        EXPECT_EQ(positions[c].z, p[2]);
        EXPECT_EQ(positions[c].w, 1.0f);
    }
    const auto& outputs = module->outputs();
    EXPECT_EQ(outputs.positions->size(), 3 * kTriangles);
    EXPECT_EQ(outputs.normals->size(), 3 * kTriangles);

    // the byte total: vertex streams, texture records, the kd-tree arrays with one share of room
    const std::int64_t kdBytes = 32 + 8 * std::int64_t(geometry.kdNodePool.size()) +
                                 4 * std::int64_t(geometry.kdTriRegistry.size() + geometry.kdNodeTriId.size() +
                                                  geometry.kdNodeAABBpp.size() + geometry.kdNodeRope.size()) +
                                 4 * std::int64_t(kdTriangles.size() + 120);
    const std::int64_t meshes = std::int64_t(desc.meshes.size());
    // 56 bytes for each of the 1200 corners, 4 per triangle and 64 per mesh, plus the tree. The
    // tree's part counts 120 floats of room although the buffer holds 240.
    EXPECT_EQ(module->sceneBytes(), 56 * 3 * std::int64_t(kTriangles) + 4 * std::int64_t(kTriangles) + 64 * meshes + kdBytes);
    // Adds 132 bytes for each ray of the default 64 x 64 size, 540672 in all.
    EXPECT_EQ(module->deviceBytes(), module->sceneBytes() + 132 * 64 * 64);

    // loading again builds the same buffers: the array does not grow twice more
    const std::size_t objects = list.size();
    module->loadPrograms(context.get(), queue, &list);
    // A load that grew the array again would leave 480 floats of room here; the equal object count
    // shows that the earlier buffers are not kept beside the new ones.
    EXPECT_EQ(geometry.tris.size(), kdTriangles.size() + 240);
    EXPECT_EQ(list.size(), objects);
    EXPECT_EQ(module->triangleBuffer()->size, 4 * (kdTriangles.size() + 240));
}

// A quad of two triangles at height z facing +z, over [-1, 1]^2, as one static mesh.
void addQuad(qb::SceneDesc& desc, qb::SceneGeometry& g, float z)
{
    qb::MeshDesc m;
    m.name = "quad";
    m.ID = std::int32_t(desc.meshes.size());
    // The starts are read before the vectors grow. Six indices but four points: unlike the soup's
    // records, the quad's triangles share two of its points.
    m.vertexKey = {std::int32_t(g.vertexIndices.size()), 6, std::int32_t(g.vertexPoints.size()), 4};
    m.textureKeys.resize(3);
    // Triangles 0 1 2 and 2 1 3 share the edge from 1 to 2 and both run counter-clockwise seen
    // from +z. The indices are relative to the mesh, so a second quad uses the same six.
    for (std::uint16_t i : {0, 1, 2, 2, 1, 3}) g.vertexIndices.push_back(i);
    const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& p : xy) {
        g.vertexPoints.emplace_back(p[0], p[1], z);
        g.vertexNormals.emplace_back(0.0f, 0.0f, 1.0f);
        g.tangentCoordinates.emplace_back(1.0f, 0.0f, 0.0f);
        // Maps x and y from [-1, 1] to [0, 1], so x below 0 falls into the left texel of a mask
        // two texels wide.
        g.textureCoordinates.emplace_back((p[0] + 1) * 0.5f, (p[1] + 1) * 0.5f);
    }
    desc.meshes.push_back(m);
    ++desc.meshCountStatic;
    // Goes up by the quad's two triangles, not by its points.
    desc.vertexCountStatic += 2;
}

TEST_F(RaytraceTest, TheExtendedIntersectionPassesThroughMaskedTexels)
{
    // Two quads, the upper one with a 2 x 1 mask: left half dark, right half bright.
    desc.reset();
    // Clears the fixture's soup as well as its description; otherwise its triangles would get in
    // the rays' way and shift the triangle numbers.
    geometry = qb::SceneGeometry();
    // The upper quad goes first and so has triangles 0 and 1, the lower one 2 and 3; the check
    // below relies on this order.
    addQuad(desc, geometry, 0.5f);
    addQuad(desc, geometry, -0.5f);
    // Two texels of three bytes each, the first starting with 10 and the second with 250. They lie
    // on either side of the middle, which is what the parameter 0.5 of the load below separates.
    geometry.textureMask = {10, 0, 0, 250, 0, 0};
    qb::TextureKey& mask = desc.meshes[0].textureKeys[2];
    mask.offset = 0;
    mask.count = 1;
    mask.width = 2;
    mask.height = 1;
    // Comes after the geometry is complete, since the tree and the triangle records are made from
    // it.
    sss::buildKdTree(desc, geometry);

    std::vector<RayRecord> rays(64);
    for (std::size_t i = 0; i < rays.size(); ++i) {
        RayRecord& r = rays[i];
        // Spreads 64 rays evenly from about -0.886 to 0.886. The half step keeps them off x = 0:
        // rays 31 and 32 lie at about -0.014 and 0.014, so each half of the mask gets 32 rays and
        // none falls on its border.
        const float x = -0.9f + 1.8f * (float(i) + 0.5f) / float(rays.size());
        r.origin[0] = x;
        r.origin[1] = 0.1f;
        r.origin[2] = 2.0f;
        r.direction[2] = -1.0f;
        r.direction[3] = qb::cm::kNoHitT;
    }
    const std::vector<std::int32_t> values(rays.size(), 0);
    // The plain kernel runs on the same scene and has to stop at the upper quad everywhere, which
    // shows that the mask alone causes the difference.
    for (const bool extended : {false, true}) {
        load(true, false, 8, 8, extended, 0.5f);
        const auto hits = cast(rays, values, qb::WorkSize(rays.size()));
        for (std::size_t i = 0; i < rays.size(); ++i) {
            const bool dark = rays[i].origin[0] < 0.0f;
            const bool throughToLower = extended && dark;
            // Needed before the division below: a miss of -1 divided by 2 gives 0 in C++ and would
            // pass for the upper quad.
            ASSERT_GE(hits[i].triangle, 0) << i;
            EXPECT_EQ(hits[i].triangle / 2, throughToLower ? 1 : 0) << (extended ? "extended " : "plain ") << i;
            // The rays start at z = 2 with unit length, so the upper quad at 0.5 is 1.5 away and
            // the lower one at -0.5 is 2.5 away.
            EXPECT_NEAR(hits[i].t, throughToLower ? 2.5f : 1.5f, 1e-5f) << i;
        }
    }
}

// The setup may damage the geometry copy and has to set the module's parameters; the expected text
// is the beginning of the message.
struct RefusalCase {
    const char* name;
    std::function<void(cm::CM_Raytrace&, qb::SceneGeometry&)> setup;
    const char* expected;
};

TEST_F(RaytraceTest, WhatTheModuleCannotServeIsRefusedWithAClearError)
{
    const RefusalCase cases[] = {
        {"extended intersection without packed textures",
         [&](cm::CM_Raytrace& m, qb::SceneGeometry& g) {
             // Asks for the extended intersection with texture packing turned off.
             m.setParameters(&desc, &g, 8, 8, false, false, true, 0.5f, false, false, false);
         },
         "[CM_Raytrace] Error: the extended intersection reads the mask textures"},
        {"a registry entry past the triangles",
         [&](cm::CM_Raytrace& m, qb::SceneGeometry& g) {
             // Valid triangle numbers run from 0 to 399, so 400 is the first one outside.
             g.kdTriRegistry[1] = std::int32_t(kTriangles);
             m.setParameters(&desc, &g, 8, 8, true, false, false, 0.0f, false, false, false);
         },
         "[CM_Raytrace] Error: kd-tree: kdtriregistry.dat entry 1: triangle 400 outside the 400 triangles"},
        {"a rope past the nodes",
         [&](cm::CM_Raytrace& m, qb::SceneGeometry& g) {
             // The node count itself is one past the last valid node index.
             g.kdNodeRope[0] = std::int32_t(g.kdNodePool.size());
             m.setParameters(&desc, &g, 8, 8, true, false, false, 0.0f, false, false, false);
         },
         "[CM_Raytrace] Error: kd-tree: kdnoderope.dat entry 0"},
    };
    for (const RefusalCase& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next. It is declared
        // before the module, so it outlives the module that was given its address.
        qb::SceneGeometry g = geometry;
        cm::CM_Raytrace m;
        c.setup(m, g);
        const std::string text = qbcl_test::firstLine(qbcl_test::thrownText([&] { m.loadPrograms(context.get(), queue, &list); }));
        // rfind starting at position 0 tests for a prefix, as a message may go on after the
        // expected part.
        EXPECT_EQ(text.rfind(c.expected, 0), 0u) << c.name << ": \"" << text << "\"";
        EXPECT_EQ(list.size(), 0u) << c.name;
    }
}

TEST_F(RaytraceTest, TuningDoesNothingOnACpuDevice)
{
    load();
    // The test says something only on a CPU device, so it stops here on any other.
    ASSERT_TRUE(module->isCpuDevice());
    module->tuneWorkGroups();
    // Zero dimensions is the untuned state, in which no candidate has been chosen.
    EXPECT_EQ(module->kdLocalSize().dims(), 0);
}

}  // namespace
