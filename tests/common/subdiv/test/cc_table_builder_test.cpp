/*
 * Checks the connectivity tables built for a control mesh and the CPU subdivision step that
 * refines them, mostly on a cube with shared or with split corners. Built copies two meshes into a
 * scene and runs the builder's steps on it in their required order. Level-0 results are then read
 * from the scene's mesh tables, while refined levels come from the builder's own tables A and B,
 * which swap roles with each subdivision step.
 */
#include <gtest/gtest.h>

#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"
#include "subdiv_fixtures.h"

using qb::math::Vector4;
using subdivtest::Cube;
using subdivtest::Table;
using subdivtest::expectConsistent;

namespace {

// Both meshes of a mesh set given as level-0 arrays, built as the host builds them.
struct Built {
    CCSubdivScene scene;
    CCSubdivTableBuilder builder;

    // Meshes and levels have to be in the scene before the builder runs: counting reads the
    // arrays, building relies on the counts, and the level sizes need both the counts and the
    // levels. The builder works on the scene member through its address, so a Built object should
    // stay where it was constructed and not be copied.
    Built(const CCIndexTable& mesh0, const CCIndexTable& mesh1, int level0 = 2, int level1 = 2)
    {
        scene.meshTables(0) = mesh0;
        scene.meshTables(1) = mesh1;
        scene.params()[0].level = level0;
        scene.params()[1].level = level1;
        builder.setScene(&scene);
        builder.countElements();
        builder.buildTables();
        builder.computeLevelSizes();
    }
};

}  // namespace

TEST(CCTableBuilder, CubeCountsAndNeighbourhoods)
{
    Built b(Table(Cube(false)), Table(Cube(false)), 2, 1);
    const CCSubdivParams& p = b.scene.params()[0];
    EXPECT_EQ(p.faceCount, 6);
    EXPECT_EQ(p.cornerCount, 24);
    EXPECT_EQ(p.edgeCount, 12);
    EXPECT_EQ(p.vertexCount, 8);
    const CCIndexTable& t = b.scene.meshTables(0);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(t.vertexValence[v], 3) << "vertex " << v;
    // Two vertex indices for each of the 12 edges.
    EXPECT_EQ(t.edgeVertexList.size(), 24u);
    expectConsistent(t, t.position, "cube");
}

TEST(CCTableBuilder, LevelSizesAndBases)
{
    struct Case {
        const char* name;
        int level, faces, edges, vertices;
    };
    // level 1 keeps the count the buffers are sized by (C + 4E + V), not the 26 it holds
    const Case cases[] = {{"level 1", 1, 24, 48, 80}, {"level 2", 2, 96, 192, 98}, {"level 3", 3, 384, 768, 386}};
    for (const Case& c : cases) {
        Built b(Table(Cube(false)), Table(Cube(true)), c.level, 2);
        const CCSubdivParams& p = b.scene.params()[0];
        EXPECT_EQ(p.levelFaceCount, c.faces) << c.name;
        EXPECT_EQ(p.levelEdgeCount, c.edges) << c.name;
        EXPECT_EQ(p.levelVertexCount, c.vertices) << c.name;
        EXPECT_EQ(p.vertexBase, 0) << c.name;
        EXPECT_EQ(p.faceBase, 0) << c.name;
        const CCSubdivParams& q = b.scene.params()[1];
        // Mesh 1 begins directly after the space counted for mesh 0. At level 1 that is vertex 80,
        // the larger sizing count, and not 26.
        EXPECT_EQ(q.vertexBase, p.levelVertexCount) << c.name;
        EXPECT_EQ(q.faceBase, p.levelFaceCount) << c.name;
    }
}

TEST(CCTableBuilder, LevelSizesMatchTheReferenceStepFromLevelTwo)
{
    for (bool split : {false, true}) {
        // Level 1 is left out because its vertex count is a buffer size larger than the number of
        // points the step produces.
        for (int level : {2, 3}) {
            Built b(Table(Cube(split)), Table(Cube(split)), level, level);
            b.builder.subdivideCpu(level);
            // The first step writes table B and the next writes table A again, so odd levels end
            // in B and even ones in A.
            const CCIndexTable& out = level % 2 ? b.builder.tableB() : b.builder.tableA();
            // Both meshes are the same cube at the same level, so the sizes of either one can be
            // compared.
            const CCSubdivParams& p = b.scene.params()[1];
            const std::string name = std::string(split ? "split" : "shared") + " level " + std::to_string(level);
            EXPECT_EQ(int(out.faceOffset.size()), p.levelFaceCount) << name;
            EXPECT_EQ(int(out.edgeVertices.size()), p.levelEdgeCount) << name;
            EXPECT_EQ(int(out.position.size()), p.levelVertexCount) << name;
        }
    }
}

TEST(CCTableBuilder, SeamTwinsShareTheirFacesAndNeighbours)
{
    Built b(Table(Cube(true)), Table(Cube(true)));
    const CCIndexTable& t = b.scene.meshTables(0);
    ASSERT_EQ(b.scene.params()[0].vertexCount, 24);
    // every cube edge is a seam: 12 paired edges and one twin each
    ASSERT_EQ(b.scene.params()[0].edgeCount, 24);
    EXPECT_EQ(t.edgeVertexList.size(), 24u) << "the drawn edge list has no twins";
    // Paired edges occupy entries 0 to 11 and their twins 12 to 23 in the same order, so the twin
    // of edge j is entry 12 + j.
    for (int j = 0; j < 12; ++j) {
        const auto e = t.edgeVertices[j], twin = t.edgeVertices[12 + j];
        // A twin joins the same two points in space, possibly in the opposite direction, so both
        // pairings of the ends are accepted. The check after it makes sure that the twin does so
        // through different vertex indices.
        EXPECT_TRUE((subdiv::samePoint(t.position[e.x], t.position[twin.x]) && subdiv::samePoint(t.position[e.y], t.position[twin.y])) ||
                    (subdiv::samePoint(t.position[e.x], t.position[twin.y]) && subdiv::samePoint(t.position[e.y], t.position[twin.x])))
            << "edge " << j;
        EXPECT_NE(std::set<int>({e.x, e.y}), std::set<int>({twin.x, twin.y})) << "edge " << j;
        // Both copies name the two faces in the same order, so either side of the seam sees the
        // same neighbourhood.
        EXPECT_EQ(t.edgeFaces[j].x, t.edgeFaces[12 + j].x) << "edge " << j;
        EXPECT_EQ(t.edgeFaces[j].y, t.edgeFaces[12 + j].y) << "edge " << j;
    }
    // A corner of the split cube exists three times, and its neighbours are duplicated too.
    // Valence counts neighbouring places, which leaves 3 as on the shared cube.
    for (int v = 0; v < 24; ++v) EXPECT_EQ(t.vertexValence[v], 3) << "vertex " << v << " counts a neighbour across the seam twice";
    expectConsistent(t, t.position, "split cube");
}

TEST(CCTableBuilder, EdgeSharpnessIsTheTruncatedMeanOfTheEndWeights)
{
    struct Case {
        const char* name;
        float wa, wb, sharpness;
        int sharpCount;
    };
    // Truncation goes towards zero: the mean -1.5 gives -1, where rounding down would give -2.
    // With both weights at 2, the other two edges of vertex 0 have the mean 1 and are sharp as
    // well, hence a count of 3. With 1.5 and 0.4 they have 0.75, which truncates to 0.
    const Case cases[] = {{"smooth", 0, 0, 0, 0},
                          {"mean 0.95 truncates", 1.5f, 0.4f, 0, 0},
                          {"two and two", 2, 2, 2, 3},
                          {"mean 2.05", 2.9f, 1.2f, 2, 3},
                          {"negative is not counted", -1.5f, -1.5f, -1, 0}};
    for (const Case& c : cases) {
        CCIndexTable cube = Table(Cube(false));
        // vertices 0 and 1 share an edge; vertex 0's other two edges end at weight 0
        cube.position[0].w = c.wa;
        cube.position[1].w = c.wb;
        Built b(cube, cube);
        const CCIndexTable& t = b.scene.meshTables(0);
        int found = -1;
        for (std::size_t j = 0; j < t.edgeVertices.size(); ++j) {
            const auto e = t.edgeVertices[j];
            // The direction in which an edge is stored is left open, so both orders are accepted.
            if ((e.x == 0 && e.y == 1) || (e.x == 1 && e.y == 0)) found = int(j);
        }
        ASSERT_GE(found, 0) << c.name;
        EXPECT_EQ(t.edgeSharpness[found], c.sharpness) << c.name;
        EXPECT_EQ(t.vertexSharpCount[0], c.sharpCount) << c.name;
        // The pair of sharp edges is filled only when there are at least two; with fewer, its
        // first entry is -1.
        if (c.sharpCount < 2) EXPECT_EQ(t.vertexSharpEdges[0].x, -1) << c.name << ": fewer than two sharp edges";
        else EXPECT_GE(t.vertexSharpEdges[0].y, 0) << c.name;
    }
}

TEST(CCTableBuilder, ReferenceStepOfTheCubeGivesTheCatmullClarkPoints)
{
    for (bool split : {false, true}) {
        Built b(Table(Cube(split)), Table(Cube(split)));
        b.builder.subdivideCpu(1);
        const CCIndexTable& t = b.builder.tableB();
        const std::string name = split ? "split cube" : "shared cube";
        ASSERT_EQ(t.faceOffset.size(), 24u) << name;
        ASSERT_EQ(t.edgeVertices.size(), split ? 96u : 48u) << name;
        // A refined level lists its points as face points, then edge points, then moved vertices;
        // the three loops below rely on that order. Twins get edge points of their own, so the
        // split cube has 24 of them.
        const std::size_t F = 6, E = split ? 24 : 12;
        ASSERT_EQ(t.position.size(), F + E + (split ? 24 : 8)) << name;
        for (std::size_t f = 0; f < F; ++f) {  // face centres on the unit axes
            const Vector4& p = t.position[f];
            EXPECT_NEAR(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 1.0f, 1e-6f) << name << " face " << f;
        }
        // An edge point is the mean of the two ends and the two adjacent face centres. For the
        // edge from (1, 1, -1) to (1, 1, 1) the sum is (3, 3, 0), and a quarter of it is exact in
        // binary, so plain equality is enough.
        for (std::size_t x = 0; x < E; ++x) {  // edge points at (3/4, 3/4, 0) up to signs and order
            const Vector4& p = t.position[F + x];
            std::multiset<float> a = {std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)};
            EXPECT_EQ(a, (std::multiset<float>{0.0f, 0.75f, 0.75f})) << name << " edge " << x;
        }
        // With valence 3 the new corner is (Q + 2R) / 3 per coordinate, where Q = 1/3 is the mean
        // of the face centres and R = 2/3 that of the edge midpoints: (1/3 + 4/3) / 3 = 5/9.
        for (std::size_t v = F + E; v < t.position.size(); ++v)  // corners move to 5/9
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::fabs(t.position[v][k]), 5.0f / 9.0f, 1e-6f) << name << " vertex " << v;
        EXPECT_TRUE(b.builder.tableA().position.empty()) << name << ": the consumed level keeps no points";
        expectConsistent(t, t.position, name + " level 1");
        for (std::size_t q = 0; q < t.faceValence.size(); ++q) EXPECT_EQ(t.faceValence[q], 4);
    }
}

TEST(CCTableBuilder, ReferenceStepKeepsTheTablesConsistentAtLevelTwo)
{
    for (bool split : {false, true}) {
        Built b(Table(Cube(split)), Table(Cube(split)));
        b.builder.subdivideCpu(2);
        const CCIndexTable& t = b.builder.tableA();
        expectConsistent(t, t.position, split ? "split cube level 2" : "shared cube level 2");
        // the surface stays closed and convex: every point inside the control cube
        for (const Vector4& p : t.position)
            for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(p[k]), 1.0f);
    }
}

TEST(CCTableBuilder, CreaseRulesFollowTheSharpCount)
{
    // weight 1 on the four corners of the z = -1 face: its four edges are creases (the
    // edges leaving the face have the mean 0.5, which truncates to smooth)
    CCIndexTable cube = Table(Cube(false));
    for (int v : {0, 1, 2, 3}) cube.position[v].w = 1;
    Built b(cube, cube);
    const CCIndexTable& t0 = b.scene.meshTables(0);
    ASSERT_EQ(t0.vertexSharpCount[0], 2);
    b.builder.subdivideCpu(1);
    const CCIndexTable& t = b.builder.tableB();
    // Vertex points follow the 6 face points and 12 edge points, so vertex 0 is found at index 18.
    const Vector4 moved = t.position[6 + 12 + 0];
    // crease rule along the two creases of vertex 0 at (-1, -1, -1, 1): its crease
    // neighbours (1, -1, -1, 1) and (-1, 1, -1, 1) plus 6 times itself, over 8
    const Vector4 expected(-0.75f, -0.75f, -1.0f, 1.0f);
    // In numbers, x is (1 - 1 - 6) / 8 = -0.75 and z is (-1 - 1 - 6) / 8 = -1. The weight takes
    // part in the same mean and stays (1 + 1 + 6) / 8 = 1.
    EXPECT_TRUE(CCSubdivTableBuilder::nearlyEqual(moved, expected))
        << moved.x << " " << moved.y << " " << moved.z << " " << moved.w;

    // three creases at a vertex: it keeps its place
    CCIndexTable three = Table(Cube(false));
    // Vertices 1, 2 and 4 are the three neighbours of vertex 0, so each of its edges has the mean
    // weight 1 and is sharp.
    for (int v : {0, 1, 2, 4}) three.position[v].w = 1;
    Built c(three, three);
    ASSERT_EQ(c.scene.meshTables(0).vertexSharpCount[0], 3);
    const Vector4 kept = c.scene.meshTables(0).position[0];
    c.builder.subdivideCpu(1);
    EXPECT_TRUE(subdiv::samePoint(c.builder.tableB().position[6 + 12 + 0], kept));
}

TEST(CCTableBuilder, NearlyEqualIsStrictlyBelowTheTolerance)
{
    const Vector4 o(0, 0, 0, 0);
    // A difference of exactly the tolerance already counts as unequal.
    EXPECT_FALSE(CCSubdivTableBuilder::nearlyEqual(o, Vector4(1e-4f, 0, 0, 0)));
    EXPECT_TRUE(CCSubdivTableBuilder::nearlyEqual(o, Vector4(0, 0, 0, 0.9e-4f)));
    EXPECT_FALSE(CCSubdivTableBuilder::nearlyEqual(o, Vector4(0, 0, 0, 2e-4f))) << "w counts";
}

TEST(CCTableBuilder, ZeroLevelsChangeNothing)
{
    Built b(Table(Cube(false)), Table(Cube(true)));
    // A copy is needed here, since comparing the table with itself afterwards would hide a change.
    const CCIndexTable before = b.builder.tableA();
    EXPECT_EQ(b.builder.subdivideCpu(0), 0);
    EXPECT_TRUE(CCSubdivTableBuilder::compareMeshes(before, b.builder.tableA(), before.position, b.builder.tableA().position));
    EXPECT_TRUE(b.builder.tableB().position.empty());
}

TEST(CCTableBuilder, CompareMeshesFindsOneDifferingEntry)
{
    Built b(Table(Cube(false)), Table(Cube(false)));
    const CCIndexTable t = b.scene.meshTables(0);
    EXPECT_TRUE(CCSubdivTableBuilder::compareMeshes(t, t, t.position, t.position));
    CCIndexTable other = t;
    // The modulus keeps the changed entry a valid index among the 12 edges, so it is the
    // comparison that has to notice it and not a range check.
    other.faceEdge[5] = (other.faceEdge[5] + 1) % 12;
    EXPECT_FALSE(CCSubdivTableBuilder::compareMeshes(t, other, t.position, t.position));
    std::vector<Vector4> moved = t.position;
    moved[3].y += 1e-3f;
    EXPECT_FALSE(CCSubdivTableBuilder::compareMeshes(t, t, t.position, moved));
    CCIndexTable nan = t;
    // NaN is unequal even to itself, so a table holding one does not match itself. A broken
    // sharpness value therefore cannot pass as agreement.
    nan.edgeSharpness[0] = std::nanf("");
    EXPECT_FALSE(CCSubdivTableBuilder::compareMeshes(nan, nan, t.position, t.position)) << "a NaN differs";
}
