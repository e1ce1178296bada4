#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pxl/pxl_math.h"

namespace PXL {

// Quadric-error edge collapse over a fixed vertex set: vertices merge into neighbours, no
// position is made. Costs are measured with the positions scaled so that the largest
// extent is 100 units; border vertices never move. Triangles naming a vertex past the
// vertex count take no part and never reach the output, and a mesh without extent is not
// simplified.
class LOD2 {
public:
    struct Edge {
        bool deleted = false;
        int i1 = 0;  // corners (positions in the index buffer) that made the edge
        int i2 = 0;
        int face_count = 1;
        int removed = 0;  // i1 or i2, chosen by the cost
        int kept = 0;
        float cost = 0;
        int heap_position = -1;
    };
    struct Vertex {
        bool deleted = false;
        bool margin = false;  // on an open border
        Matrix4x4 quadric;
        std::vector<Edge*> edges;  // not owned
        std::vector<int> corners;  // the positions in the index buffer that name this vertex
    };
    struct Triangle {
        bool deleted = false;
        int corners[3] = {0, 0, 0};
        Matrix4x4 quadric;
    };

    LOD2(int indexCount, const std::uint16_t* indices, int vertexCount, const Vector3D* positions);

    // Collapses the cheapest edge while its cost is below threshold, then marks
    // degenerate triangles deleted.
    void Simplify(float threshold);
    // One collapse when the cheapest edge costs less than threshold; false when none did.
    bool SimplifyStep(float threshold);
    // The surviving triangles in triangle order, vertices not renumbered.
    void GetIndices(std::vector<std::uint16_t>& out) const;

private:
    bool NormalisePositions();  // false when the positions have no extent
    void AddTriangles();
    void AddEdge(int c1, int c2);
    void ComputeCost(Edge& e);
    float QuadricError(const Matrix4x4& Q, int vertex) const;
    void Collapse();
    void MarkDegenerateTriangles();
    int VertexOf(int corner) const { return m_idxBuf[static_cast<std::size_t>(corner)]; }

    void BuildHeap();
    Edge* PopHeap();
    void Reposition(Edge& e);
    void SiftUp(int position);
    void SiftDown(int position);
    void SwapHeap(int a, int b);

    std::vector<Edge*> m_heap;
    int m_index_count;
    std::vector<std::uint16_t> m_idxBuf;
    int m_vertex_count;
    std::vector<Vector3D> m_positions;
    std::vector<Vertex> m_vertex;
    std::vector<std::unique_ptr<Edge>> m_edges;
    std::vector<Triangle> m_triangles;
};

}  // namespace PXL
