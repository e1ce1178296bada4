/*
 * Skins meshes by up to four weighted bones per vertex and splits them into parts that use a
 * limited number of bones. The matrix buffers are sized first, then refilled from the joints
 * whenever the pose changes; the skinning and append methods read those matrices, so they show the
 * pose of the last update. For splitting, triangles go into partitions that number their bones
 * afresh, and from each usable partition the factory's new mesh is filled with its own joints,
 * vertices and indices.
 */
#include "pxl/pxl_skin.h"

#include <algorithm>
#include <cstdio>

#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_node.h"

namespace PXL {

namespace {

// Three rows of four floats; the fourth row is left out. Elements 12, 13 and 14 of the matrix land
// at 3, 7 and 11.
constexpr int kPackedFloats = 12;

// Rows 0 to 2 of B in the column-vector reading, four floats each.
void WritePacked(const Matrix4x4& B, float* out)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) out[4 * row + column] = B.m[4 * column + row];
}

// Lets a stream be shorter than the positions: past its end the fallback is returned. It returns
// by value, so a temporary fallback is no danger.
template <class T>
T ValueAt(const std::vector<T>& stream, std::size_t i, const T& fallback = T())
{
    return i < stream.size() ? stream[i] : fallback;
}

}  // namespace

// Has to run before UpdateBoneMatrices, which writes only into slots that exist and does not grow
// the buffers.
void Mesh3::InitBoneMatrixBuffers()
{
    m_bone_matrices_packed.resize(kPackedFloats * static_cast<std::size_t>(g_max_bones));
    m_prev_bone_matrices_packed.resize(kPackedFloats * static_cast<std::size_t>(g_max_bones));
    m_bone_matrices.resize(g_max_bones);
}

bool Mesh3::UpdateBoneMatrices()
{
    // The smallest of the three buffers sets the limit. Joints beyond it are not updated, and the
    // result is then false.
    const std::size_t slots = std::min({m_bone_matrices.size(), m_bone_matrices_packed.size() / kPackedFloats,
                                        m_prev_bone_matrices_packed.size() / kPackedFloats});
    const std::size_t joints = std::min(m_joints.size(), slots);
    for (std::size_t i = 0; i < joints; ++i) {
        const Node* joint = m_joints[i];
        // A null joint keeps its slot, with the former contents, so the bone numbers of the joints
        // after it do not shift.
        if (!joint) continue;
        const Matrix4x4 B = joint->m_inverse_bind_pose * joint->m_world;
        // Same inverse bind pose with the previous world matrix, so the two packed sets differ
        // only by the joint's movement. The full matrices used by Skin exist for the current pose
        // alone.
        const Matrix4x4 Bp = joint->m_inverse_bind_pose * joint->m_prev_world;
        m_bone_matrices[i] = B;
        WritePacked(B, &m_bone_matrices_packed[kPackedFloats * i]);
        WritePacked(Bp, &m_prev_bone_matrices_packed[kPackedFloats * i]);
    }
    return m_joints.size() <= slots;
}

void Mesh3::AppendBoneMatrices(std::vector<float>& out) const
{
    // Appends g_max_bones matrices whatever the mesh holds, padding with default ones. The second
    // mesh's bones thus start at matrix g_max_bones, which is the kind of boneOffset
    // AppendSkinAttributes adds.
    for (std::uint32_t b = 0; b < g_max_bones; ++b) {
        const Matrix4x4 M = ValueAt(m_bone_matrices, b);
        out.insert(out.end(), M.m, M.m + 16);
    }
}

// Blends the bone matrices by weight and transforms once with the sum: weights 0.75 and 0.25 on
// bones 2 and 5 give 0.75 * B2 + 0.25 * B5. Results are appended, so out is not cleared, and it
// must not be the input stream.
template <class Transform>
void Mesh3::Skin(const std::vector<Vector3D>& in, std::vector<Vector3D>& out, Transform transform) const
{
    for (std::size_t v = 0; v < in.size(); ++v) {
        Matrix4x4 M;
        M.Zero();
        const Vector4D w = ValueAt(m_vertex_attribs4, v, Vector4D(0, 0, 0, 0));
        const float weights[4] = {w.x, w.y, w.z, w.w};
        for (int k = 0; k < 4 && 4 * v + k < m_vertex_matrix_indices.size(); ++k) {
            const std::uint8_t bone = m_vertex_matrix_indices[4 * v + k];
            // An unused slot may hold any index, so a zero weight skips it. A bone beyond the
            // buffer is skipped too, and the other weights are not rescaled.
            if (weights[k] == 0 || bone >= m_bone_matrices.size()) continue;
            const Matrix4x4& B = m_bone_matrices[bone];
            for (int e = 0; e < 16; ++e) M.m[e] += weights[k] * B.m[e];
        }
        out.push_back(transform(M, in[v]));
    }
}

void Mesh3::GetSkinnedPositions(std::vector<Vector3D>& out) const
{
    Skin(m_vertex_attribs3[POSITION], out, [](const Matrix4x4& M, const Vector3D& p) { return M.TransformPoint(p); });
}

void Mesh3::GetSkinnedNormals(std::vector<Vector3D>& out) const
{
    Skin(m_vertex_attribs3[NORMAL], out, [](const Matrix4x4& M, const Vector3D& n) { return M.TransformVector(n); });
}

void Mesh3::AppendSkinAttributes(std::int32_t boneOffset, std::vector<float>& weights,
                                 std::vector<std::int32_t>& boneIndices) const
{
    // Vertices past the shortest stream get no entry, which keeps the weights and bone indices at
    // four each per vertex.
    const std::size_t count = std::min({m_vertex_attribs3[NORMAL].size(), m_vertex_attribs4.size(),
                                        m_vertex_matrix_indices.size() / 4});
    for (std::size_t v = 0; v < count; ++v) {
        const Vector4D& w = m_vertex_attribs4[v];
        weights.insert(weights.end(), {w.x, w.y, w.z, w.w});
        for (int k = 0; k < 4; ++k) boneIndices.push_back(m_vertex_matrix_indices[4 * v + k] + boneOffset);
    }
}

// Places triangles greedily: the first partition that can take one within maxBones gets it. One
// triangle can name twelve different bones, so maxBones should be at least 12 for none to be
// turned away.
void Mesh3::CreateSkinnedPartitions(Mesh3Factory& factory, std::vector<std::unique_ptr<Mesh3>>& out,
                                    std::uint32_t maxBones) const
{
    std::vector<SkinPartition> partitions;
    const std::vector<std::uint16_t>& list = m_vertex_indices[0];
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
        // The positions are read below without a bounds check and rely on this test; the other
        // streams go through ValueAt.
        if (!TriangleInRange(0, t)) continue;
        SkinVertex vertices[3];
        std::uint16_t sources[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint16_t v = list[t + c];
            SkinVertex& s = vertices[c];
            s.uv = ValueAt(m_vertex_attribs2[UV0], v);
            s.position = m_vertex_attribs3[POSITION][v];
            s.normal = ValueAt(m_vertex_attribs3[NORMAL], v);
            s.tangent = ValueAt(m_vertex_attribs3[TANGENT], v);
            const Vector4D w = ValueAt(m_vertex_attribs4, v, Vector4D(0, 0, 0, 0));
            s.weights[0] = w.x, s.weights[1] = w.y, s.weights[2] = w.z, s.weights[3] = w.w;
            for (int k = 0; k < 4; ++k) s.bones[k] = ValueAt(m_vertex_matrix_indices, 4 * std::size_t(v) + k);
            sources[c] = v;
        }
        bool taken = false;
        for (SkinPartition& p : partitions)
            if ((taken = p.AddPrimitive(3, vertices, sources, maxBones))) break;
        if (!taken) {
            // A triangle that needs more than maxBones by itself is refused here as well. The new
            // partition then stays empty, open to later triangles, and is skipped below if none
            // comes.
            partitions.emplace_back();
            partitions.back().AddPrimitive(3, vertices, sources, maxBones);
        }
    }
    for (std::size_t k = 0; k < partitions.size(); ++k) {
        const SkinPartition& p = partitions[k];
        if (p.m_vertices.empty() || p.m_indices.empty()) continue;
        char suffix[48];
        // The number is the partition's place in the list, so skipped partitions leave gaps.
        // Partition 0 of "body" with 60 bones becomes "body_0_joints_60".
        std::snprintf(suffix, sizeof suffix, "_%u_joints_%u", static_cast<unsigned>(k), maxBones);
        std::unique_ptr<Mesh3> part = factory.Create((m_name + suffix).c_str());
        if (!part) continue;
        part->InitBoneMatrixBuffers();
        // Joints follow the order of the partition's bone list, because the renumbered vertex
        // bones are positions in that list. A bone without a joint gets null, which
        // UpdateBoneMatrices passes over.
        for (std::uint16_t bone : p.m_bones) part->m_joints.push_back(ValueAt(m_joints, bone & 0xFFu));
        for (const SkinVertex& s : p.m_vertices) {
            part->m_vertex_attribs2[UV0].push_back(s.uv);
            part->m_vertex_attribs3[POSITION].push_back(s.position);
            part->m_vertex_attribs3[NORMAL].push_back(s.normal);
            part->m_vertex_attribs3[TANGENT].push_back(s.tangent);
            part->m_vertex_attribs4.emplace_back(s.weights[0], s.weights[1], s.weights[2], s.weights[3]);
            for (std::uint16_t bone : s.bones) part->m_vertex_matrix_indices.push_back(static_cast<std::uint8_t>(bone));
        }
        part->m_vertex_indices[0] = p.m_indices;
        part->LoadLOD(100);
        out.push_back(std::move(part));
    }
}

// All or nothing: new bones are collected first and the partition is changed only if they fit, so
// the caller can try the next one after a refusal.
bool SkinPartition::AddPrimitive(int count, const SkinVertex* vertices, const std::uint16_t* sourceIndices,
                                 std::uint32_t maxBones)
{
    std::vector<std::uint16_t> added;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < 4; ++j) {
            const std::uint16_t bone = vertices[i].bones[j];
            if (vertices[i].weights[j] > 0 && FindBone(bone) < 0 &&
                std::find(added.begin(), added.end(), bone) == added.end())
                added.push_back(bone);
        }
    // With a limit of 60 and 58 bones held, three new ones make 61 and the primitive is refused.
    if (maxBones < m_bones.size() + added.size()) return false;
    // The bones must be in the list before the vertices are added, since AddVertex renumbers
    // through FindBone and a -1 would be stored as 65535.
    m_bones.insert(m_bones.end(), added.begin(), added.end());
    for (int i = 0; i < count; ++i) AddVertex(vertices[i], sourceIndices[i]);
    return true;
}

// Stores a source vertex once per partition; when another triangle uses it, only its index is
// appended again.
std::uint16_t SkinPartition::AddVertex(const SkinVertex& vertex, std::uint16_t sourceIndex)
{
    const auto found = m_vertex_map.find(sourceIndex);
    if (found != m_vertex_map.end()) {
        m_indices.push_back(found->second);
        return found->second;
    }
    SkinVertex copy = vertex;
    // only slots that count for the bone list are renumbered (a negative or NaN weight
    // keeps its source index, which stays inside the bone buffers)
    for (int j = 0; j < 4; ++j)
        if (copy.weights[j] > 0) copy.bones[j] = static_cast<std::uint16_t>(FindBone(copy.bones[j]));
    // Fits 16 bits: vertices are keyed by a 16-bit source index, so a partition holds at most
    // 65536 of them.
    const std::uint16_t index = static_cast<std::uint16_t>(m_vertices.size());
    m_indices.push_back(index);
    m_vertices.push_back(copy);
    m_vertex_map[sourceIndex] = index;
    return index;
}

// The position found is the bone's new number. With the list 12, 3, 40, bone 40 gives 2 and bone 7
// gives -1.
int SkinPartition::FindBone(std::uint16_t bone) const
{
    const auto it = std::find(m_bones.begin(), m_bones.end(), bone);
    return it == m_bones.end() ? -1 : static_cast<int>(it - m_bones.begin());
}

}  // namespace PXL
