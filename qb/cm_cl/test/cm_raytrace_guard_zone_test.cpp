// Every ray-casting kernel that writes a buffer, launched as the module launches it (the
// mesh-update kernels, which it only builds, over a range rounded up past their elements)
// on outputs between guard zones: no byte around them may change.
#include <gtest/gtest.h>

#include <vector>

#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/guard_zone.h"
#include "qb/cl/testing/run_kernel.h"
#include "raytrace_fixture.h"

namespace {

using qb::WorkSize;
using qb::cl::Buffer;
using qb::cl::testing::GuardZones;

// Both sides are multiples of 8 and the 512 rays are a multiple of 64, so the same ray count
// divides evenly into the 8 x 8 groups of the 2-D launches and the 64-item groups of the 1-D ones.
constexpr std::size_t kW = 32, kH = 16, kRays = kW * kH;

class RaytraceGuardZones : public raytrace_test::RaytraceTest {
public:
    // Runs once per test, so each gets a freshly loaded module and the same seeded rays.
    void SetUp() override
    {
        RaytraceTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone; without this check
        // load() would go on with a context that may not exist.
        if (HasFatalFailure()) return;
        // The last argument has the mesh-update program built, without which looking it up in the
        // context throws. Packed textures are on because the extended intersection case passes the
        // packed scene's texture arrays.
        load(true, false, std::int32_t(kW), std::int32_t(kH), false, 0.0f, true);
        rays = kdtree_reference::randomRays(kRays, 9);
        values.assign(kRays, 0);
    }

    // Looks the kernel up in the context the module loaded its programs into, so the program under
    // test is the module's own build.
    qb::cl::Kernel* kernel(const char* program, const char* name) { return context->program(program)->kernel(name); }

    template <typename... Args>
    void run(const char* program, const char* name, const WorkSize& global, const WorkSize& local, Args... args)
    {
        qb::cl::testing::runKernel(queue, kernel(program, name), global, local, args...);
    }

    // The scene arguments of the intersection kernels: box, nodes, registry, leaf offsets,
    // leaf boxes, ropes.
    struct Tree {
        Buffer *box, *nodes, *registry, *leafTriIds, *leafBoxes, *ropes;
    };
    // The braces fill Tree by position, so this order must follow the member order. The members
    // are plain pointers of one type, and a swap would compile and hand a kernel the wrong array.
    Tree tree(GuardZones& z)
    {
        return {z.plain(geometry.kdAABB),       z.plain(geometry.kdNodePool),   z.plain(geometry.kdTriRegistry),
                z.plain(geometry.kdNodeTriId),  z.plain(geometry.kdNodeAABBpp), z.plain(geometry.kdNodeRope)};
    }

    using RaytraceTest::geometry;
    using RaytraceTest::module;
    std::vector<qb::cm::RayRecord> rays;
    std::vector<std::int32_t> values;
};

using GuardCase = qb::cl::testing::GuardCase<RaytraceGuardZones>;
const char* const kIntersect = cm::CM_Raytrace::kIntersectProgram;
const char* const kCommon = cm::CM_Raytrace::kCommonProgram;
const char* const kMeshUpdate = cm::CM_Raytrace::kMeshUpdateProgram;
// the mesh-update kernels' corners and triangles, over a range rounded up past them
constexpr std::size_t kCorners = 12, kMovedTriangles = kCorners / 3;

// The list is built on the first call and shared by both tests. Its lambdas take the fixture as a
// parameter and capture nothing, so the list stays valid when a later test brings a new fixture
// object.
const std::vector<GuardCase>& guardCases()
{
    using T = RaytraceGuardZones;
    static const std::vector<GuardCase> cases = {
        {"clearHitRecords",
         [](T& t, GuardZones& z) {
             // A hit record takes 16 bytes, so the guarded part is exactly 16 * 512 = 8192 bytes
             // and a write one record too far lands in the guard zone.
             t.run(kCommon, "clearHitRecords", WorkSize(kRays), WorkSize(64), z.guarded("hits", 16 * kRays));
         }},
        {"generatePrimaryRays",
         [](T& t, GuardZones& z) {
             qb::cm::CameraRecord camera;
             // Gives the four corner vectors a component along -z, the way the camera test's
             // corners point.
             for (int c = 0; c < 4; ++c) camera.corners[c][2] = -1.0f;
             // Two outputs are guarded in one launch: 4 bytes per ray for the values (2048 in all)
             // and 32 per ray record (16384 in all).
             t.run(kCommon, "generatePrimaryRays", WorkSize(kW, kH), WorkSize(8, 8),
                   z.plain(sizeof camera, &camera), z.guarded("rayValues", 4 * kRays), z.guarded("rays", 32 * kRays));
         }},
        {"intersectScene_KDTree",
         [](T& t, GuardZones& z) {
             const T::Tree k = t.tree(z);
             t.run(kIntersect, "intersectScene_KDTree", WorkSize(kW, kH), WorkSize(8, 8), z.plain(t.values),
                   z.plain(t.rays), z.plain(t.geometry.tris), k.box, k.nodes, k.registry, k.leafTriIds, k.leafBoxes,
                   k.ropes, z.guarded("hits", 16 * kRays));
         }},
        {"intersectScene_KDTreeEX",
         [](T& t, GuardZones& z) {
             const T::Tree k = t.tree(z);
             const qb::cm::PackedScene& p = t.module->packed();
             // The mask argument gets sixteen zero words made here; the texture coordinates, mesh
             // ids and mesh records beside it come from the module's packed scene.
             const std::vector<std::uint32_t> mask(16, 0);
             t.run(kIntersect, "intersectScene_KDTreeEX", WorkSize(kRays), WorkSize(64), 0.1f, z.plain(t.values),
                   z.plain(t.rays), z.plain(t.geometry.tris), z.plain(p.texCoords), z.plain(p.triangleMeshIds),
                   z.plain(p.meshTextures), z.plain(mask), k.box, k.nodes, k.registry, k.leafTriIds, k.leafBoxes,
                   k.ropes, z.guarded("hits", 16 * kRays));
         }},
        {"intersectScene_BVH",
         [](T& t, GuardZones& z) {
             // This kernel takes no tree, only the triangle count. A record is twelve floats, so
             // 4800 floats make 400 triangles.
             t.run(kIntersect, "intersectScene_BVH", WorkSize(kRays), WorkSize(64), z.plain(t.values), z.plain(t.rays),
                   z.plain(t.geometry.tris), std::int32_t(t.geometry.tris.size() / 12), z.guarded("hits", 16 * kRays));
         }},
        {"skinVertsToWorld",
         [](T& t, GuardZones& z) {
             // The bone array holds two matrices of 16 floats. Every index is 1, so the kernel
             // reads floats 16 to 31 and stays inside it; the four weights of a corner sum to 1.
             const std::vector<float> corners(4 * kCorners, 1.0f), weights(4 * kCorners, 0.25f), bones(32, 0.5f);
             const std::vector<std::uint8_t> boneIndices(4 * kCorners, 1);
             // 64 items run for 12 corners, told to the kernel as first 0 and count 12. Items 12
             // to 63 have to write nothing: the guarded part ends after 16 * 12 = 192 bytes, and
             // their corners would fall behind it.
             t.run(kMeshUpdate, "skinVertsToWorld", WorkSize(64), WorkSize(64), z.plain(corners), z.plain(weights),
                   z.plain(boneIndices), z.plain(bones), z.guarded("worldVerts", 16 * kCorners), std::int32_t(0),
                   std::int32_t(kCorners));
         }},
        {"rigidVertsToWorld",
         [](T& t, GuardZones& z) {
             const std::vector<float> corners(4 * kCorners, 1.0f), matrix(16, 0.5f);
             // As for the skinned corners, 52 of the 64 items have no corner, but here one matrix
             // serves the whole range.
             t.run(kMeshUpdate, "rigidVertsToWorld", WorkSize(64), WorkSize(64), z.plain(corners), z.plain(matrix),
                   z.guarded("worldVerts", 16 * kCorners), std::int32_t(0), std::int32_t(kCorners));
         }},
        {"worldVertsToTris",
         [](T& t, GuardZones& z) {
             // The soup's own corners serve as input; four triangles read the first twelve of
             // them.
             const std::vector<qb::cm::Float4>& corners = t.module->packed().positions;
             // The count is in triangles here, not corners: 4 records of 48 bytes are guarded, and
             // items 4 to 63 have to leave the buffer alone.
             t.run(kMeshUpdate, "worldVertsToTris", WorkSize(64), WorkSize(64), z.plain(corners),
                   z.guarded("tris", 48 * kMovedTriangles), std::int32_t(0), std::int32_t(kMovedTriangles));
         }},
    };
    return cases;
}

TEST_F(RaytraceGuardZones, NoKernelWritesOutsideItsBuffers)
{
    qb::cl::testing::expectEveryCaseIntact(*this, context.get(), queue, guardCases());
}

TEST_F(RaytraceGuardZones, EveryKernelThatWritesABufferHasACase)
{
    // Lists the programs the cases launch from. A further program has to be added here as well as
    // to the cases, or its kernels are not looked at.
    std::vector<const qb::cl::Program*> programs = {context->program(kIntersect), context->program(kCommon),
                                                    context->program(kMeshUpdate)};
    qb::cl::testing::expectEveryBufferWriterCovered(programs, guardCases());
}

}  // namespace
