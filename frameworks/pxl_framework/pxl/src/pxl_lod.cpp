/*
 * Builds a coarser index list for a mesh by collapsing edges in order of quadric error, the summed
 * squared distance to the planes of the original triangles. The LOD2 constructor prepares
 * vertices, triangles, edges and a min-heap of costs; Simplify pops edges cheaper than the
 * threshold, and GetIndices returns the triangles that are left. Collapsing rewrites indices and
 * never moves a vertex, so the result still refers to the mesh's own vertex list. Mesh3::LoadLOD
 * reuses a stored list if it finds one, and otherwise builds and stores it.
 */
#include "pxl/pxl_lod.h"

#include <cmath>

#include "pxl/pxl_io.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

// Scaling each mesh to the same extent makes a threshold mean the same for small and large models.
constexpr float kNormalisedExtent = 100;
// Costs this close to zero are mostly rounding, which can even make them negative, so they are
// treated as equal.
constexpr float kZeroCost = 0.05f;

Matrix4x4 ZeroMatrix()
{
    Matrix4x4 m;
    m.Zero();
    return m;
}

}  // namespace

LOD2::LOD2(int indexCount, const std::uint16_t* indices, int vertexCount, const Vector3D* positions)
    : m_index_count(indexCount), m_idxBuf(indices, indices + indexCount), m_vertex_count(vertexCount),
      m_positions(positions, positions + vertexCount)
{
    m_vertex.resize(static_cast<std::size_t>(vertexCount));
    for (Vertex& v : m_vertex) v.quadric = ZeroMatrix();
    for (int c = 0; c < indexCount; ++c)
        if (VertexOf(c) < vertexCount) m_vertex[static_cast<std::size_t>(VertexOf(c))].corners.push_back(c);
    // Must run before AddTriangles, which computes planes from the scaled positions. The count
    // test comes first because NormalisePositions reads element 0.
    const bool measurable = vertexCount > 0 && NormalisePositions();
    AddTriangles();
    if (!measurable) return;  // coinciding positions: no cost can be measured
    for (const Triangle& tri : m_triangles) {
        if (tri.deleted) continue;
        AddEdge(tri.corners[0], tri.corners[1]);
        AddEdge(tri.corners[1], tri.corners[2]);
        AddEdge(tri.corners[0], tri.corners[2]);
    }
    // An edge used by one triangle lies on the border, and its ends become margin vertices. All
    // flags must be set before ComputeCost runs, since it reads them.
    for (const std::unique_ptr<Edge>& e : m_edges)
        if (e->face_count == 1) m_vertex[VertexOf(e->i1)].margin = m_vertex[VertexOf(e->i2)].margin = true;
    for (const std::unique_ptr<Edge>& e : m_edges) ComputeCost(*e);
    BuildHeap();
}

bool LOD2::NormalisePositions()
{
    Vector3D lo = m_positions[0], hi = m_positions[0];
    for (const Vector3D& p : m_positions)
        for (int k = 0; k < 3; ++k) {
            const float v = p.data()[k];
            if (v < lo.data()[k])
                lo.data()[k] = v;
            else if (v > hi.data()[k])
                hi.data()[k] = v;
        }
    const Vector3D centre = (lo + hi) * 0.5f;
    const Vector3D extent = hi - lo;
    const float largest = std::fmax(extent.x, std::fmax(extent.y, extent.z));
    if (!(largest > 0)) return false;
    const float s = kNormalisedExtent / largest;
    // Scales about the centre: x from 10 to 30 gives s = 5 and centre 20, so the ends move to -30
    // and 70.
    for (Vector3D& p : m_positions) p = p * s + centre * (1 - s);
    return true;
}

void LOD2::AddTriangles()
{
    // An incomplete last triple is dropped: 8 indices make 2 triangles.
    for (int t = 0; 3 * t + 2 < m_index_count; ++t) {
        Triangle tri;
        tri.corners[0] = 3 * t, tri.corners[1] = 3 * t + 1, tri.corners[2] = 3 * t + 2;
        tri.quadric = ZeroMatrix();
        const bool inRange = VertexOf(3 * t) < m_vertex_count && VertexOf(3 * t + 1) < m_vertex_count &&
                             VertexOf(3 * t + 2) < m_vertex_count;
        // The triangle is kept as deleted, so it stays out of the output and adds nothing to the
        // quadrics.
        if (!inRange) {
            tri.deleted = true;
            m_triangles.push_back(tri);
            continue;
        }
        const Vector3D& P0 = m_positions[VertexOf(3 * t)];
        const Vector3D& P1 = m_positions[VertexOf(3 * t + 1)];
        const Vector3D& P2 = m_positions[VertexOf(3 * t + 2)];
        Vector3D n = Vector3D::cross(P0 - P2, P1 - P2);
        n.normalize();
        // The normal must be unit length by now, so that plane times point is a true distance. The
        // product below then gives its square: for the plane z = 0, a point at z = 2 has error 4.
        const float plane[4] = {n.x, n.y, n.z, -Vector3D::dot(P2, n)};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) tri.quadric.m[4 * c + r] = plane[r] * plane[c];
        // Each corner's vertex sums the quadrics of its triangles, so its error covers all the
        // planes that meet there.
        for (int k = 0; k < 3; ++k) m_vertex[VertexOf(tri.corners[k])].quadric += tri.quadric;
        m_triangles.push_back(tri);
    }
}

// Finds an edge in either direction and counts one more face, or creates it. Edges name corners
// rather than vertices, so they follow a collapse when the index buffer is rewritten.
void LOD2::AddEdge(int c1, int c2)
{
    const int a = VertexOf(c1), b = VertexOf(c2);
    for (int owner : {a, b})
        for (Edge* e : m_vertex[owner].edges) {
            const int u = VertexOf(e->i1), v = VertexOf(e->i2);
            if (!e->deleted && ((u == a && v == b) || (u == b && v == a))) {
                ++e->face_count;
                return;
            }
        }
    // Edges are allocated one by one because vertices and the heap hold raw pointers to them,
    // which must survive growth of m_edges.
    m_edges.push_back(std::make_unique<Edge>());
    Edge* e = m_edges.back().get();
    e->i1 = c1, e->i2 = c2;
    m_vertex[a].edges.push_back(e);
    m_vertex[b].edges.push_back(e);
}

float LOD2::QuadricError(const Matrix4x4& Q, int vertex) const
{
    const Vector3D& p = m_positions[static_cast<std::size_t>(vertex)];
    const float h[4] = {p.x, p.y, p.z, 1};
    float sum = 0;
    for (int r = 0; r < 4; ++r) {
        float row = 0;
        for (int c = 0; c < 4; ++c) row += Q.m[4 * c + r] * h[c];
        sum += h[r] * row;
    }
    return sum;
}

// Sets the cost of an edge and which end survives. Edges between two margin vertices, or with both
// ends on one vertex, are marked deleted, which preserves the border.
void LOD2::ComputeCost(Edge& e)
{
    const int u = VertexOf(e.i1), v = VertexOf(e.i2);
    const Vertex& U = m_vertex[u];
    const Vertex& V = m_vertex[v];
    if ((U.margin && V.margin) || u == v) {
        e.deleted = true;
        return;
    }
    // A margin vertex always survives, and the cost is the error of moving the other vertex onto
    // it.
    if (U.margin) {
        e.cost = QuadricError(V.quadric, u);
        e.removed = e.i2, e.kept = e.i1;
    } else if (V.margin) {
        e.cost = QuadricError(U.quadric, v);
        e.removed = e.i1, e.kept = e.i2;
    } else {
        // With two inner vertices, the end with the smaller combined error survives; a tie keeps
        // v.
        const Matrix4x4 Q = U.quadric + V.quadric;
        const float c1 = QuadricError(Q, u), c2 = QuadricError(Q, v);
        if (c2 <= c1) {
            e.cost = c2;
            e.removed = e.i1, e.kept = e.i2;
        } else {
            e.cost = c1;
            e.removed = e.i2, e.kept = e.i1;
        }
    }
    if (std::fabs(e.cost) < kZeroCost) e.cost = 0;
}

// The comparison is strict, so an edge of cost 0 needs a threshold above 0. Triangles are marked
// once after all the collapses.
void LOD2::Simplify(float threshold)
{
    while (!m_heap.empty() && threshold > m_heap.front()->cost) Collapse();
    MarkDegenerateTriangles();
}

// Handles at most one heap entry. The result stays true for an entry that Collapse discards, so a
// caller can repeat until false.
bool LOD2::SimplifyStep(float threshold)
{
    const bool collapse = !m_heap.empty() && threshold > m_heap.front()->cost;
    if (collapse) Collapse();
    MarkDegenerateTriangles();
    return collapse;
}

void LOD2::Collapse()
{
    Edge* e = PopHeap();
    e->deleted = true;
    const int a = VertexOf(e->removed), b = VertexOf(e->kept);
    // ComputeCost can mark an edge deleted while it is still in the heap; such an entry is
    // recognised and dropped here.
    if (a == b || (m_vertex[a].margin && m_vertex[b].margin)) return;
    Vertex& A = m_vertex[a];
    Vertex& B = m_vertex[b];
    // The survivor inherits the removed vertex's quadric, so later costs still measure against the
    // original surface.
    B.quadric += A.quadric;
    A.deleted = true;
    // the corners that named a name b from now on: the collapse costs a's corners, not the buffer
    for (int corner : A.corners) m_idxBuf[static_cast<std::size_t>(corner)] = static_cast<std::uint16_t>(b);
    B.corners.insert(B.corners.end(), A.corners.begin(), A.corners.end());
    A.corners.clear();
    const std::size_t before = B.edges.size();
    for (Edge* moved : A.edges) {
        if (moved->deleted) continue;
        bool known = false;
        for (std::size_t k = 0; k < before && !known; ++k) known = B.edges[k] == moved;
        if (!known) B.edges.push_back(moved);
    }
    // The survivor's quadric changed and it took over edges, so their costs and heap places are
    // refreshed. Two edges may now join the same pair; once one collapses, the other has equal
    // ends and is discarded.
    for (Edge* touched : B.edges) {
        if (touched->deleted || (VertexOf(touched->i1) != b && VertexOf(touched->i2) != b)) continue;
        ComputeCost(*touched);
        Reposition(*touched);
    }
}

// A collapse leaves triangles with two equal corners. They have no area and must be marked before
// GetIndices copies the rest.
void LOD2::MarkDegenerateTriangles()
{
    for (Triangle& t : m_triangles) {
        const int v0 = VertexOf(t.corners[0]), v1 = VertexOf(t.corners[1]), v2 = VertexOf(t.corners[2]);
        if (v0 == v1 || v1 == v2 || v0 == v2) t.deleted = true;
    }
}

void LOD2::GetIndices(std::vector<std::uint16_t>& out) const
{
    out.clear();
    for (const Triangle& t : m_triangles)
        if (!t.deleted)
            for (int corner : t.corners) out.push_back(m_idxBuf[static_cast<std::size_t>(corner)]);
}

void LOD2::BuildHeap()
{
    for (const std::unique_ptr<Edge>& e : m_edges) {
        if (e->deleted) continue;
        e->heap_position = static_cast<int>(m_heap.size());
        m_heap.push_back(e.get());
    }
    // Sifting up in ascending order extends a valid heap by one entry at a time.
    for (int k = 0; k < static_cast<int>(m_heap.size()); ++k) SiftUp(k);
}

// The heap must not be empty. Position -1 tells Reposition that the edge has left the heap.
LOD2::Edge* LOD2::PopHeap()
{
    Edge* top = m_heap.front();
    top->heap_position = -1;
    m_heap.front() = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty()) {
        m_heap.front()->heap_position = 0;
        SiftDown(0);
    }
    return top;
}

void LOD2::Reposition(Edge& e)
{
    const int k = e.heap_position;
    if (k < 0) return;
    // A cost can move either way; an entry cheaper than its parent goes up, and otherwise down is
    // the one direction left to check.
    if (k > 0 && m_heap[static_cast<std::size_t>((k - 1) / 2)]->cost > e.cost)
        SiftUp(k);
    else
        SiftDown(k);
}

// The stored positions must change together with the slots, or Reposition would move the wrong
// edge.
void LOD2::SwapHeap(int a, int b)
{
    std::swap(m_heap[static_cast<std::size_t>(a)], m_heap[static_cast<std::size_t>(b)]);
    m_heap[static_cast<std::size_t>(a)]->heap_position = a;
    m_heap[static_cast<std::size_t>(b)]->heap_position = b;
}

void LOD2::SiftUp(int k)
{
    while (k > 0 && m_heap[static_cast<std::size_t>((k - 1) / 2)]->cost > m_heap[static_cast<std::size_t>(k)]->cost) {
        SwapHeap(k, (k - 1) / 2);
        k = (k - 1) / 2;
    }
}

void LOD2::SiftDown(int k)
{
    const int size = static_cast<int>(m_heap.size());
    while (2 * k + 1 < size) {
        int child = 2 * k + 1;
        // Picks the cheaper child, so that after the swap the new parent is not above its other
        // child.
        if (child + 1 < size && m_heap[static_cast<std::size_t>(child + 1)]->cost < m_heap[static_cast<std::size_t>(child)]->cost) ++child;
        if (!(m_heap[static_cast<std::size_t>(k)]->cost > m_heap[static_cast<std::size_t>(child)]->cost)) break;
        SwapHeap(k, child);
        k = child;
    }
}

namespace {

void LogError(const char* what, const std::string& name)
{
    if (g_os) g_os->Log("!!!error: %s: %s", what, name.c_str());
}

// The stored list of "<name>.lod"; false with `list` unchanged when the file is cut short
// or does not open cleanly.
bool ReadLodFile(const std::string& fileName, std::vector<std::uint16_t>& list)
{
    AssetFile file(fileName, true);
    if (file.GetLastError() != File::OK) return false;
    std::uint32_t n = 0;
    // The stored form is a 32-bit count followed by 16-bit indices, so 6 indices take 16 bytes.
    // The 64-bit product keeps a large count from wrapping.
    if (file.Read(&n, sizeof n, 1) != 1 || static_cast<std::uint64_t>(n) * 2 > std::uint64_t(file.GetLength()) - sizeof n) {
        LogError("LOD file cut short", fileName);
        return false;
    }
    // Reading into a separate vector leaves the caller's list intact if the read fails.
    std::vector<std::uint16_t> read(n);
    if (n > 0 && file.Read(read.data(), sizeof(std::uint16_t), n) != n) return false;
    list.swap(read);
    return true;
}

bool WriteLodFile(const std::string& fileName, const std::vector<std::uint16_t>& list)
{
    // With an empty write path the name would resolve against the current working folder.
    if (File::GetWritePath().empty()) {
        LogError("no write path for the LOD file", fileName);
        return false;
    }
    try {
        File file(fileName, File::OPEN_WRITE, File::PATH_WRITE, false);
        const std::uint32_t n = static_cast<std::uint32_t>(list.size());
        const bool written = file.Write(&n, sizeof n, 1) == 1 &&
                             (n == 0 || file.Write(list.data(), sizeof(std::uint16_t), n) == n);
        file.Close();
        if (!written) LogError("LOD file not written", fileName);
        return written;
    } catch (const IOException& e) {
        LogError(e.what(), fileName);
        return false;
    }
}

}  // namespace

// When a stored file exists, threshold is not used and the result tells whether reading worked.
// Otherwise the list is built, and false means it was not stored, although m_vertex_indices[1] is
// filled.
bool Mesh3::LoadLOD(float threshold)
{
    const std::string fileName = m_name + ".lod";
    // A name that fails this test is neither read nor written, but the list is still built in
    // memory.
    const bool contained = IsContainedRelativePath(fileName);
    if (!contained) LogError("LOD file name leaves the data folders", fileName);
    try {
        if (contained && File::Exists(fileName)) return ReadLodFile(fileName, m_vertex_indices[1]);
    } catch (const IOException& e) {
        LogError(e.what(), fileName);
    }
    const std::vector<std::uint16_t>& list = m_vertex_indices[0];
    const std::vector<Vector3D>& positions = m_vertex_attribs3[POSITION];
    LOD2 lod(static_cast<int>(list.size()), list.data(), static_cast<int>(positions.size()), positions.data());
    lod.Simplify(threshold);
    lod.GetIndices(m_vertex_indices[1]);
    return contained && WriteLodFile(fileName, m_vertex_indices[1]);
}

}  // namespace PXL
