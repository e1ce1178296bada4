/*
 * Tests the reordering of triangles for the GPU's vertex cache and the renumbering of vertices
 * that goes with it. ReorderIndices scores vertices by remaining triangles and cache position,
 * rewrites the index list and returns a remapping; OptimizeVertexCache also moves the vertex
 * streams to match. Lists that cannot be handled are refused before anything is changed, so
 * indices and streams never disagree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_vertex_cache.h"
#include "pxl/testing/file_layer.h"

using PXL::Mesh3;
using PXL::Vector3D;

namespace {

// Vertex v carries v + 1 in its streams, which leaves 0 free to mark an entry that was filled by
// default.
Mesh3 Numbered(int vertices, std::vector<std::uint16_t> indices)
{
    Mesh3 mesh("m");
    for (int v = 0; v < vertices; ++v) {
        mesh.m_vertex_attribs3[Mesh3::POSITION].emplace_back(float(v + 1), 0, 0);
        mesh.m_vertex_attribs2[Mesh3::UV0].emplace_back(float(v + 1), 0);
        mesh.m_vertex_matrix_indices.insert(mesh.m_vertex_matrix_indices.end(), 4, std::uint8_t(v + 1));
    }
    mesh.m_vertex_indices[0] = std::move(indices);
    return mesh;
}

}  // namespace

TEST(PxlVertexCache, ScoreTables)
{
    // The scores below depend on these tables, so they are built before the first lookup.
    PXL::BuildVertexScoreTables();
    // The first argument is the number of triangles still to be emitted for the vertex, the second
    // its place in the cache, with -1 for outside. A vertex with no triangles left scores nothing.
    EXPECT_EQ(PXL::VertexScore(0, 0), 0);
    EXPECT_EQ(PXL::VertexScore(1, -1), 14562);        // 2 * 1^-0.5 * 7281
    EXPECT_EQ(PXL::VertexScore(1, 0), 14562 + 5460);  // + 0.75 * 7281, truncated
    // Fewer remaining triangles score higher, so nearly finished vertices are used up first. Four
    // remaining give 2 * 4^-0.5 = 1, which is 7281 in fixed point.
    EXPECT_EQ(PXL::VertexScore(4, -1), 7281);
    EXPECT_EQ(PXL::VertexScore(32, 3), 7281);  // no valence score above 31
}

TEST(PxlVertexCache, SmallReorderings)
{
    struct Case {
        const char* name;
        int vertices;
        std::vector<std::uint16_t> in;
        std::vector<std::uint16_t> out;
        // Lists the old vertex for each new number, in order of first use in the new index list.
        // Unused vertices are absent, so it can be shorter than the vertex count.
        std::vector<std::uint16_t> remapping;
    };
    // The last row traced: triangle 3 4 5 wins first, as two of its vertices have no other
    // triangle, and becomes 0 1 2. Triangle 1 2 3 shares vertex 3, which is now cached, so it
    // overtakes 0 1 2 and becomes 3 4 0. The remaining triangle becomes 5 3 4.
    const Case cases[] = {
        {"single triangle", 3, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {"reversed triangle renumbered", 3, {2, 1, 0}, {0, 1, 2}, {2, 1, 0}},
        {"unused vertex gets no slot", 4, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}},
        {"equal scores: lower triangle first", 6, {3, 4, 5, 0, 1, 2}, {0, 1, 2, 3, 4, 5}, {3, 4, 5, 0, 1, 2}},
        {"neighbour in the cache comes next", 6, {3, 4, 5, 0, 1, 2, 1, 2, 3}, {0, 1, 2, 3, 4, 0, 5, 3, 4}, {3, 4, 5, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        Mesh3 mesh = Numbered(c.vertices, c.in);
        std::vector<std::uint16_t> remapping;
        ASSERT_TRUE(mesh.ReorderIndices(remapping, 0)) << c.name;
        EXPECT_EQ(mesh.m_vertex_indices[0], c.out) << c.name;
        EXPECT_EQ(remapping, c.remapping) << c.name;
    }
}

TEST(PxlVertexCache, StreamsFollowTheRemapping)
{
    // The triangle uses the vertices backwards, so old vertex 2 becomes number 0; vertex 3 is not
    // used.
    Mesh3 mesh = Numbered(4, {2, 1, 0});
    mesh.OptimizeVertexCache();
    const auto& p = mesh.m_vertex_attribs3[Mesh3::POSITION];
    // The streams keep their length although only three vertices are used.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].x, 3);  // old vertex 2
    EXPECT_EQ(p[2].x, 1);
    EXPECT_EQ(p[3].x, 0);  // no index used vertex 3: a default entry
    EXPECT_EQ(mesh.m_vertex_attribs2[Mesh3::UV0][0].x, 3);
    // Matrix indices come four to a vertex, so elements 0 to 3 move together and element 12 starts
    // vertex 3.
    EXPECT_EQ(mesh.m_vertex_matrix_indices[0], 3);
    EXPECT_EQ(mesh.m_vertex_matrix_indices[3], 3);
    EXPECT_EQ(mesh.m_vertex_matrix_indices[12], 0);
    // A stream the mesh does not have must stay empty, not grow to default entries.
    EXPECT_TRUE(mesh.m_vertex_attribs3[Mesh3::NORMAL].empty());
}

TEST(PxlVertexCache, EveryTriangleIsEmittedOnce)
{
    std::vector<std::int32_t> indices;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // A grid of 10 x 10 vertices: cell (x, y) starts at a and is cut along the diagonal
            // from a to a + 11. The 81 cells give 162 triangles.
            const int a = y * 10 + x;
            indices.insert(indices.end(), {a, a + 1, a + 11, a, a + 11, a + 10});
        }
    const int T = static_cast<int>(indices.size() / 3);
    const auto order = PXL::OptimizeTriangleOrder(indices.data(), T, 100);
    ASSERT_NE(order, nullptr);
    // Triangles are kept as ordered triples, so the sorted comparison also fails if the corners of
    // a triangle are rotated or its winding is turned.
    std::vector<std::array<int, 3>> before, after;
    for (int t = 0; t < T; ++t) {
        before.push_back({indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]});
        after.push_back({order[3 * t], order[3 * t + 1], order[3 * t + 2]});
    }
    // Compared before sorting, to show that the order really changed.
    EXPECT_NE(before, after);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

TEST(PxlVertexCache, RefusedMeshesStayUnchanged)
{
    pxltest::RecordingOS os;
    // Triangle t is (0, t + 1, t + 2), so vertex 0 is part of every triangle and n triangles need
    // n + 2 vertices.
    const auto fan = [](int triangles) {
        std::vector<std::uint16_t> list;
        for (int t = 0; t < triangles; ++t)
            list.insert(list.end(), {0, static_cast<std::uint16_t>(t + 1), static_cast<std::uint16_t>(t + 2)});
        return list;
    };
    struct Case {
        const char* name;
        int vertices;
        std::vector<std::uint16_t> list;
        bool accepted;
    };
    // A vertex may belong to at most 254 triangles. The first two rows sit on both sides of that
    // limit, with vertex counts 254 + 2 and 255 + 2 to keep the indices valid.
    const Case cases[] = {
        {"vertex of 254 triangles", 256, fan(254), true},
        {"vertex of 255 triangles", 257, fan(255), false},
        {"empty list", 3, {}, false},
        {"length not a multiple of 3", 3, {0, 1, 2, 0}, false},
        {"index past the vertices", 3, {0, 1, 3}, false},
    };
    for (const Case& c : cases) {
        Mesh3 mesh = Numbered(c.vertices, c.list);
        std::vector<std::uint16_t> remapping;
        EXPECT_EQ(mesh.ReorderIndices(remapping, 0), c.accepted) << c.name;
        if (c.accepted) continue;
        EXPECT_EQ(mesh.m_vertex_indices[0], c.list) << c.name;
        EXPECT_TRUE(remapping.empty()) << c.name;
        // When the reordering is refused, the streams must not be moved either: vertex 0 still
        // carries 1.
        mesh.OptimizeVertexCache();
        EXPECT_EQ(mesh.m_vertex_attribs3[Mesh3::POSITION][0].x, 1) << c.name;
    }
    // OptimizeTriangleOrder takes 32-bit indices, so the list is widened. It reports the same
    // refusal with a null result.
    std::vector<std::int32_t> wide;
    for (std::uint16_t i : fan(255)) wide.push_back(i);
    EXPECT_EQ(PXL::OptimizeTriangleOrder(wide.data(), 255, 257), nullptr);
}
