/*
 * Implements a scene mesh that registers with its actor, picks one of two materials and exports
 * its vertex data in world space, and a batch that draws many instances from one set of buffers.
 * Build expands the prototype's mesh in place, with one copy per instance, and records where each
 * copy's indices start. UpdateVisibleIndices relies on those offsets and on the visibility flags
 * Build sizes, so Build has to succeed first. Both index lists of a mesh are handled side by side
 * throughout.
 */
#include "pxl/pxl_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh3.h"

namespace PXL {

namespace {

constexpr float kMinHalfExtent = 0.01f;
// Indices are 16-bit, so 65535 is the highest vertex they can address.
constexpr std::size_t kMaxVertices = 65536;

}  // namespace

Mesh::Mesh() : Mesh(std::string(), nullptr, nullptr) {}

Mesh::Mesh(const std::string& name, Node* parent, Actor* owner) : Node(name, OBJECT_MESH, parent, owner)
{
    if (Actor* actor = GetActor()) actor->AddMesh(this);
}

Mesh::~Mesh()
{
    // Undoes the AddMesh call in the constructor, and is likewise skipped when there is no actor.
    if (Actor* actor = GetActor()) actor->RemoveMesh(this);
}

// Appends instead of replacing, so calls with a and then b leave the text ending in "|a|b".
void Mesh::SetFullName(const std::string& name) { m_full_name += "|" + name; }

void Mesh::SetMaterials(Material* primary, Material* secondary)
{
    m_material_pair[0] = primary;
    m_material_pair[1] = secondary;
    m_material = primary;
}

// Only the lowest bit counts: even values pick the primary material and odd ones the secondary.
void Mesh::SelectMaterial(int index) { m_material = m_material_pair[index & 1]; }

void Mesh::CalculateWorldBounds()
{
    m_world_aabb.Reset();
    const std::vector<Vector3D>& positions = m_mesh->m_vertex_attribs3[Mesh3::POSITION];
    if (positions.empty()) return;
    for (const Vector3D& p : positions) {
        const Vector3D w = m_world.TransformPoint(p);
        m_world_aabb.Merge(w);
        m_world_center += w;
    }
    m_world_center /= static_cast<float>(positions.size());
    Vector3D half, centre;
    m_world_aabb.CalculateHalfExtentCenter(half, centre);
    // Keeps a flat mesh from getting a box without thickness: a 4 by 0 by 4 floor has half extents
    // (2, 0, 2), which become (2, 0.01, 2) around the same centre.
    for (float* h : {&half.x, &half.y, &half.z}) *h = std::max(*h, kMinHalfExtent);
    m_world_aabb.SetHalfExtentCenter(half, centre);
}

// Judges by the currently selected material, so select it first. The cleared streams belong to
// m_mesh, so whatever else uses that mesh loses them too.
void Mesh::DropUnusedAttribs()
{
    if (!m_material || !m_mesh) return;
    if (!m_material->m_textures[Material::SLOT_LIGHTMAP]) m_mesh->m_vertex_attribs2[Mesh3::UV1].clear();
    if (!m_material->m_textures[Material::SLOT_NORMAL]) {
        m_mesh->m_vertex_attribs3[Mesh3::NORMAL].clear();
        m_mesh->m_vertex_attribs3[Mesh3::TANGENT].clear();
    }
}

namespace {

template <class Transform>
void TransformStream(const std::vector<Vector3D>& in, std::vector<Vector3D>& out, Transform transform)
{
    out.resize(in.size());
    std::transform(in.begin(), in.end(), out.begin(), transform);
}

}  // namespace

void Mesh::GetWorldPositions(std::vector<Vector3D>& out) const
{
    TransformStream(m_mesh->m_vertex_attribs3[Mesh3::POSITION], out, [this](const Vector3D& p) { return m_world.TransformPoint(p); });
}

void Mesh::GetWorldNormals(std::vector<Vector3D>& out) const
{
    // TransformVector leaves out the translation, and the results are not renormalized, so a scale
    // in m_world shows in their length.
    TransformStream(m_mesh->m_vertex_attribs3[Mesh3::NORMAL], out, [this](const Vector3D& n) { return m_world.TransformVector(n); });
}

void Mesh::GetWorldTangents(std::vector<Vector3D>& out) const
{
    TransformStream(m_mesh->m_vertex_attribs3[Mesh3::TANGENT], out, [this](const Vector3D& t) { return m_world.TransformVector(t); });
}

// Adds sixteen floats without clearing out, so several meshes can gather their matrices in one
// array.
void Mesh::AppendWorldMatrix(std::vector<float>& out) const { out.insert(out.end(), m_world.m, m_world.m + 16); }

Object* DefaultMeshNodeFactory::Create(const std::string& name, Node* parent, Actor* owner)
{
    return new Mesh(name, parent, owner);
}

InstancedMeshBatch::~InstancedMeshBatch() = default;

namespace {

// Leaves the stream holding the given number of copies back to back: {a, b} with 3 copies becomes
// {a, b, a, b, a, b}.
template <class T>
void Repeat(std::vector<T>& stream, std::size_t copies)
{
    const std::size_t n = stream.size();
    stream.reserve(n * copies);
    for (std::size_t k = 1; k < copies; ++k) stream.insert(stream.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

// Returns false before changing anything if there is no mesh, no instance or too many vertices.
// After success the prototype's mesh holds the expanded streams, so a second call would multiply
// those again.
bool InstancedMeshBatch::Build()
{
    Mesh3* G = m_prototype ? m_prototype->m_mesh : nullptr;
    const std::size_t N = m_instances.size();
    if (!G || N == 0) return false;
    const std::size_t V = G->GetVertexCount();
    const std::size_t L = G->m_vertex_attribs2[Mesh3::UV1].size();
    if (N * V > kMaxVertices) return false;
    for (int m = 0; m < 2; ++m) m_instance_index_count[m] = static_cast<std::int32_t>(G->GetIndexCount(m));
    // These lengths, like V and L, describe a single copy and must be read before Repeat enlarges
    // the streams.
    const std::size_t listLength[2] = {G->m_vertex_indices[0].size(), G->m_vertex_indices[1].size()};
    for (std::vector<Vector3D>& s : G->m_vertex_attribs3) Repeat(s, N);
    for (std::vector<Vector2D>& s : G->m_vertex_attribs2) Repeat(s, N);
    for (std::vector<std::uint16_t>& list : G->m_vertex_indices) Repeat(list, N);

    std::vector<Vector3D>& positions = G->m_vertex_attribs3[Mesh3::POSITION];
    for (std::size_t k = 0; k < N; ++k) {
        const Matrix4x4& world = m_instances[k]->m_world;
        for (std::size_t v = 0; v < V; ++v) positions[k * V + v] = world.TransformPoint(positions[v]);
        for (int m = 0; m < 2; ++m) {
            std::uint16_t* copy = G->m_vertex_indices[m].data() + k * listLength[m];
            // Moves copy k's indices on to its own vertices: with V = 24, index 5 of copy 2
            // becomes 53. The kMaxVertices check above keeps the sum within 16 bits.
            for (std::size_t i = 0; i < listLength[m]; ++i) copy[i] = static_cast<std::uint16_t>(copy[i] + k * V);
            m_instances[k]->m_instance_first_index[m] = static_cast<std::uint32_t>(k * listLength[m]);
        }
        m_instances[k]->m_instance_number = static_cast<std::uint32_t>(k);
    }
    for (int m = 0; m < 2; ++m) m_indices[m] = m_visible_indices[m] = G->m_vertex_indices[m];

    std::uint32_t w = 0, h = 0;
    GetAtlasGrid(w, h);
    std::vector<Vector2D>& lightmap = G->m_vertex_attribs2[Mesh3::UV1];
    for (std::size_t k = 0; k < N; ++k)
        for (std::size_t v = 0; v < L; ++v) {
            Vector2D& uv = lightmap[k * L + v];
            // Shifts the coordinates by whole cells, then scales the grid back to the unit square.
            // In a 4 by 4 grid, instance 6 sits in column 2, row 1, so (0.5, 0.5) becomes (0.625,
            // 0.375).
            GetAtlasCell(static_cast<std::uint32_t>(k), 1, 1, uv.x, uv.y);
            uv.set(uv.x / static_cast<float>(w), uv.y / static_cast<float>(h));
        }
    m_prev_visible_flags.assign(N, 0);
    m_visible_flags.assign(N, 0);
    return true;
}

// Finds the smallest power of two above the truncated square root, so the cells always outnumber
// the instances. For 5 instances b starts at 2 and the side doubles twice, giving 4 by 4; a single
// instance still gets 2 by 2.
void InstancedMeshBatch::GetAtlasGrid(std::uint32_t& width, std::uint32_t& height) const
{
    std::uint32_t b = static_cast<std::uint32_t>(std::sqrt(static_cast<float>(m_instances.size())));
    width = height = 1;
    do {
        width *= 2;
        height *= 2;
        b >>= 1;
    } while (b != 0);
}

void InstancedMeshBatch::GetAtlasCell(std::uint32_t instance, float cellWidth, float cellHeight, float& u, float& v) const
{
    std::uint32_t w = 0, h = 0;
    GetAtlasGrid(w, h);
    u += static_cast<float>(instance % w) * cellWidth;
    v += static_cast<float>(instance / w) * cellHeight;
}

// The comparison looks only at the flags and the copying only at m_visible_instances, so the
// caller must keep the two in agreement. The flags are cleared on both paths, ready to be set
// again before the next call.
void InstancedMeshBatch::UpdateVisibleIndices()
{
    const std::size_t N = m_instances.size();
    const bool same = m_visible_flags.size() >= N && m_prev_visible_flags.size() >= N &&
                      std::equal(m_visible_flags.begin(), m_visible_flags.begin() + static_cast<std::ptrdiff_t>(N),
                                 m_prev_visible_flags.begin());
    if (same) {
        m_changed = false;
        std::fill(m_visible_flags.begin(), m_visible_flags.end(), 0);
        return;
    }
    for (int m = 0; m < 2; ++m) {
        // Zeroed indices form triangles with no area, so hidden instances draw nothing while the
        // offsets and the buffer length stay fixed.
        std::fill(m_visible_indices[m].begin(), m_visible_indices[m].end(), 0);
        const std::size_t count = static_cast<std::size_t>(m_instance_index_count[m]);
        for (const Mesh* instance : m_visible_instances) {
            const std::size_t first = instance->m_instance_first_index[m];
            if (first + count > m_indices[m].size()) continue;
            std::copy_n(m_indices[m].begin() + static_cast<std::ptrdiff_t>(first), count,
                        m_visible_indices[m].begin() + static_cast<std::ptrdiff_t>(first));
        }
    }
    // Has to be saved before the flags are cleared, or the next call would compare against zeros.
    m_prev_visible_flags = m_visible_flags;
    std::fill(m_visible_flags.begin(), m_visible_flags.end(), 0);
    m_changed = true;
}

}  // namespace PXL
