/*
 * Keeps geometry as parallel vertex streams with 16-bit index lists, derives normals and tangents
 * from them, and generates simple shapes. The Construct functions append to the mesh's own
 * streams, while the Create functions append to vectors the caller passes. In both groups the
 * generated indices count from 0, so they expect to start with empty vectors. CalculateTangents
 * reads the normals, so these must be filled first, by CalculateNormals or by a loader. Both
 * calculations walk index list 0 and skip triangles that name vertices the mesh doesn't have.
 */
#include "pxl/pxl_mesh3.h"

#include <algorithm>
#include <cmath>

namespace PXL {

// Exceeding this number only gets a mesh logged when its joints are bound. The limit that rejects
// a mesh is kMaxMeshJoints.
std::uint32_t g_max_bones = 32;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

// The values of one call must share a single type T, which is why callers write 0u and 1u beside
// unsigned expressions. The cast keeps the low 16 bits, so 65536 would become 0; shapes have to
// stay within 65536 vertices.
template <class T>
void push(std::vector<std::uint16_t>& list, std::initializer_list<T> values)
{
    for (T v : values) list.push_back(static_cast<std::uint16_t>(v));
}

}  // namespace

Mesh3::Mesh3(const std::string& name) : m_name(name) {}

Mesh3::~Mesh3() = default;

// An override of 0 means "not set", so it can't be used to draw nothing from a filled list.
std::size_t Mesh3::GetIndexCount(int list) const
{
    return m_index_count_override[list] != 0 ? m_index_count_override[list] : m_vertex_indices[list].size();
}

// The length test comes first, so the three reads that follow can't run past the end of the list.
// An incomplete triangle at the tail therefore gives false.
bool Mesh3::TriangleInRange(int list, std::size_t first) const
{
    const std::vector<std::uint16_t>& indices = m_vertex_indices[list];
    const std::size_t vertices = GetVertexCount();
    return first + 2 < indices.size() && indices[first] < vertices && indices[first + 1] < vertices &&
           indices[first + 2] < vertices;
}

bool Mesh3::IndicesInRange(int list) const
{
    const std::size_t vertices = GetVertexCount();
    return std::all_of(m_vertex_indices[list].begin(), m_vertex_indices[list].end(),
                       [vertices](std::uint16_t i) { return i < vertices; });
}

// Discards earlier normals and builds smooth ones: each triangle adds its unit normal to its three
// corners, and the sums are normalized at the end. Corners that share a vertex number are smoothed
// together, while duplicated vertices keep a hard edge.
void Mesh3::CalculateNormals()
{
    const std::vector<Vector3D>& p = m_vertex_attribs3[POSITION];
    std::vector<Vector3D>& normals = m_vertex_attribs3[NORMAL];
    normals.assign(p.size(), Vector3D());
    const std::vector<std::uint16_t>& list = m_vertex_indices[0];
    for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
        if (!TriangleInRange(0, i)) continue;
        const std::uint16_t a = list[i], b = list[i + 1], c = list[i + 2];
        Vector3D e0 = p[b] - p[a];
        Vector3D e1 = p[c] - p[a];
        // Edge lengths drop out here and in the normalize of n, so a large triangle weighs no more
        // than a small one. With a = (0,0,0), b = (2,0,0), c = (0,3,0) the edges become (1,0,0)
        // and (0,1,0), and n has length 1.
        e0.normalize();
        e1.normalize();
        Vector3D n = Vector3D::cross(e0, e1);
        n.normalize();
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3D& n : normals) n.normalize();
}

// Sums per triangle the direction in which U grows, then makes each sum perpendicular to the
// vertex normal. Tangents that are already present are kept, so clear the TANGENT stream first to
// have them recomputed after a change.
void Mesh3::CalculateTangents()
{
    const std::vector<Vector3D>& p = m_vertex_attribs3[POSITION];
    const std::vector<Vector3D>& normals = m_vertex_attribs3[NORMAL];
    const std::vector<Vector2D>& uv = m_vertex_attribs2[UV0];
    if (normals.empty() || !m_vertex_attribs3[TANGENT].empty()) return;
    std::vector<Vector3D>& tangents = m_vertex_attribs3[TANGENT];
    tangents.resize(p.size());
    std::vector<Vector3D> sums(p.size());
    const std::vector<std::uint16_t>& list = m_vertex_indices[0];
    for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
        if (!TriangleInRange(0, i)) continue;
        const std::uint16_t a = list[i], b = list[i + 1], c = list[i + 2];
        // The UV stream may be shorter than the positions; triangles without a full set of UVs add
        // nothing.
        if (std::max({a, b, c}) >= uv.size()) continue;
        const float x1 = p[b].x - p[a].x, x2 = p[c].x - p[a].x;
        const float y1 = p[b].y - p[a].y, y2 = p[c].y - p[a].y;
        const float z1 = p[b].z - p[a].z, z2 = p[c].z - p[a].z;
        const float s1 = uv[b].x - uv[a].x, s2 = uv[c].x - uv[a].x;
        const float t1 = uv[b].y - uv[a].y, t2 = uv[c].y - uv[a].y;
        float d = s1 * t2 - s2 * t1;
        // UVs that span no area give d = 0, and 1 avoids the division by zero. If all three UVs
        // are equal, sdir then comes out as zero and the triangle has no influence.
        if (d == 0) d = 1;
        const float r = 1 / d;
        // Solves the two edges for the U axis. Positions (0,0,0), (1,0,0), (0,1,0) with UVs (0,0),
        // (1,0), (0,1) give s1 = 1, t1 = 0, s2 = 0, t2 = 1, d = 1 and sdir = (1,0,0).
        const Vector3D sdir((t2 * x1 - t1 * x2) * r, (t2 * y1 - t1 * y2) * r, (t2 * z1 - t1 * z2) * r);
        sums[a] += sdir;
        sums[b] += sdir;
        sums[c] += sdir;
    }
    for (std::size_t v = 0; v < p.size(); ++v) {
        const Vector3D n = v < normals.size() ? normals[v] : Vector3D();
        // Removes the part of the sum that lies along the normal: n = (0,0,1) and a sum of (1,0,1)
        // leave (1,0,0).
        Vector3D t = sums[v] - n * Vector3D::dot(n, sums[v]);
        t.normalize();
        tangents[v] = t;
    }
}

// The index lists are left as they were, so they name missing vertices until the streams are
// refilled.
void Mesh3::ClearVertexAttribs()
{
    m_vertex_attribs2[UV0].clear();
    m_vertex_attribs2[UV1].clear();
    for (std::vector<Vector3D>& stream : m_vertex_attribs3) stream.clear();
    m_vertex_attribs4.clear();
}

// Adds the UVs of four corners in the order ConstructQuad places them: (xMin, yMin) first, then
// counterclockwise. UV0 has V running downwards, so the yMin corners get V = 1. UV1 holds the
// corner's signs, (-1,-1) to (1,1).
void Mesh3::AppendQuadUVs()
{
    std::vector<Vector2D>& uv0 = m_vertex_attribs2[UV0];
    std::vector<Vector2D>& uv1 = m_vertex_attribs2[UV1];
    uv0.insert(uv0.end(), {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    uv1.insert(uv1.end(), {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
}

void Mesh3::ConstructQuad(float xMin, float xMax, float yMin, float yMax, float z)
{
    push(m_vertex_indices[0], {0, 1, 2, 0, 2, 3});
    m_vertex_attribs3[POSITION].insert(m_vertex_attribs3[POSITION].end(),
                                       {{xMin, yMin, z}, {xMax, yMin, z}, {xMax, yMax, z}, {xMin, yMax, z}});
    AppendQuadUVs();
}

// The four corners of a quad share one position, which carries only the quad's number; UV1 is what
// tells them apart. Quad 2 has b = 8, indices 8, 9, 10, 8, 10, 11 and position (2,2,2). At most
// 16384 quads fit, since the last then ends at index 65535.
void Mesh3::ConstructParticleQuads(std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t b = 4 * i;
        push(m_vertex_indices[0], {b, b + 1, b + 2, b, b + 2, b + 3});
        const float f = static_cast<float>(i);
        m_vertex_attribs3[POSITION].insert(m_vertex_attribs3[POSITION].end(), 4, Vector3D(f, f, f));
        AppendQuadUVs();
    }
}

// Two quads crossing at right angles, one in the XY plane and one in the YZ plane, both reaching
// from y = 0 down to y = -1. The two triangles of a quad wind in opposite directions, so back-face
// culling would drop one of them. No UVs are added.
void Mesh3::ConstructSparkGeometry()
{
    m_vertex_attribs3[POSITION].insert(m_vertex_attribs3[POSITION].end(),
                                       {{-1, 0, 0}, {1, 0, 0}, {-1, -1, 0}, {1, -1, 0}, {0, 0, -1}, {0, 0, 1},
                                        {0, -1, -1}, {0, -1, 1}});
    push(m_vertex_indices[0], {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7});
}

// Five quads in a row along z, each showing a quarter-wide column of the texture (u0 to u1). Sizes
// are scaled by 0.1, so the first sprite reaches x = 1 and y = 0.05 to either side.
void Mesh3::ConstructLensFlare()
{
    struct Sprite {
        float sx, sy, u0, u1;
    };
    static const Sprite sprites[5] = {
        {10, 0.5f, 0, 0.25f}, {1, 1, 0.75f, 1}, {0.5f, 0.5f, 0.5f, 0.75f}, {1.25f, 1.25f, 0.5f, 0.75f}, {1.8f, 1.8f, 0.75f, 1}};
    for (std::uint32_t i = 0; i < 5; ++i) {
        const Sprite& s = sprites[i];
        // The first sprite sits at 0 and the others are pushed out by 0.1: i = 2 gives 0.5 + 0.1 =
        // 0.6, and i = 4 gives 1.1.
        const float z = static_cast<float>(i) / 4 + (i > 0 ? 0.1f : 0);
        const float x = 0.1f * s.sx, y = 0.1f * s.sy;
        m_vertex_attribs3[POSITION].insert(m_vertex_attribs3[POSITION].end(), {{-x, -y, z}, {x, -y, z}, {-x, y, z}, {x, y, z}});
        m_vertex_attribs2[UV0].insert(m_vertex_attribs2[UV0].end(), {{s.u0, 0}, {s.u1, 0}, {s.u0, 1}, {s.u1, 1}});
        const std::uint32_t b = 4 * i;
        push(m_vertex_indices[0], {b, b + 1, b + 2, b + 2, b + 1, b + 3});
    }
}

// Makes a unit sphere as a grid of (stacks + 1) rows with (slices + 1) vertices each, from the
// pole at y = 1 down to y = -1. The first and last column coincide in space but have U = 0 and U =
// 1, so the texture closes without running backwards. Both counts must be at least 1, as they are
// divisors.
void Mesh3::CreateSphere(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs, std::vector<std::uint16_t>& indices,
                         unsigned slices, unsigned stacks)
{
    for (unsigned i = 0; i <= stacks; ++i) {
        for (unsigned j = 0; j <= slices; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(slices);
            const float v = static_cast<float>(i) / static_cast<float>(stacks);
            const float phi = u * kTwoPi, theta = v * kPi;
            positions.emplace_back(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
            uvs.emplace_back(u, v);
        }
    }
    // w is the distance between rows in the vertex list. With 4 slices and 2 stacks w = 5, and the
    // cell k = 1, l = 1 gives triangles 6, 7, 11 and 11, 7, 12.
    const unsigned w = slices + 1;
    for (unsigned k = 0; k < slices; ++k) {
        for (unsigned l = 0; l < stacks; ++l) {
            push(indices, {l * w + k, l * w + k + 1, (l + 1) * w + k});
            push(indices, {(l + 1) * w + k, l * w + k + 1, (l + 1) * w + k + 1});
        }
    }
}

namespace {

// Rings of slices + 1 vertices whose angle runs on across rings, as the cone and the
// cylinder number them: vertex (sin a * radius, cos a * radius, z).
template <class RingShape>
void AppendRunningRings(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs, unsigned slices, unsigned rings,
                        RingShape shape)
{
    const float step = kTwoPi / static_cast<float>(slices);
    // Not reset per ring: slices + 1 steps make a full turn plus one step, so ring i starts at i *
    // step. Vertex j of a ring thus lines up with vertex j - 1 of the next, and the callers' index
    // patterns depend on that.
    float angle = 0;
    for (unsigned i = 0; i < rings; ++i) {
        float z, radius;
        shape(i, z, radius);
        for (unsigned j = 0; j <= slices; ++j) {
            const float s = std::sin(angle), c = std::cos(angle);
            positions.emplace_back(s * radius, c * radius, z);
            // Projects the ring flat onto the texture: the centre is (0.5, 0.5) and radius 1
            // touches the borders.
            uvs.emplace_back(0.5f + 0.5f * c * radius, 0.5f + 0.5f * s * radius);
            angle += step;
        }
    }
}

}  // namespace

// Vertex 0 is the tip at z = 1 and vertex 1 the centre of the base at z = 0, so the rings start at
// vertex 2. With 4 rings z is 0.75, 0.5, 0.25, 0 and the radius 0.25 to 1. At least one ring is
// needed.
void Mesh3::CreateCone(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs, std::vector<std::uint16_t>& indices,
                       unsigned slices, unsigned rings)
{
    positions.emplace_back(0, 0, 1);
    positions.emplace_back(0, 0, 0);
    uvs.emplace_back(0.5f, 0.5f);
    uvs.emplace_back(0.5f, 0.5f);
    AppendRunningRings(positions, uvs, slices, rings, [rings](unsigned i, float& z, float& radius) {
        z = 1 - static_cast<float>(i + 1) / static_cast<float>(rings);
        radius = 1 - z;
    });
    const unsigned a = slices;
    for (unsigned k = 1; k <= a; ++k) {
        // Walks one slice from tip to base, with s moving down a ring per pass. For 4 slices, 2
        // rings and k = 1: (3,2,0), then (3,7,2) and (3,8,7), then s = 8 closes the base with
        // (7,8,1).
        unsigned s = k + 2;
        push(indices, {s, s - 1, 0u});
        for (unsigned l = 1; l < rings; ++l) {
            push(indices, {s, s + a, s - 1});
            push(indices, {s, s + a + 1, s + a});
            s += a + 1;
        }
        push(indices, {s - 1, s, 1u});
    }
}

// Vertices 0 and 1 are the cap centres at z = 1 and z = -1. Triangles wind the opposite way from
// CreateCone's, which matters if both are drawn with the same culling. Passing null for edges
// skips the line list.
void Mesh3::CreateCylinder(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs, std::vector<std::uint16_t>& indices,
                           unsigned slices, unsigned rings, std::vector<std::uint16_t>* edges)
{
    // A cylinder needs a ring at each end, and c - 1 is a divisor below. Three rings give z = 1,
    // 0, -1.
    const unsigned c = std::max(rings, 2u);
    positions.emplace_back(0, 0, 1);
    positions.emplace_back(0, 0, -1);
    uvs.emplace_back(0.5f, 0.5f);
    uvs.emplace_back(0.5f, 0.5f);
    AppendRunningRings(positions, uvs, slices, c, [c](unsigned i, float& z, float& radius) {
        z = 1 - 2 * static_cast<float>(i) / static_cast<float>(c - 1);
        radius = 1;
    });
    const unsigned a = slices;
    for (unsigned k = 1; k <= a; ++k) {
        unsigned s = k + 2;
        push(indices, {s, 0u, s - 1});
        if (edges) push(*edges, {s, s - 1});
        for (unsigned l = 1; l < c; ++l) {
            push(indices, {s, s - 1, s + a});
            push(indices, {s, s + a, s + a + 1});
            s += a + 1;
        }
        push(indices, {s - 1, 1u, s});
        if (edges) push(*edges, {s - 1, s});
    }
    if (edges) {
        // Number of the bottom ring's first vertex: 4 slices and 2 rings give 2 + 1 * 5 = 7.
        const unsigned lastRing = 2 + (c - 1) * (a + 1);
        for (unsigned j = 0; j < a; ++j) push(*edges, {2 + j, lastRing + j});
    }
}

// The six faces share 8 corners, so the box has no separate normals or UVs per face and leaves uvs
// untouched. 36 indices are 12 triangles, and 24 edge indices are the 12 edges as pairs.
void Mesh3::CreateBox(std::vector<Vector3D>& positions, std::vector<Vector2D>& /*uvs*/, std::vector<std::uint16_t>& indices,
                      std::vector<std::uint16_t>* edges)
{
    positions.reserve(positions.size() + 8);
    indices.reserve(indices.size() + 36);
    positions.insert(positions.end(), {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                       {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}});
    push(indices, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 0, 3, 7, 7, 4, 0, 1, 2, 6, 6, 5, 1, 3, 2, 6, 6, 7, 3, 0, 1, 5, 5, 4, 0});
    if (edges) {
        edges->reserve(edges->size() + 24);
        push(*edges, {0, 1, 1, 2, 2, 3, 3, 0, 1, 5, 5, 6, 6, 2, 5, 4, 4, 7, 7, 6, 4, 0, 3, 7});
    }
}

}  // namespace PXL
