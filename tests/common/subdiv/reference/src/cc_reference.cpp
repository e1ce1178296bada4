/*
 * Computes on the processor what a calculator is expected to leave in the shared buffers. Each
 * mesh is copied, optionally skinned, taken through its levels and optionally displaced, then
 * written at its vertexBase and faceBase. Positions advance through levelStep, while normals,
 * tangents and texture coordinates go through applyRules with the same topology. The attributes
 * therefore have to be computed before the step that moves on to the next level.
 */
#include "subdiv_reference/cc_reference.h"

#include <algorithm>
#include <cmath>

#include "subdiv/cc_table_builder.h"

using qb::math::Vector4;

namespace subdiv_reference {

// The weighted sum is not divided by the weight total, so weights should add up to 1. Two bones of
// weight 0.5 that translate x by 2 and 4 move a point by 3 and leave a direction alone, as h is
// then 0.
Vector4 skinned(const float* bones, const PXL::Vector4D& weights, const std::int32_t* indices, const Vector4& v, bool point)
{
    const float w[4] = {weights.x, weights.y, weights.z, weights.w};
    const float h = point ? 1.0f : 0.0f;
    Vector4 out(0, 0, 0, v.w);
    for (int k = 0; k < 4; ++k) {
        const float* m = bones + 16 * indices[k];
        out.x += w[k] * (m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * h);
        out.y += w[k] * (m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * h);
        out.z += w[k] * (m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * h);
    }
    return out;
}

namespace {

void displace(std::vector<Vector4>& positions, const std::vector<Vector4>& normals, const std::vector<Vector4>& uvs,
              const std::vector<float>& map)
{
    for (std::size_t v = 0; v < positions.size(); ++v) {
        // Subtracting the floor wraps negative coordinates too: -0.25 becomes 0.75 and selects
        // texel 48 of 64.
        const float u = uvs[v].x - std::floor(uvs[v].x), w = uvs[v].y - std::floor(uvs[v].y);
        // A tiny negative coordinate can round to exactly 1.0 after wrapping, which would give
        // texel 64; the min holds it at 63.
        const int x = std::min(int(u * kDisplacementSide), kDisplacementSide - 1);
        const int y = std::min(int(w * kDisplacementSide), kDisplacementSide - 1);
        const float d = map[std::size_t(y * kDisplacementSide + x)] * kDisplacementScale;
        const Vector4& n = normals[v];
        const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Normals are not unit length after subdivision, so they are scaled here; a vertex with a
        // vanishing normal stays where it is.
        if (l > 1e-12f) {
            positions[v].x += d * n.x / l;
            positions[v].y += d * n.y / l;
            positions[v].z += d * n.z / l;
        }
    }
}

}  // namespace

MeshSetResult subdivideMeshSet(const std::vector<CCIndexTable>& tables, const std::vector<CCSubdivParams>& params,
                               const float* bones, const std::vector<float>* displacement)
{
    MeshSetResult r;
    int V = 0, F = 0;
    for (const CCSubdivParams& p : params) {
        V += p.levelVertexCount;
        F += p.levelFaceCount;
    }
    r.positions.assign(std::size_t(V), Vector4(0, 0, 0, 0));
    r.normals = r.tangents = r.positions;
    r.texCoords.assign(std::size_t(V), PXL::Vector2D());
    r.indices.assign(6 * std::size_t(F), 0);
    for (std::size_t i = 0; i < tables.size() && i < params.size(); ++i) {
        CCIndexTable cur = tables[i], next;
        std::vector<Vector4> normals = cur.normal, tangents = cur.tangent, uvs;
        for (const PXL::Vector2D& t : cur.texCoord) uvs.emplace_back(t.x, t.y, 0.0f, 0.0f);
        // A table without four bone indices per vertex is left unskinned.
        if (i == 0 && bones && cur.boneIndex.size() >= 4 * cur.position.size())
            for (std::size_t v = 0; v < cur.position.size(); ++v) {
                const std::int32_t* b = &cur.boneIndex[4 * v];
                cur.position[v] = skinned(bones, cur.boneWeight[v], b, cur.position[v], true);
                normals[v] = skinned(bones, cur.boneWeight[v], b, normals[v], false);
                tangents[v] = skinned(bones, cur.boneWeight[v], b, tangents[v], false);
            }
        for (int j = 0; j < params[i].level; ++j) {
            std::vector<Vector4> n2, t2, u2;
            // These read cur's topology and must run before levelStep and the swap, after which
            // cur is already the next level.
            CCSubdivTableBuilder::applyRules(cur, normals, n2);
            CCSubdivTableBuilder::applyRules(cur, tangents, t2);
            CCSubdivTableBuilder::applyRules(cur, uvs, u2);
            CCSubdivTableBuilder::levelStep(cur, next);
            std::swap(cur, next);
            normals.swap(n2);
            tangents.swap(t2);
            uvs.swap(u2);
        }
        // Displacement uses the normals and texture coordinates of the final level, so it follows
        // the last step.
        if (i == 0 && displacement && displacement->size() >= std::size_t(kDisplacementSide * kDisplacementSide))
            displace(cur.position, normals, uvs, *displacement);
        const std::size_t base = std::size_t(params[i].vertexBase);
        // Copying stops at the planned count so that a mesh cannot run into its neighbour's range;
        // the real count goes to finalVertexCount for comparison.
        const std::size_t count = std::min(cur.position.size(), std::size_t(params[i].levelVertexCount));
        r.finalVertexCount.push_back(int(cur.position.size()));
        for (std::size_t v = 0; v < count; ++v) {
            r.positions[base + v] = cur.position[v];
            r.normals[base + v] = normals[v];
            r.tangents[base + v] = tangents[v];
            r.texCoords[base + v] = PXL::Vector2D(uvs[v].x, uvs[v].y);
        }
        const std::size_t faces = std::min(cur.faceOffset.size(), std::size_t(params[i].levelFaceCount));
        for (std::size_t f = 0; f < faces; ++f) {
            const std::int32_t* c = &cur.faceVertex[std::size_t(cur.faceOffset[f])];
            // Splits the quad along its 0-2 diagonal. With vertexBase 100 and corners 5, 6, 7, 8
            // the indices are 105, 106, 107, 107, 108, 105.
            const int order[6] = {0, 1, 2, 2, 3, 0};
            for (int k = 0; k < 6; ++k)
                r.indices[6 * (std::size_t(params[i].faceBase) + f) + std::size_t(k)] = std::int32_t(base) + c[order[k]];
        }
    }
    return r;
}

}  // namespace subdiv_reference
