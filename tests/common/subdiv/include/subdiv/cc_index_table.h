#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "pxl/pxl_math.h"
#include "qb/math/vector4.h"

// The Catmull-Clark tables of one mesh at one level and the per-mesh counts, shared by the
// table builder, the mesh set and its cache files, the calculators and the renderer.

namespace subdiv_int {

struct int2 {
    std::int32_t x = 0, y = 0;
};
struct int4 {
    std::int32_t x = 0, y = 0, z = 0, w = 0;
};

}  // namespace subdiv_int

namespace subdiv {

// Exact equality of all four components (seam twins share their positions bit for bit).
inline bool samePoint(const qb::math::Vector4& a, const qb::math::Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Reads little-endian counts and arrays from bytes held in memory; every count is checked
// against the bytes that are left, so a short or corrupt file throws std::runtime_error
// "<what>: ..." instead of leaving zeros or reading past the end.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size, std::string what)
        : data_(data), size_(size), what_(std::move(what))
    {
    }

    std::int32_t count();
    // Reads n elements of T into out (resized); n must fit the remaining bytes.
    template <class T>
    void array(std::vector<T>& out, std::int32_t n)
    {
        need(n, sizeof(T));
        out.resize(static_cast<std::size_t>(n));
        copy(out.data(), static_cast<std::size_t>(n) * sizeof(T));
    }
    std::size_t remaining() const { return size_ - at_; }
    [[noreturn]] void fail(const std::string& why) const;

private:
    void need(std::int32_t n, std::size_t elementSize) const;
    void copy(void* to, std::size_t bytes);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::string what_;
};

// The whole file, or std::runtime_error "Could not load <path>" when it is missing.
std::vector<std::uint8_t> loadWholeFile(const std::string& path);

}  // namespace subdiv

// The 22 arrays of one mesh at one level; n(v) is the valence of vertex v.
struct CCIndexTable {
    std::vector<std::int32_t> faceOffset;        // F: first corner of the face
    std::vector<std::int32_t> faceValence;       // F: corners of the face
    std::vector<std::int32_t> faceVertex;        // C: vertex of each corner
    std::vector<std::int32_t> faceEdge;          // C: edge from the corner to the next one
    std::vector<subdiv_int::int2> edgeVertices;  // E
    std::vector<subdiv_int::int2> edgeFaces;     // E
    std::vector<float> edgeSharpness;            // E: 0 smooth, other values crease
    std::vector<std::int32_t> vertexOffset;      // V: first entry in vertexAdjacency
    std::vector<std::int32_t> vertexValence;     // V
    std::vector<subdiv_int::int2> vertexSharpEdges;  // V: first two sharp edges or (-1, -1)
    std::vector<std::int32_t> vertexAdjacency;   // per vertex n neighbours then n faces
    std::vector<std::int32_t> vertexSharpCount;  // V
    std::vector<float> vertexReserved;           // V, never given values
    std::vector<std::int32_t> reservedIndex;     // stays empty
    std::vector<qb::math::Vector4> position;     // V: w holds the crease weight
    std::vector<PXL::Vector2D> texCoord;         // V
    std::vector<qb::math::Vector4> normal;       // V, w 0
    std::vector<qb::math::Vector4> tangent;      // V, w 0
    std::vector<std::int32_t> triangleIndex;     // control-mesh triangle list
    std::vector<std::int32_t> edgeVertexList;    // two vertices per paired edge, no twins
    std::vector<PXL::Vector4D> boneWeight;       // V
    std::vector<std::int32_t> boneIndex;         // 4 V

    // Empties the topology arrays (faceOffset to vertexReserved).
    void clearTopology();
    // Sizes the topology arrays for a level of quads; new entries are zero.
    void resizeLevel(int faces, int edges, int vertices);

    // The cache layout: length blocks, then the arrays (reservedIndex, boneWeight and
    // boneIndex are not stored; vertexReserved only by its length).
    void write(std::ostream& out) const;
    // Reads the cache layout; every length is checked against the bytes left, and the
    // arrays that index others are checked against them (std::runtime_error). On success
    // the stored arrays are replaced; vertexReserved keeps its content.
    void read(subdiv::ByteReader& in);
};

// Counts of one mesh: level 0, the target level L and its place in the shared buffers.
struct CCSubdivParams {
    std::int32_t faceCount = 0;
    std::int32_t cornerCount = 0;
    std::int32_t edgeCount = 0;
    std::int32_t vertexCount = 0;
    std::int32_t levelFaceCount = 0;
    std::int32_t levelEdgeCount = 0;
    std::int32_t levelVertexCount = 0;
    std::int32_t vertexBase = 0;
    std::int32_t faceBase = 0;
    std::int32_t level = 0;
};
static_assert(sizeof(CCSubdivParams) == 40, "ten 32-bit counts");
