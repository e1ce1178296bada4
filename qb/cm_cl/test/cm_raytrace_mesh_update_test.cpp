// The mesh-update kernels of the ray-casting module on the OpenCL device: skinned and rigid
// corners against the host's matrix products, triangle records against what the kd-tree
// builder makes of the same corners, the moving triangles in the module's own buffers, and
// the building and look-up of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/run_kernel.h"
#include "qb/math/matrix44.h"
#include "raytrace_fixture.h"

namespace {

using qb::WorkSize;
using qb::cl::testing::runKernel;
using qb::cm::Float4;
using qb::math::Matrix44;
using qb::math::Vector4;

// What the kernels leave alone shows as this value.
constexpr float kUntouched = -7.0f;

class MeshUpdateTest : public raytrace_test::RaytraceTest {
protected:
    // The world-space corners read back: `first` .. first + count - 1 must be `expected`
    // (w = 1), the others untouched.
    void expectCorners(qb::cl::Buffer* buffer, const std::vector<Vector4>& expected, std::size_t first,
                       std::size_t total)
    {
        const auto corners = read<Float4>(buffer, total);
        for (std::size_t i = 0; i < total; ++i) {
            if (i < first || i >= first + expected.size()) {
                // The buffers are filled with kUntouched in x and zeros elsewhere, so x alone
                // tells whether a corner was written.
                EXPECT_EQ(corners[i].x, kUntouched) << "corner " << i;
                continue;
            }
            // The expected list starts at the range's first corner: with first = 2, corner 3 is
            // compared with expected[1].
            const Vector4& e = expected[i - first];
            EXPECT_NEAR(corners[i].x, e.x, 1e-5f) << "corner " << i;
            EXPECT_NEAR(corners[i].y, e.y, 1e-5f) << "corner " << i;
            EXPECT_NEAR(corners[i].z, e.z, 1e-5f) << "corner " << i;
            // Compared with exactly 1 and not with e.w, because the host's sum carries the weights
            // into w: the corner whose weights add up to 0.9 has e.w near 0.9, while the kernel
            // has to store 1.
            EXPECT_EQ(corners[i].w, 1.0f) << "corner " << i;
        }
    }
};

// Sets w to 1 so that the translation part of a matrix takes effect.
Vector4 point(const Float4& p) { return Vector4(p.x, p.y, p.z, 1.0f); }

// Two bones that rotate, shear, scale and translate.
const Matrix44 kBones[2] = {
    Matrix44::rotation(30.0f, 0.0f, 0.0f, 1.0f) * Matrix44::translation(0.5f, -0.25f, 1.0f),
    Matrix44(1.5f, 0.2f, 0.0f, 0.0f, 0.0f, 0.5f, 0.3f, 0.0f, 0.1f, 0.0f, 2.0f, 0.0f, -1.0f, 2.0f, 0.5f, 1.0f),
};

// Five corners, fewer than the 8 items the tests launch, so that some items find no corner of
// their own.
const std::vector<Float4> kModelCorners = {
    {0.3f, -0.2f, 0.9f, 1.0f}, {-1.1f, 0.4f, 0.2f, 1.0f}, {0.6f, 0.7f, -0.5f, 1.0f},
    {2.0f, -1.0f, 0.1f, 1.0f}, {-0.4f, -0.8f, 1.3f, 1.0f},
};

// Appends the 16 floats of each matrix as they lie in memory, so bone b starts at float 16 * b,
// where the kernel looks for it.
std::vector<float> matrixFloats(std::initializer_list<Matrix44> matrices)
{
    std::vector<float> floats;
    for (const Matrix44& m : matrices) floats.insert(floats.end(), m.data(), m.data() + 16);
    return floats;
}

TEST_F(MeshUpdateTest, SkinnedCornersAreTheWeightedSumOfTheirBonesTransforms)
{
    // The last argument turns the mesh update on; without it the kernel pointers used below are
    // null.
    load(true, false, 8, 8, false, 0.0f, true);
    // per corner four (bone, weight) pairs; from corner 1 on: two bones blended, one bone in
    // the third slot, a bone named twice with weights summing to 0.9 (used as they are), all
    // four slots in use. Corner 0 lies before the range.
    const std::vector<std::uint8_t> bones = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0};
    const std::vector<float> weights = {1.0f, 0.0f, 0.0f, 0.0f, 0.7f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        1.0f, 0.0f, 0.4f, 0.4f, 0.1f, 0.0f, 0.2f, 0.3f, 0.1f, 0.4f};
    const std::size_t first = 1;
    std::vector<Vector4> expected;
    // The host's version of the blend: for corner 1 it is 0.7 times bone 0's transform plus 0.3
    // times bone 1's. The weights are not normalised, so corner 3, with 0.4 + 0.4 + 0.1, comes out
    // at 0.9 of a full blend.
    for (std::size_t i = first; i < kModelCorners.size(); ++i) {
        Vector4 sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (std::size_t k = 0; k < 4; ++k)
            sum += weights[4 * i + k] * (kBones[bones[4 * i + k]] * point(kModelCorners[i]));
        expected.push_back(sum);
    }

    // Filled with the marker beforehand, so that a corner the kernel skips can be told from one it
    // writes.
    qb::cl::Buffer* world = deviceArray(std::vector<Float4>(kModelCorners.size(), {kUntouched, 0, 0, 0}));
    // Covers corners 1 to 4 with 8 items: the kernel has to add the first corner to the item's
    // index and drop items 4 to 7, which lie past the count.
    runKernel(queue, module->skinVertsKernel(), WorkSize(8), WorkSize(), deviceArray(kModelCorners),
              deviceArray(weights), deviceArray(bones), deviceArray(matrixFloats({kBones[0], kBones[1]})), world,
              std::int32_t(first), std::int32_t(expected.size()));
    expectCorners(world, expected, first, kModelCorners.size());
}

TEST_F(MeshUpdateTest, RigidCornersAreMovedByTheirMeshMatrix)
{
    load(true, false, 8, 8, false, 0.0f, true);
    // A product of two different transforms, whose order matters: the point goes through kBones[0]
    // first, then kBones[1]. A kernel that read the matrix transposed would give other corners.
    const Matrix44 matrix = kBones[1] * kBones[0];
    // A start other than the skinned test's: three corners, 2 to 4, are moved and two stay
    // untouched in front of them.
    const std::size_t first = 2;
    std::vector<Vector4> expected;
    for (std::size_t i = first; i < kModelCorners.size(); ++i) expected.push_back(matrix * point(kModelCorners[i]));

    qb::cl::Buffer* world = deviceArray(std::vector<Float4>(kModelCorners.size(), {kUntouched, 0, 0, 0}));
    runKernel(queue, module->rigidVertsKernel(), WorkSize(8), WorkSize(), deviceArray(kModelCorners),
              deviceArray(matrixFloats({matrix})), world, std::int32_t(first), std::int32_t(expected.size()));
    expectCorners(world, expected, first, kModelCorners.size());
}

// The triangle records the kd-tree builder writes for these triangles.
std::vector<float> builderRecords(const std::vector<kdtree_reference::Triangle3>& triangles)
{
    // Local objects that hide nothing of the fixture's: this is a free function, and the scene the
    // module was loaded with stays as it is.
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(triangles, triangles.size(), desc, geometry);
    // Leaves twelve floats per triangle in geometry.tris. The callers compare index by index, so
    // they rely on the records keeping the order of the triangles given.
    sss::buildKdTree(desc, geometry);
    return geometry.tris;
}

// Writes three corners per triangle without sharing any, so triangle t has corners 3t to 3t + 2,
// the layout the triangle kernel reads.
std::vector<Float4> cornersOf(const std::vector<kdtree_reference::Triangle3>& triangles)
{
    std::vector<Float4> corners;
    for (const auto& t : triangles)
        for (const auto& p : t.p) corners.push_back({p[0], p[1], p[2], 1.0f});
    return corners;
}

// The offset applies to the actual array alone, which must hold at least from + expected.size()
// floats.
void expectRecords(const std::vector<float>& actual, std::size_t from, const std::vector<float>& expected,
                   const char* what)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[from + i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i])))
            << what << ": triangle " << i / 12 << ", float " << i % 12;
}

TEST_F(MeshUpdateTest, TriangleRecordsOfWorldCornersAreWhatTheKdTreeBuilderMakes)
{
    load(true, false, 8, 8, false, 0.0f, true);
    const auto triangles = kdtree_reference::randomSoup(3, 0.8f, 21);
    const std::vector<float> expected = builderRecords(triangles);
    // Three records of twelve floats. It has to stop the test here, since the iterator arithmetic
    // below assumes this length.
    ASSERT_EQ(expected.size(), 36u);

    qb::cl::Buffer* tris = deviceArray(std::vector<float>(36, kUntouched));
    // First triangle 1, count 2: the kernel reads corners 3 to 8 and writes floats 12 to 35,
    // leaving record 0 with the marker. Items 2 to 7 have no triangle.
    runKernel(queue, module->trianglesKernel(), WorkSize(8), WorkSize(), deviceArray(cornersOf(triangles)), tris,
              std::int32_t(1), std::int32_t(2));
    const auto records = read<float>(tris, 36);
    EXPECT_EQ(std::vector<float>(records.begin(), records.begin() + 12), std::vector<float>(12, kUntouched));
    expectRecords(records, 12, std::vector<float>(expected.begin() + 12, expected.end()), "records");
}

TEST_F(MeshUpdateTest, MovedRigidTrianglesLandInTheRoomAfterTheKdTreesOwn)
{
    // a rigid mesh of two triangles after the static soup; the kd-tree holds only the soup
    const auto rigid = kdtree_reference::randomSoup(2, 0.8f, 8);
    qb::MeshDesc mesh;
    mesh.name = "rigid";
    mesh.ID = std::int32_t(desc.meshes.size());
    mesh.meshType = 1;
    // The four numbers are the first index, the index count, the first point and the point count.
    // Both starts are taken before anything is appended, so they point just past the soup's data.
    mesh.vertexKey = {std::int32_t(geometry.vertexIndices.size()), 6, std::int32_t(geometry.vertexPoints.size()), 6};
    mesh.textureKeys.resize(3);
    // Six corners with no vertex shared: corner 4, for example, is corner 1 of triangle 1.
    for (std::size_t c = 0; c < 6; ++c) {
        const float* p = rigid[c / 3].p[c % 3];
        // Indices count from the mesh's own first point, so they start at 0 again and not at the
        // soup's point count.
        geometry.vertexIndices.push_back(std::uint16_t(c));
        geometry.vertexPoints.emplace_back(p[0], p[1], p[2]);
        geometry.vertexNormals.emplace_back(0.0f, 0.0f, 1.0f);
        geometry.tangentCoordinates.emplace_back(1.0f, 0.0f, 0.0f);
        geometry.textureCoordinates.emplace_back(0.0f, 0.0f);
    }
    desc.meshes.push_back(mesh);
    desc.meshCountRigid = 1;
    // Counts triangles despite its name. The room reserved in the triangle buffer follows from it:
    // twice 2 triangles of 12 floats, the 48 floats read back below.
    desc.vertexCountRigid = 2;
    // The tree is not rebuilt after the mesh is added, so the rigid triangles get corners in the
    // packed scene but no records in the tree's triangle array.
    load(true, false, 8, 8, false, 0.0f, true);

    // 3 * 400 = 1200 soup corners, then the six rigid ones, 1206 in all.
    const std::size_t staticCorners = 3 * kTriangles, corners = staticCorners + 6;
    const std::vector<Float4> model = module->packed().positions;
    ASSERT_EQ(model.size(), corners);
    const Matrix44 matrix = kBones[0];
    // A copy moved on the host by the same matrix, from which the builder makes the expected
    // records.
    std::vector<kdtree_reference::Triangle3> moved = rigid;
    for (auto& t : moved)
        for (auto& p : t.p) {
            const Vector4 w = matrix * Vector4(p[0], p[1], p[2], 1.0f);
            p[0] = w.x;
            p[1] = w.y;
            p[2] = w.z;
        }

    // Reads the model corners from a buffer of their own and writes world corners into the
    // module's positions from 1200 on. Using the positions as the source too would move corners
    // already moved on a second run.
    runKernel(queue, module->rigidVertsKernel(), WorkSize(64), WorkSize(), deviceArray(model),
              deviceArray(matrixFloats({matrix})), module->positionBuffer(), std::int32_t(staticCorners),
              std::int32_t(6));
    // Has to follow the corner kernel, whose output it reads. Triangle 400 takes corners 1200 to
    // 1202 and goes into record 400, the first one after the tree's own.
    runKernel(queue, module->trianglesKernel(), WorkSize(64), WorkSize(), module->positionBuffer(),
              module->triangleBuffer(), std::int32_t(kTriangles), std::int32_t(2));

    const auto positions = read<Float4>(module->positionBuffer(), corners);
    // The corners in front of the range must still equal the model exactly, since no arithmetic
    // may have touched them.
    for (std::size_t c = 0; c < staticCorners; ++c)
        ASSERT_TRUE(positions[c].x == model[c].x && positions[c].y == model[c].y && positions[c].z == model[c].z)
            << "static corner " << c;
    const std::size_t kdFloats = kdTriangles.size();
    const auto tris = read<float>(module->triangleBuffer(), kdFloats + 48);
    // The tree's own records must come through bit for bit, as the moving ones are written
    // directly behind them.
    EXPECT_EQ(std::vector<float>(tris.begin(), tris.begin() + std::ptrdiff_t(kdFloats)), kdTriangles);
    expectRecords(tris, kdFloats, builderRecords(moved), "moved triangles");
    // The reserved room is twice what the two triangles fill: the first 24 floats hold the moved
    // records and the last 24 stay zero.
    EXPECT_EQ(std::vector<float>(tris.begin() + std::ptrdiff_t(kdFloats + 24), tris.end()),
              std::vector<float>(24, 0.0f));
}

TEST_F(MeshUpdateTest, TheProgramIsBuiltAndItsKernelsLookedUpOnlyWithMeshUpdate)
{
    // The default leaves the mesh update off, which has to show both in null kernels and in a
    // program the context does not know.
    load();
    EXPECT_EQ(module->skinVertsKernel(), nullptr);
    EXPECT_EQ(module->rigidVertsKernel(), nullptr);
    EXPECT_EQ(module->trianglesKernel(), nullptr);
    EXPECT_THROW(context->program(cm::CM_Raytrace::kMeshUpdateProgram), std::out_of_range);

    // A second load on the same context now adds the program.
    load(true, false, 8, 8, false, 0.0f, true);
    const qb::cl::Program* program = context->program(cm::CM_Raytrace::kMeshUpdateProgram);
    EXPECT_EQ(program->kernels().size(), 3u);
    EXPECT_EQ(module->skinVertsKernel(), program->kernel("skinVertsToWorld"));
    EXPECT_EQ(module->rigidVertsKernel(), program->kernel("rigidVertsToWorld"));
    EXPECT_EQ(module->trianglesKernel(), program->kernel("worldVertsToTris"));
}

// Each kernel in turn renamed in the program the context already holds under the module's
// program name.
class MeshUpdateKernelMissing : public MeshUpdateTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MeshUpdateKernelMissing, LoadingIsRefusedNamingTheKernel)
{
    const std::string name = GetParam();
    std::vector<std::string> sources;
    // Reads the same source files the module itself names, so the only difference from the real
    // program is the renamed kernel.
    for (const std::string& file : cm::CM_Raytrace::meshUpdateSources())
        sources.push_back(qb::FileManager::readFile(RAYTRACE_DATA_DIR + file));
    const std::string declaration = "void " + name + "(";
    // The kernels are declared in the last source of the list. The opening bracket in the searched
    // text keeps a longer name with the same beginning from matching.
    const std::size_t at = sources.back().find(declaration);
    // Stops a parameter whose declaration is not found before replace() is handed npos, which
    // would throw.
    ASSERT_NE(at, std::string::npos) << name;
    // Turns "void skinVertsToWorld(" into "void skinVertsToWorldRenamed(", so the program still
    // compiles but has no kernel of the expected name.
    sources.back().replace(at, declaration.size(), "void " + name + "Renamed(");
    // Has to happen before loadPrograms, so that the module meets this program under its name.
    context->createProgramFromSource(cm::CM_Raytrace::kMeshUpdateProgram, sources, qb::cl::BuildOptions());

    module = std::make_unique<cm::CM_Raytrace>();
    // Spelled out instead of calling load(), which would run loadPrograms at once, outside the
    // call that catches the error text.
    module->setParameters(&desc, &geometry, 8, 8, true, false, false, 0.0f, true, false, false);
    const std::string text =
        qbcl_test::firstLine(qbcl_test::thrownText([&] { module->loadPrograms(context.get(), queue, &list); }));
    EXPECT_EQ(text, "[CM_Raytrace] Error: kernel " + name + " missing from its program");
    // A refused load leaves no buffers behind in the caller's list.
    EXPECT_EQ(list.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EachKernel, MeshUpdateKernelMissing,
                         ::testing::Values("skinVertsToWorld", "rigidVertsToWorld", "worldVertsToTris"));

}  // namespace
