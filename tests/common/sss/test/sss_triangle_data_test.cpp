// The precomputed triangle arrays on a small synthetic scene.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "sss/sss_calculator.h"
#include "sss_reference/triangle_data.h"

namespace {

using PXL::Vector3D;

// A floor triangle, then one scattering mesh of two triangles over four indexed vertices
// in the plane z = 0: triangle 1 faces +z, triangle 2 faces -z (by its normals).
struct TwoTriangleScene {
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;

    TwoTriangleScene()
    {
        // The skin's entries start at 3. Its triangle 2 has corners of its own, repeating points
        // of the first three, because each vertex carries one normal and the two triangles need
        // opposite ones.
        geometry.vertexPoints = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1},  // floor
                                 {0, 0, 0},  {1, 0, 0},  {0, 1, 0},  {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        geometry.vertexNormals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1},  // floor
                                  {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        // Indices count from the mesh's own first vertex: the skin's 4, 5, 6 are entries 7, 8, 9
        // of the arrays. Its vertex 3 is used by no triangle.
        geometry.vertexIndices = {0, 1, 2, 0, 1, 2, 4, 5, 6};
        qb::MeshDesc floor;
        floor.name = "floorShape";
        floor.vertexKey = {0, 3, 0, 3};
        qb::MeshDesc skin;
        skin.name = "sss_skin1_pair";
        // First index 3, 6 indices, first vertex 3, 7 vertices.
        skin.vertexKey = {3, 6, 3, 7};
        desc.meshes = {floor, skin};
        // Counts triangles despite its name: (3 + 6) indices / 3 = 3.
        desc.vertexCountStatic = 3;
        desc.meshCountStatic = 2;
    }
};

TEST(SSSTriangleData, IrradianceCdfAndSumsPerViewAndMaterial)
{
    TwoTriangleScene scene;
    const std::vector<SSSMaterial> materials = scatteringMaterials(scene.desc, 8192);
    // Fatal checks, since materials[0] is read next and every index below relies on the floor
    // being triangle 0 and the skin 1 and 2.
    ASSERT_EQ(materials.size(), 1u);
    ASSERT_EQ(materials[0].firstTriangle, 1);
    ASSERT_EQ(materials[0].triangleCount, 2);
    // view 0 lights the +z side from 2 above triangle 1's centroid; view 1 the -z side
    const std::vector<qb::math::Vector4> lights = {{1.0f / 3, 1.0f / 3, 2, 1}, {1.0f / 3, 1.0f / 3, -2, 1}};
    const sss_reference::TriangleData data = sss_reference::computeTriangleData(scene.desc, scene.geometry, materials, lights);

    // Two views of three triangles, so triangle t of view k is at 3 * k + t; the sums hold one
    // value per view for the single material.
    ASSERT_EQ(data.irradiance.size(), 6u);
    ASSERT_EQ(data.weights.size(), 6u);
    ASSERT_EQ(data.sums.size(), 2u);
    // straight above at distance 2: 1 / 4; area 1 / 2
    EXPECT_NEAR(data.irradiance[1], 0.25f, 1e-6f);
    EXPECT_EQ(data.irradiance[2], 0.0f) << "faces away from light 0";
    EXPECT_EQ(data.irradiance[3 + 1], 0.0f) << "faces away from light 1";
    // Light 1 is 1/3 off this triangle's centroid (1/3, 2/3, 0), so there is no round value to
    // compare with, only the sign.
    EXPECT_GT(data.irradiance[3 + 2], 0.0f);
    // the floor is lit from above too, but belongs to no material
    EXPECT_GT(data.irradiance[0], 0.0f);
    for (std::size_t k = 0; k < lights.size(); ++k) {
        EXPECT_EQ(data.weights[3 * k], 0.0f) << "view " << k;
        EXPECT_LE(data.weights[3 * k + 1], data.weights[3 * k + 2]) << "view " << k << " not monotone";
        // The running sum's last entry is the total, so the two must agree exactly.
        EXPECT_EQ(data.sums[k], data.weights[3 * k + 2]) << "view " << k;
        EXPECT_GT(data.sums[k], 0.0f) << "view " << k;
    }
    // Irradiance times area: 1/4 * 1/2 = 1/8.
    EXPECT_NEAR(data.weights[1], 0.125f, 1e-6f);
    EXPECT_EQ(data.weights[2], data.weights[1]) << "a triangle facing away adds nothing";
    EXPECT_EQ(data.weights[3 + 1], 0.0f);

    // The words must carry the floats' bit patterns, not converted values; memcpy reads them back
    // without breaking aliasing rules.
    const std::vector<std::uint32_t> words = sss_reference::floatWords(data.sums);
    float back;
    std::memcpy(&back, &words[0], sizeof back);
    EXPECT_EQ(back, data.sums[0]);
}

TEST(SSSTriangleData, ArraysThatDoNotHoldTheDescribedTrianglesAreRejected)
{
    // Each case breaks one thing: the skin needs indices 3 to 8, so 8 entries are one short, and
    // index 7 means vertex 3 + 7 = 10 of arrays that end at 9.
    const struct {
        const char* name;
        void (*spoil)(TwoTriangleScene&);
        const char* message;
    } cases[] = {
        {"more static triangles counted", [](TwoTriangleScene& s) { s.desc.vertexCountStatic = 4; },
         "counts 4 static triangles, its meshes hold 3"},
        {"index range past the array", [](TwoTriangleScene& s) { s.geometry.vertexIndices.resize(8); },
         "indices outside the index array"},
        {"vertex past the arrays", [](TwoTriangleScene& s) { s.geometry.vertexIndices[8] = 7; },
         "vertex outside the vertex arrays"},
    };
    for (const auto& c : cases) {
        TwoTriangleScene scene;
        // Taken before the scene is spoiled, so the materials are good and the error must come
        // from computeTriangleData.
        const std::vector<SSSMaterial> materials = scatteringMaterials(scene.desc, 8192);
        c.spoil(scene);
        EXPECT_THAT([&] { sss_reference::computeTriangleData(scene.desc, scene.geometry, materials, sssViewParameters()); },
                    testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(c.message)))
            << c.name;
    }
}

}  // namespace
