#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "pxl/pxl_math.h"

namespace PXL {

// One vertex of a skinned geometry as the split by bones carries it.
struct SkinVertex {
    Vector2D uv;
    Vector2D uv_unused;
    Vector3D position;
    Vector3D normal;
    Vector3D tangent;
    float weights[4] = {0, 0, 0, 0};
    std::uint16_t bones[4] = {0, 0, 0, 0};
};

// The triangles, vertices and bones of one part of a split (Mesh3::CreateSkinnedPartitions).
struct SkinPartition {
    // Takes the primitive when its weighted bones still fit within maxBones; false with
    // nothing changed otherwise.
    bool AddPrimitive(int count, const SkinVertex* vertices, const std::uint16_t* sourceIndices, std::uint32_t maxBones);
    // Appends the vertex's partition index to the index list (a vertex already taken is
    // shared); a new vertex's weighted slots are renumbered to partition positions.
    std::uint16_t AddVertex(const SkinVertex& vertex, std::uint16_t sourceIndex);
    // Position of the source bone in the bone list, or -1.
    int FindBone(std::uint16_t bone) const;

    std::vector<std::uint16_t> m_bones;  // source bone indices
    std::vector<SkinVertex> m_vertices;
    std::vector<std::uint16_t> m_indices;
    std::map<std::uint16_t, std::uint16_t> m_vertex_map;  // source vertex -> partition vertex
};

}  // namespace PXL
