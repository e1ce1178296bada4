#pragma once

#include <set>
#include <string>
#include <vector>

#include "shapes.h"
#include "subdiv/cc_index_table.h"
#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"

#include <gtest/gtest.h>

// Small closed control meshes for the table tests.
namespace subdivtest {

// The cube of half size 1: 8 shared corners (split = false) or, as the scene's boxes are
// made, 4 vertices of its own per face (24 vertices, seams along every edge).
inline pxlgen::QuadMesh Cube(bool split)
{
    if (split) return pxlgen::Box(PXL::Vector3D(0, 0, 0), PXL::Vector3D(1, 1, 1));
    pxlgen::QuadMesh m;
    for (int i = 0; i < 8; ++i) {
        m.positions.emplace_back(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
        m.uvs.emplace_back(float(i) / 8, float(i) / 16);
    }
    m.Quad(0, 2, 3, 1);  // z -1
    m.Quad(4, 5, 7, 6);  // z +1
    m.Quad(0, 1, 5, 4);  // y -1
    m.Quad(2, 6, 7, 3);  // y +1
    m.Quad(0, 4, 6, 2);  // x -1
    m.Quad(1, 3, 7, 5);  // x +1
    return m;
}

// The level-0 arrays the control-mesh loader gives for a shape (w of positions 0).
inline CCIndexTable Table(const pxlgen::QuadMesh& m)
{
    CCIndexTable t;
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        const PXL::Vector3D& p = m.positions[v];
        t.position.emplace_back(p.x, p.y, p.z, 0.0f);
        t.normal.emplace_back(0.0f, 0.0f, 1.0f, 0.0f);
        t.tangent.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        t.texCoord.push_back(m.uvs[v]);
    }
    for (std::size_t f = 0; f < m.quads.size() / 4; ++f) {
        t.faceOffset.push_back(std::int32_t(4 * f));
        t.faceValence.push_back(4);
        for (int k = 0; k < 4; ++k) t.faceVertex.push_back(std::int32_t(m.quads[4 * f + k]));
    }
    return t;
}

// The level-0 tables the host builds for a control mesh: edges, vertex neighbourhoods, face
// sides.
inline CCIndexTable BuiltTables(CCIndexTable mesh)
{
    CCSubdivTableBuilder builder;
    builder.buildEdges(mesh, -1);
    CCSubdivTableBuilder::buildVertexTables(mesh);
    CCSubdivTableBuilder::buildFaceEdges(mesh);
    return mesh;
}

// The tables of a level agree with each other: every corner's edge joins the corner and the
// next one, every edge lies on both of its faces, every neighbour is joined by an edge and
// every adjacent face holds the vertex (positions compared, so seam twins count as one).
inline void expectConsistent(const CCIndexTable& t, const std::vector<qb::math::Vector4>& P, const std::string& what)
{
    const auto same = [&](int a, int b) { return CCSubdivTableBuilder::nearlyEqual(P[a], P[b]); };
    ASSERT_EQ(t.faceEdge.size(), t.faceVertex.size()) << what;
    for (std::size_t f = 0; f < t.faceOffset.size(); ++f) {
        const int o = t.faceOffset[f], n = t.faceValence[f];
        for (int j = 0; j < n; ++j) {
            const int e = t.faceEdge[o + j];
            ASSERT_GE(e, 0) << what << ": face " << f << " corner " << j << " has no edge";
            const auto ev = t.edgeVertices[e];
            const int u = t.faceVertex[o + j], w = t.faceVertex[o + (j + 1) % n];
            EXPECT_TRUE((ev.x == u && ev.y == w) || (ev.x == w && ev.y == u)) << what << ": face " << f << " corner " << j;
            EXPECT_TRUE(t.edgeFaces[e].x == int(f) || t.edgeFaces[e].y == int(f)) << what << ": edge " << e << " face " << f;
        }
    }
    for (std::size_t e = 0; e < t.edgeVertices.size(); ++e)
        for (const int f : {t.edgeFaces[e].x, t.edgeFaces[e].y}) {
            ASSERT_GE(f, 0) << what << ": edge " << e << " without a face";
            bool side = false;
            const int o = t.faceOffset[f], n = t.faceValence[f], a = t.edgeVertices[e].x, b = t.edgeVertices[e].y;
            for (int j = 0; j < n; ++j) {  // by position: a seam twin is the side of the face across the seam
                const int u = t.faceVertex[o + j], w = t.faceVertex[o + (j + 1) % n];
                side = side || (same(u, a) && same(w, b)) || (same(u, b) && same(w, a));
            }
            EXPECT_TRUE(side) << what << ": edge " << e << " is no side of its face " << f;
        }
    for (std::size_t v = 0; v < t.vertexOffset.size(); ++v) {
        const int o = t.vertexOffset[v], n = t.vertexValence[v];
        std::set<int> faces;
        for (int k = 0; k < n; ++k) {
            const int nb = t.vertexAdjacency[o + k];
            bool joined = false;
            for (const auto& e : t.edgeVertices)
                joined = joined || (same(e.x, int(v)) && same(e.y, nb)) || (same(e.y, int(v)) && same(e.x, nb));
            EXPECT_TRUE(joined) << what << ": vertex " << v << " neighbour " << nb;
            const int f = t.vertexAdjacency[o + n + k];
            faces.insert(f);
            bool holds = false;
            for (int j = 0; j < t.faceValence[f]; ++j) holds = holds || same(t.faceVertex[t.faceOffset[f] + j], int(v));
            EXPECT_TRUE(holds) << what << ": vertex " << v << " face " << f;
        }
        EXPECT_EQ(int(faces.size()), n) << what << ": vertex " << v << " lists a face twice";
    }
}

}  // namespace subdivtest
