#pragma once

#include <vector>

#include "subdiv/cc_index_table.h"

// The processor's subdivision of a whole mesh set, laid out as the calculators write their
// buffers: mesh i's final vertices from its vertexBase on, its two triangles per final quad
// from index 6 x faceBase on (vertex numbers of the shared buffers). Test code.
namespace subdiv_reference {

struct MeshSetResult {
    std::vector<qb::math::Vector4> positions, normals, tangents;  // V entries each
    std::vector<PXL::Vector2D> texCoords;                       // V
    std::vector<std::int32_t> indices;                          // 6 F
    std::vector<int> finalVertexCount;                          // per mesh, as the step makes them
};

// Skinning of a level-0 vertex by its four bones (32 column-major matrices of 16 floats):
// points with w = 1, directions with w = 0, keeping w as it was.
qb::math::Vector4 skinned(const float* bones, const PXL::Vector4D& weights, const std::int32_t* indices,
                          const qb::math::Vector4& value, bool point);

// The device code's displacement: a square map of this side, values moving a vertex along its
// normal by this scale, sampled at the texel nearest below its wrapped texture coordinate.
constexpr int kDisplacementSide = 64;
constexpr float kDisplacementScale = 0.02f;

// Every mesh from its level-0 table to its level with the reference step, all four
// attributes by the same rules; mesh 0 skinned first when bones are given and displaced
// last when a displacement map (kDisplacementSide squared values) is.
MeshSetResult subdivideMeshSet(const std::vector<CCIndexTable>& tables, const std::vector<CCSubdivParams>& params,
                               const float* bones, const std::vector<float>* displacement = nullptr);

}  // namespace subdiv_reference
