/*
 * Checks mesh geometry, mesh scene nodes, node factories and instanced batches by building small
 * shapes whose vertex and index values can be worked out by hand. The generators fill plain
 * vectors of positions, UVs and 16-bit indices; a Mesh3 keeps such vectors in attribute slots, and
 * a Mesh node points at one through m_mesh. Order counts: normals come before tangents, and a
 * batch needs its prototype and instances before Build, which writes the merged vertices back into
 * the prototype's geometry. Nodes made with new under a parent are released by that parent, so a
 * test that deletes one detaches it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_factory.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/testing/factory_doubles.h"

using PXL::Mesh;
using PXL::Mesh3;
using PXL::Vector2D;
using PXL::Vector3D;

namespace {

// Compares per component with non-fatal checks, so one bad vector reports every wrong axis, each
// tagged with the caller's text.
void ExpectNear(const Vector3D& a, const Vector3D& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Fills positions, UVs and index list 0 and nothing else. Normals and tangents stay empty, and the
// tangent tests depend on that starting state.
Mesh3 Sphere(unsigned slices, unsigned stacks)
{
    Mesh3 mesh("sphere");
    Mesh3::CreateSphere(mesh.m_vertex_attribs3[Mesh3::POSITION], mesh.m_vertex_attribs2[Mesh3::UV0], mesh.m_vertex_indices[0],
                        slices, stacks);
    return mesh;
}

}  // namespace

// Each of the stacks + 1 rows holds slices + 1 vertices, because the last column repeats the first
// position with another u: 3 * 5 = 15. Two triangles per slice and stack give 4 * 2 * 2 = 16, or
// 48 indices, with the pole rows included even where a triangle collapses.
TEST(PxlMesh3, SphereOfFourSlicesAndTwoStacksIsAnOctahedronWithSeams)
{
    Mesh3 mesh = Sphere(4, 2);
    const auto& p = mesh.m_vertex_attribs3[Mesh3::POSITION];
    const auto& uv = mesh.m_vertex_attribs2[Mesh3::UV0];
    ASSERT_EQ(p.size(), 15u);
    ASSERT_EQ(mesh.m_vertex_indices[0].size(), 48u);  // 16 triangles
    ExpectNear(p[0], {0, 1, 0}, "north pole");
    ExpectNear(p[14], {0, -1, 0}, "south pole");
    EXPECT_EQ(uv[0].x, 0);
    EXPECT_EQ(uv[0].y, 0);
    EXPECT_EQ(uv[14].x, 1);
    EXPECT_EQ(uv[14].y, 1);
    EXPECT_TRUE(mesh.IndicesInRange(0));
}

TEST(PxlMesh3, NormalsAndTangentsOfTheSphere)
{
    Mesh3 mesh = Sphere(4, 2);
    // Must run before CalculateTangents, which leaves the tangent list empty while there are no
    // normals.
    mesh.CalculateNormals();
    mesh.CalculateTangents();
    const auto& p = mesh.m_vertex_attribs3[Mesh3::POSITION];
    const auto& n = mesh.m_vertex_attribs3[Mesh3::NORMAL];
    const auto& t = mesh.m_vertex_attribs3[Mesh3::TANGENT];
    ASSERT_EQ(n.size(), 15u);
    ASSERT_EQ(t.size(), 15u);
    // The first upper face passes through (1, 0, 0), (0, 1, 0) and (0, 0, 1), so its unit normal
    // is (1, 1, 1) / sqrt(3). Its u direction runs from (1, 0, 0) to (0, 0, 1), which normalises
    // to (-1, 0, 1) / sqrt(2).
    const float r2 = std::sqrt(0.5f), r3 = 1 / std::sqrt(3.0f);
    // the north pole is exact (sin 0 = 0), so its triangles of two pole corners add nothing
    ExpectNear(n[1], {r3, r3, r3}, "pole vertex of one upper face");
    ExpectNear(n[0], {0, 0, 0}, "pole vertex of degenerate triangles only");
    ExpectNear(t[1], {-r2, 0, r2}, "tangent along u of face (5, 1, 6)");
    // north-pole vertices take their one face's normal; equator normals point outward.
    // (The south pole is not exact: sin 3.1415927f is not 0, so its pole triangles are
    // not degenerate and add normals of rounding noise.)
    for (int v = 1; v < 10; ++v) {
        EXPECT_NEAR(n[v].length(), 1, 1e-5f) << v;
        // The bound is 0.5 rather than near 1 because flat faces tilt the normals: at pole vertex
        // 1 the normal (r3, r3, r3) against position (0, 1, 0) gives 0.577.
        EXPECT_GT(Vector3D::dot(n[v], p[v]), 0.5f) << v << " points outward";
        EXPECT_NEAR(Vector3D::dot(n[v], t[v]), 0, 1e-5f) << v;
        EXPECT_NEAR(t[v].length(), 1, 1e-5f) << v;
    }
}

// None of these index lists holds a usable triangle. The result must still have one entry per
// vertex, all zero. With {0, 1, 9} the valid corners 0 and 1 stay zero too, so a bad index
// discards the whole triangle and not just its bad corner.
TEST(PxlMesh3, NormalAndTangentEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> indices;
    };
    const Case cases[] = {
        {"fewer than three indices", {0, 1}},
        {"two equal corners", {0, 0, 1}},
        {"index past the vertices", {0, 1, 9}},
    };
    for (const Case& c : cases) {
        Mesh3 mesh("m");
        mesh.m_vertex_attribs3[Mesh3::POSITION] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.m_vertex_attribs2[Mesh3::UV0] = {{0, 0}, {1, 0}, {0, 1}};
        mesh.m_vertex_indices[0] = c.indices;
        mesh.CalculateNormals();
        mesh.CalculateTangents();
        // Fatal checks, because the loop below indexes three entries and would read past a shorter
        // list.
        ASSERT_EQ(mesh.m_vertex_attribs3[Mesh3::NORMAL].size(), 3u) << c.name;
        ASSERT_EQ(mesh.m_vertex_attribs3[Mesh3::TANGENT].size(), 3u) << c.name;
        for (int v = 0; v < 3; ++v) {
            ExpectNear(mesh.m_vertex_attribs3[Mesh3::NORMAL][v], {0, 0, 0}, c.name);
            ExpectNear(mesh.m_vertex_attribs3[Mesh3::TANGENT][v], {0, 0, 0}, c.name);
        }
    }
}

TEST(PxlMesh3, TangentsOnlyWithNormalsAndWithoutTangents)
{
    Mesh3 mesh = Sphere(4, 2);
    mesh.CalculateTangents();
    EXPECT_TRUE(mesh.m_vertex_attribs3[Mesh3::TANGENT].empty());  // no normals yet
    mesh.CalculateNormals();
    // (9, 9, 9) is a marker no calculation on a unit sphere would give. Finding it afterwards
    // proves that a tangent list which is already filled is left as it is.
    mesh.m_vertex_attribs3[Mesh3::TANGENT].assign(15, Vector3D(9, 9, 9));
    mesh.CalculateTangents();
    ExpectNear(mesh.m_vertex_attribs3[Mesh3::TANGENT][6], {9, 9, 9}, "kept");
}

// An override replaces the reported count without touching the 36 stored indices. It belongs to
// one index list: list 1, empty and without an override, still reports 0.
TEST(PxlMesh3, IndexCountOverride)
{
    Mesh3 mesh("m");
    mesh.m_vertex_indices[0].assign(36, 0);
    EXPECT_EQ(mesh.GetIndexCount(0), 36u);
    mesh.m_index_count_override[0] = 12;
    EXPECT_EQ(mesh.GetIndexCount(0), 12u);
    EXPECT_EQ(mesh.GetIndexCount(1), 0u);
}

// Vertices 0 and 1 stand alone and the rings start at vertex 2, each with slices + 1 entries so
// that its ends meet. That makes 2 + 5 = 7 vertices for one ring of four slices and 2 + 2 * 5 = 12
// for two, the second ring starting at 7.
TEST(PxlMesh3, ConeAndCylinderRings)
{
    std::vector<Vector3D> p;
    std::vector<Vector2D> uv;
    std::vector<std::uint16_t> idx;
    Mesh3::CreateCone(p, uv, idx, 4, 1);
    ASSERT_EQ(p.size(), 7u);
    ExpectNear(p[2], {0, 1, 0}, "ring starts at angle 0");
    ExpectNear(p[6], {0, 1, 0}, "ring ends at angle 2 pi");
    for (int v = 2; v < 7; ++v) EXPECT_NEAR(p[v].z, 0, 1e-6f);
    EXPECT_EQ(idx.size(), 4u * 2 * 3);  // cap and base per slice

    p.clear(), uv.clear(), idx.clear();
    Mesh3::CreateCone(p, uv, idx, 4, 2);
    ASSERT_EQ(p.size(), 12u);
    // Angle 0 lies at (0, 1, 0) and angles grow towards +x, so a quarter turn later the ring is at
    // (1, 0, 0). The twist between rings means vertex 7 is not directly below vertex 2.
    ExpectNear(p[7], {1, 0, 0}, "second ring starts one step on, at 90 degrees");
    ExpectNear(p[2], {0, 0.5f, 0.5f}, "first ring at z 0.5, radius 0.5");
    for (std::uint16_t i : idx) EXPECT_LT(i, p.size());

    // Zero rings must give the same result as one: two single vertices, then two circles of 7,
    // starting at vertex 2 with z 1 and at vertex 9 with z -1.
    for (unsigned rings : {0u, 1u}) {
        p.clear(), uv.clear(), idx.clear();
        std::vector<std::uint16_t> edges;
        Mesh3::CreateCylinder(p, uv, idx, 6, rings, &edges);
        ASSERT_EQ(p.size(), 2u + 2 * 7) << rings;
        EXPECT_EQ(p[2].z, 1) << rings;
        EXPECT_EQ(p[9].z, -1) << rings;
        for (std::uint16_t i : idx) EXPECT_LT(i, p.size());
        for (std::uint16_t i : edges) EXPECT_LT(i, p.size()) << "edge list stays inside the vertices";
        // 36 entries make 18 index pairs, as many as six segments on each of the two circles plus
        // six more lines.
        EXPECT_EQ(edges.size(), 6u * 2 * 2 + 6 * 2);
    }
}

TEST(PxlMesh3, BuiltInMeshes)
{
    Mesh3 particles("common/particle");
    particles.ConstructParticleQuads(100);
    EXPECT_EQ(particles.m_vertex_attribs3[Mesh3::POSITION].size(), 400u);
    EXPECT_EQ(particles.m_vertex_indices[0].size(), 600u);
    // Vertex 397 is 4 * 99 + 1, so it belongs to particle 99. The position slot holds the
    // particle's number in all three components instead of a place in space.
    ExpectNear(particles.m_vertex_attribs3[Mesh3::POSITION][397], {99, 99, 99}, "vertex carries its particle");
    EXPECT_EQ(particles.m_vertex_indices[0][599], 399);

    Mesh3 flare("common/lens_flare");
    flare.ConstructLensFlare();
    const auto& p = flare.m_vertex_attribs3[Mesh3::POSITION];
    ASSERT_EQ(p.size(), 20u);
    const float depths[5] = {0, 0.35f, 0.6f, 0.85f, 1.1f};
    // Each sprite takes four consecutive vertices, so p[4 * i] is the first corner of sprite i and
    // its z is that sprite's depth.
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(p[4 * i].z, depths[i]) << i;
    ExpectNear(p[0], {-1, -0.05f, 0}, "sprite 0 is 10 x 0.5");
    EXPECT_EQ(flare.m_vertex_attribs2[Mesh3::UV0][5].x, 1);

    std::vector<Vector3D> box;
    std::vector<Vector2D> none;
    std::vector<std::uint16_t> idx, edges;
    Mesh3::CreateBox(box, none, idx, &edges);
    EXPECT_EQ(box.size(), 8u);
    EXPECT_EQ(idx.size(), 36u);
    EXPECT_TRUE(none.empty());
    std::set<std::pair<int, int>> distinct;
    // Ordering each pair makes (a, b) and (b, a) the same edge, so the set counts edges and not
    // directions. std::minmax<int> returns references to temporaries converted from the 16-bit
    // indices; they live until the end of this statement, so the result must be copied here, as
    // insert does, and not kept in an auto variable.
    for (std::size_t e = 0; e < edges.size(); e += 2) distinct.insert(std::minmax<int>(edges[e], edges[e + 1]));
    EXPECT_EQ(distinct.size(), 12u);
}

// The full name is the chain of names from the root joined with '|'. SetFullName does not replace
// that path: the text given to it is appended as one more part.
TEST(PxlMeshNode, FullNamesAndMaterialSelection)
{
    PXL::Node root("root", PXL::OBJECT_NODE, nullptr, nullptr);
    auto* arm = new PXL::Node("arm", PXL::OBJECT_NODE, &root, nullptr);
    auto* hand = new Mesh("hand", arm, nullptr);
    EXPECT_EQ(hand->GetFullName(), "root|arm|hand");
    hand->SetFullName("body");
    EXPECT_EQ(hand->GetFullName(), "root|arm|hand|body");
    EXPECT_EQ(hand->GetType(), PXL::OBJECT_MESH);

    pxltest::CLMaterial a("a"), b("b");
    // The first argument becomes the current material at once; SelectMaterial then switches
    // between the two by index, 0 for the first and 1 for the second.
    hand->SetMaterials(&a, &b);
    EXPECT_EQ(hand->m_material, &a);
    hand->SelectMaterial(1);
    EXPECT_EQ(hand->m_material, &b);
    hand->SelectMaterial(0);
    EXPECT_EQ(hand->m_material, &a);
}

// The square has no depth, so its box is widened by 0.01 to each side in z, while x and y keep
// their exact extents. Moved by 10 it spans x 10 to 12, and the centre is the middle of the box,
// (11, 1, 0).
TEST(PxlMeshNode, WorldBoundsAndWorldCopies)
{
    Mesh3 flat("flat");
    flat.m_vertex_attribs3[Mesh3::POSITION] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    flat.m_vertex_attribs3[Mesh3::NORMAL] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    Mesh mesh("m", nullptr, nullptr);
    mesh.m_mesh = &flat;
    mesh.m_world.Translate({10, 0, 0});
    mesh.CalculateWorldBounds();
    ExpectNear(mesh.m_world_aabb.min, {10, 0, -0.01f}, "min");
    ExpectNear(mesh.m_world_aabb.max, {12, 2, 0.01f}, "max");
    ExpectNear(mesh.m_world_center, {11, 1, 0}, "centre");

    mesh.m_world.Identity();
    mesh.m_world.Scale({2, 2, 2});
    // Starts with the wrong size on purpose: the call has to bring the vector to one normal per
    // vertex, 7 down to 4.
    std::vector<Vector3D> normals(7);
    mesh.GetWorldNormals(normals);
    ASSERT_EQ(normals.size(), 4u);
    // Length 2 shows that the normals go through the scaled world matrix and are not normalised
    // again.
    EXPECT_FLOAT_EQ(normals[0].length(), 2);
    std::vector<float> matrix;
    mesh.AppendWorldMatrix(matrix);
    ASSERT_EQ(matrix.size(), 16u);
    EXPECT_EQ(matrix[0], 2);
}

// UV1 survives when the lightmap slot is filled and is dropped otherwise. Neither case sets a
// normal map, so normals and tangents go in both. The attributes are erased from the Mesh3 itself,
// which is why each case builds a new one.
TEST(PxlMeshNode, DropUnusedAttribsFollowsTheMaterialSlots)
{
    pxltest::CLTextureFactory textures;
    std::unique_ptr<PXL::Texture> lightmap = textures.CreateTexture(nullptr, false);
    EXPECT_EQ(lightmap->Bind(0), -1);
    struct Case {
        const char* name;
        bool lightmap;
        bool keepsUv1;
    };
    for (const Case& c : {Case{"lightmap slot filled", true, true}, Case{"no lightmap, no normal map", false, false}}) {
        Mesh3 g("g");
        g.m_vertex_attribs2[Mesh3::UV1] = {{0, 0}};
        g.m_vertex_attribs3[Mesh3::NORMAL] = {{0, 0, 1}};
        g.m_vertex_attribs3[Mesh3::TANGENT] = {{1, 0, 0}};
        pxltest::CLMaterial material("mat");
        if (c.lightmap) material.m_textures[PXL::Material::SLOT_LIGHTMAP] = lightmap.get();
        Mesh mesh("m", nullptr, nullptr);
        mesh.DropUnusedAttribs();  // no material, no geometry: nothing
        mesh.m_mesh = &g;
        mesh.SetMaterials(&material, nullptr);
        mesh.DropUnusedAttribs();
        EXPECT_EQ(g.m_vertex_attribs2[Mesh3::UV1].empty(), !c.keepsUv1) << c.name;
        EXPECT_TRUE(g.m_vertex_attribs3[Mesh3::NORMAL].empty()) << c.name;
        EXPECT_TRUE(g.m_vertex_attribs3[Mesh3::TANGENT].empty()) << c.name;
    }
}

namespace {

class CountingFactory : public PXL::FactoryBase {
public:
    // Keeps a reference, so the counter must outlive the factory; the test declares the counter
    // first, which makes it the last to be destroyed.
    explicit CountingFactory(int& destroyed) : destroyed_(destroyed) {}
    ~CountingFactory() override { ++destroyed_; }
    PXL::Object* Create(const std::string&, PXL::Node*, PXL::Actor*) override { return nullptr; }

private:
    int& destroyed_;
};

}  // namespace

// The map holds plain pointers and owns nothing: the second registration takes over the key and
// the first factory stays with its unique_ptr. Deleting it on replacement would free it twice.
// Looking up a type that was not registered gives null.
TEST(PxlFactory, RegisterReplacesWithoutDeleting)
{
    int destroyed = 0;
    PXL::FactoryMap map;
    auto first = std::make_unique<CountingFactory>(destroyed);
    pxltest::CLMaterialFactory materials;
    PXL::RegisterFactory(map, first.get(), PXL::OBJECT_MATERIAL);
    PXL::RegisterFactory(map, &materials, PXL::OBJECT_MATERIAL);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(PXL::FindFactory(map, PXL::OBJECT_MATERIAL), &materials);
    EXPECT_EQ(PXL::FindFactory(map, PXL::OBJECT_LIGHT), nullptr);

    std::unique_ptr<PXL::Object> material(PXL::FindFactory(map, PXL::OBJECT_MATERIAL)->Create("stone", nullptr, nullptr));
    ASSERT_NE(dynamic_cast<pxltest::CLMaterial*>(material.get()), nullptr);
    EXPECT_EQ(material->GetName(), "stone");
}

TEST(PxlFactory, DefaultMeshNodesJoinTheirParentAndActor)
{
    PXL::Actor actor("actor", false);
    actor.m_root = std::make_unique<PXL::Node>("root", PXL::OBJECT_NODE, nullptr, &actor);
    PXL::DefaultMeshNodeFactory factory;
    auto* mesh = dynamic_cast<Mesh*>(factory.Create("wheel", actor.m_root.get(), &actor));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_parent, actor.m_root.get());
    EXPECT_EQ(actor.m_meshes, std::vector<Mesh*>{mesh});
    // Detach before delete, or the root would still list the mesh and delete it again. The mesh
    // takes itself off the actor's list when it is destroyed.
    actor.m_root->RemoveChild(mesh);
    delete mesh;
    EXPECT_TRUE(actor.m_meshes.empty());

    pxltest::QBMeshFactory geometry;
    EXPECT_EQ(geometry.Create("meshes/a")->m_name, "meshes/a");
}

// The side is the smallest power of two, at least 2, whose square is greater than the instance
// count. Three instances fit a 2 x 2 grid, but four move on to 4 x 4, and 16 to 8 x 8, so an
// exactly full grid is not used.
TEST(PxlInstancedMeshBatch, AtlasGridSides)
{
    const std::pair<int, std::uint32_t> cases[] = {{0, 2}, {1, 2}, {3, 2}, {4, 4}, {15, 4}, {16, 8}, {63, 8}, {64, 16}, {255, 16}};
    for (const auto& c : cases) {
        PXL::InstancedMeshBatch batch;
        std::vector<Mesh> meshes(static_cast<std::size_t>(c.first));
        for (Mesh& m : meshes) batch.m_instances.push_back(&m);
        std::uint32_t w = 0, h = 0;
        batch.GetAtlasGrid(w, h);
        EXPECT_EQ(w, c.second) << c.first << " instances";
        EXPECT_EQ(h, c.second) << c.first << " instances";
    }
}

// Five copies of a quad with 4 vertices and 6 indices give 20 vertices and 30 indices. Each copy's
// positions are moved by its own world matrix, and its indices are raised by 4 times its number,
// so the last one is 4 * 4 + 3 = 19. List 1 has 3 indices per copy, so instance 4 starts there at
// 12.
TEST(PxlInstancedMeshBatch, BuildMergesInstancesAndAtlasCells)
{
    PXL::InstancedMeshBatch batch;
    Mesh3 quad("quad");
    quad.ConstructQuad(0, 1, 0, 1, 0);
    quad.m_vertex_attribs2[Mesh3::UV1].assign(4, Vector2D(0.5f, 0.5f));
    quad.m_vertex_indices[1] = {0, 1, 2};
    batch.m_prototype = std::make_unique<Mesh>("proto", nullptr, nullptr);
    batch.m_prototype->m_mesh = &quad;
    std::vector<Mesh> instances(5);
    for (std::size_t k = 0; k < instances.size(); ++k) {
        instances[k].m_world.Translate({10.0f * static_cast<float>(k), 0, 0});
        batch.m_instances.push_back(&instances[k]);
    }
    ASSERT_TRUE(batch.Build());
    const auto& p = quad.m_vertex_attribs3[Mesh3::POSITION];
    ASSERT_EQ(p.size(), 20u);
    ExpectNear(p[4 * 3 + 2], {31, 1, 0}, "instance 3 corner 2 in world space");
    ASSERT_EQ(batch.m_indices[0].size(), 30u);
    EXPECT_EQ(batch.m_indices[0][6 * 4 + 5], 4 * 4 + 3);
    EXPECT_EQ(instances[4].m_instance_first_index[0], 24u);
    EXPECT_EQ(instances[4].m_instance_first_index[1], 12u);
    EXPECT_EQ(instances[4].m_instance_number, 4u);
    const auto& lightmap = quad.m_vertex_attribs2[Mesh3::UV1];
    // Five instances need a 4 x 4 atlas, filled row by row. The new coordinate is (cell + old) /
    // 4, so instance 4 gets x (0 + 0.5) / 4 = 0.125 and y (1 + 0.5) / 4 = 0.375.
    EXPECT_FLOAT_EQ(lightmap[4 * 4].x, 0.125f);  // cell (0, 1) of a 4 x 4 grid
    EXPECT_FLOAT_EQ(lightmap[4 * 4].y, 0.375f);
    EXPECT_FLOAT_EQ(lightmap[4 * 1].x, 0.375f);  // cell (1, 0)
    EXPECT_FLOAT_EQ(lightmap[4 * 1].y, 0.125f);
}

TEST(PxlInstancedMeshBatch, VisibleIndicesRebuildOnlyOnChange)
{
    PXL::InstancedMeshBatch batch;
    Mesh3 tri("tri");
    tri.m_vertex_attribs3[Mesh3::POSITION] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.m_vertex_indices[0] = {0, 1, 2};
    batch.m_prototype = std::make_unique<Mesh>();
    batch.m_prototype->m_mesh = &tri;
    std::vector<Mesh> instances(3);
    for (Mesh& m : instances) batch.m_instances.push_back(&m);
    ASSERT_TRUE(batch.Build());

    // Sets flags for the shown instances and clears none. The {1} step expects zeros for 0 and 2,
    // so their flags must not carry over from the earlier calls.
    const auto show = [&](std::vector<int> visible) {
        batch.m_visible_instances.clear();
        for (int k : visible) {
            batch.m_visible_flags[static_cast<std::size_t>(k)] = 1;
            batch.m_visible_instances.push_back(&instances[static_cast<std::size_t>(k)]);
        }
        batch.UpdateVisibleIndices();
    };
    show({0, 2});
    EXPECT_TRUE(batch.HasChanged());
    // A hidden instance keeps its place in the list with its indices set to 0, which makes
    // triangles without area. The length stays 9, and each instance's first index stays valid.
    EXPECT_EQ(batch.m_visible_indices[0], (std::vector<std::uint16_t>{0, 1, 2, 0, 0, 0, 6, 7, 8}));
    show({0, 2});
    EXPECT_FALSE(batch.HasChanged());
    show({1});
    EXPECT_TRUE(batch.HasChanged());
    EXPECT_EQ(batch.m_visible_indices[0], (std::vector<std::uint16_t>{0, 0, 0, 3, 4, 5, 0, 0, 0}));
}

// Two copies of 40000 vertices make 80000, more than a 16-bit index can address, although one copy
// fits. Build must refuse before it changes anything, so the geometry still has its 40000
// vertices.
TEST(PxlInstancedMeshBatch, RefusesAMergePastSixteenBitIndices)
{
    PXL::InstancedMeshBatch batch;
    Mesh3 big("big");
    big.m_vertex_attribs3[Mesh3::POSITION].assign(40000, Vector3D());
    batch.m_prototype = std::make_unique<Mesh>();
    batch.m_prototype->m_mesh = &big;
    std::vector<Mesh> instances(2);
    for (Mesh& m : instances) batch.m_instances.push_back(&m);
    EXPECT_FALSE(batch.Build());
    EXPECT_EQ(big.GetVertexCount(), 40000u);
}
