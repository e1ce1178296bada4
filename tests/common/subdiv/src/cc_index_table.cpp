/*
 * Moves a mesh connectivity table to and from a flat binary stream, and refuses to load one whose
 * indices don't fit together. Reading goes through a cursor that checks sizes against the bytes
 * left and reports trouble by throwing. The table is filled in a temporary, its cross references
 * are checked, and then its arrays are swapped into the target, so a failed load leaves the target
 * as it was. Writing and reading must keep the same order of lengths and elements, because the
 * stream carries no names or tags.
 */
#include "subdiv/cc_index_table.h"

#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "qb/resources.h"

namespace subdiv {

std::int32_t ByteReader::count()
{
    std::int32_t n = 0;
    // The size check has to come before copy, which does no bounds check of its own.
    need(1, sizeof n);
    copy(&n, sizeof n);
    if (n < 0) fail("negative count " + std::to_string(n));
    return n;
}

void ByteReader::need(std::int32_t n, std::size_t elementSize) const
{
    if (n < 0) fail("negative count " + std::to_string(n));
    // The product is taken in 64 bits so that a huge count can't wrap to a small one: 1073741824
    // elements of 4 bytes would come to 0 in 32 bits. Three 8-byte elements with 20 bytes left
    // fail here, since they need 24.
    if (static_cast<std::uint64_t>(n) * elementSize > remaining())
        fail(std::to_string(n) + " elements of " + std::to_string(elementSize) + " bytes at byte " + std::to_string(at_) +
             ", " + std::to_string(remaining()) + " bytes left");
}

void ByteReader::copy(void* to, std::size_t bytes)
{
    // A zero-length copy skips memcpy, whose pointers must be valid even for zero bytes; an empty
    // vector's data() may be null.
    if (bytes) std::memcpy(to, data_ + at_, bytes);
    at_ += bytes;
}

// Throws, so callers rely on nothing after it being run; the checks below index arrays straight
// after a test that calls it.
void ByteReader::fail(const std::string& why) const { throw std::runtime_error(what_ + ": " + why); }

std::vector<std::uint8_t> loadWholeFile(const std::string& path)
{
    std::uint64_t size = 0;
    qb::InputStream in = qb::loadFile(path, size);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A short read is an error rather than a shorter result. An empty file passes, with 0 bytes
    // asked for and 0 read, and gives an empty vector.
    if (static_cast<std::uint64_t>(in->gcount()) != size) throw std::runtime_error("Could not load " + path);
    return bytes;
}

}  // namespace subdiv

namespace {

template <class T>
void writeLength(std::ostream& out, const std::vector<T>& a)
{
    const std::int32_t n = static_cast<std::int32_t>(a.size());
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
}

template <class T>
void writeElements(std::ostream& out, const std::vector<T>& a)
{
    // Elements go out as their raw bytes in memory, so the stream depends on the element type's
    // layout and on the byte order of the machine.
    out.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size() * sizeof(T)));
}

// The sign is tested before the cast, which would turn a negative index into a huge unsigned one.
// With n of 0 no index passes.
bool inRange(std::int32_t i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; }

// Vertex a is v or its seam twin (same position bit for bit).
bool atVertex(const CCIndexTable& t, std::int32_t a, std::int32_t v)
{
    return a == v || subdiv::samePoint(t.position[a], t.position[v]);
}

// Walks the corners of face f without checking bounds, so checkIndices must have passed the face
// ranges and corner vertices first.
bool faceHolds(const CCIndexTable& t, std::int32_t f, std::int32_t v)
{
    for (std::int32_t j = 0; j < t.faceValence[f]; ++j)
        if (atVertex(t, t.faceVertex[t.faceOffset[f] + j], v)) return true;
    return false;
}

// The sharp count and the two listed sharp edges agree: fewer than two counted and none
// listed, or two different sharp edges at the vertex listed; never more than its edges.
// (Indices already in range.)
void checkSharpEdges(const CCIndexTable& t, std::int32_t v, subdiv::ByteReader& in)
{
    const std::string vertex = "vertex " + std::to_string(v);
    const std::int32_t count = t.vertexSharpCount[v], n = t.vertexValence[v];
    const subdiv_int::int2 s = t.vertexSharpEdges[v];
    if (count < 0 || count > n)
        in.fail(vertex + " counts " + std::to_string(count) + " sharp edges of its " + std::to_string(n) + " edges");
    const bool listed = s.x != -1 && s.y != -1, none = s.x == -1 && s.y == -1;
    // Listing just one edge makes both flags false and fails for any count. A count of 1 with (5,
    // -1) is rejected, a count of 1 with (-1, -1) passes, and a count of 3 needs two edges listed.
    if (count < 2 ? !none : !listed)
        in.fail(vertex + " counts " + std::to_string(count) + " sharp edges but lists " + std::to_string(s.x) + " and " +
                std::to_string(s.y));
    if (none) return;
    for (std::int32_t e : {s.x, s.y}) {
        const subdiv_int::int2 ends = t.edgeVertices[e];
        // Written as a negated "greater than" so that a NaN sharpness is rejected along with zero
        // and negative ones.
        if (!(t.edgeSharpness[e] > 0) || !(atVertex(t, ends.x, v) || atVertex(t, ends.y, v)))
            in.fail(vertex + " lists sharp edge " + std::to_string(e) + ", which is not a sharp edge at it");
    }
    if (s.x == s.y) in.fail(vertex + " lists sharp edge " + std::to_string(s.x) + " twice");
}

// Every index a table holds names an element of the array it indexes, and the indices the
// level step follows from one array into another agree (faces in corner order, the faces at
// a vertex hold it, sharp counts and sharp edges), so that neither the reference step nor
// the device kernels can read outside them.
void checkIndices(const CCIndexTable& t, subdiv::ByteReader& in)
{
    // One array of each kind sets the expected length; its companions are compared with it before
    // they are indexed.
    const std::size_t F = t.faceOffset.size(), C = t.faceVertex.size(), E = t.edgeVertices.size(),
                      V = t.position.size();
    if (t.faceValence.size() != F) in.fail("face valences do not match the faces");
    if (t.faceEdge.size() != C) in.fail("face edges do not match the corners");
    // the faces tile the corners in order: the level step numbers the next level's faces by
    // corner
    std::uint64_t end = 0;
    // Keeps end as the first corner not yet claimed, at most C. Valences 4 and 3 need offsets 0
    // and 4 and leave end at 7, which must then equal C.
    for (std::size_t f = 0; f < F; ++f) {
        if (t.faceOffset[f] < 0 || static_cast<std::uint64_t>(t.faceOffset[f]) != end)
            in.fail(f == 0 ? std::string("face 0 does not start at corner 0")
                           : "face " + std::to_string(f) + " does not start where face " + std::to_string(f - 1) + " ends");
        if (t.faceValence[f] < 1 || end + static_cast<std::uint64_t>(t.faceValence[f]) > C)
            in.fail("face " + std::to_string(f) + " lies outside the corners");
        end += static_cast<std::uint64_t>(t.faceValence[f]);
    }
    if (end != C) in.fail("the faces end at corner " + std::to_string(end) + " of " + std::to_string(C));
    for (std::size_t c = 0; c < C; ++c)
        if (!inRange(t.faceVertex[c], V) || !inRange(t.faceEdge[c], E))
            in.fail("corner " + std::to_string(c) + " names a missing vertex or edge");
    if (t.edgeFaces.size() != E || t.edgeSharpness.size() != E) in.fail("edge arrays differ in length");
    // Both faces of an edge must exist: -1 is not accepted here as it is for a vertex's sharp
    // edges.
    for (std::size_t e = 0; e < E; ++e)
        if (!inRange(t.edgeVertices[e].x, V) || !inRange(t.edgeVertices[e].y, V) || !inRange(t.edgeFaces[e].x, F) ||
            !inRange(t.edgeFaces[e].y, F))
            in.fail("edge " + std::to_string(e) + " names a missing vertex or face");
    if (t.vertexOffset.size() != V || t.vertexValence.size() != V || t.vertexSharpEdges.size() != V ||
        t.vertexSharpCount.size() != V || t.texCoord.size() != V || t.normal.size() != V || t.tangent.size() != V)
        in.fail("vertex arrays differ in length");
    const std::size_t A = t.vertexAdjacency.size();
    for (std::size_t v = 0; v < V; ++v) {
        const std::int32_t o = t.vertexOffset[v], n = t.vertexValence[v];
        // A vertex owns 2n entries from o: n neighbours, then n faces. With o = 8 and n = 4 the
        // neighbours are at 8 to 11 and the faces at 12 to 15, so A must be at least 16. Unlike
        // the faces' corners, these runs need not tile the list.
        if (o < 0 || n < 0 || static_cast<std::uint64_t>(o) + 2 * static_cast<std::uint64_t>(n) > A)
            in.fail("vertex " + std::to_string(v) + " lies outside the adjacency list");
        for (std::int32_t k = 0; k < n; ++k)
            if (!inRange(t.vertexAdjacency[o + k], V) || !inRange(t.vertexAdjacency[o + n + k], F))
                in.fail("vertex " + std::to_string(v) + " names a missing neighbour or face");
        // Runs after the range loop above because faceHolds uses f to index the face arrays.
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t f = t.vertexAdjacency[o + n + k];
            if (!faceHolds(t, f, std::int32_t(v)))
                in.fail("vertex " + std::to_string(v) + " lists face " + std::to_string(f) + ", which does not hold it");
        }
        const subdiv_int::int2 s = t.vertexSharpEdges[v];
        // -1 stands for no edge. Other values must be in range before checkSharpEdges looks the
        // edges up.
        if ((s.x != -1 && !inRange(s.x, E)) || (s.y != -1 && !inRange(s.y, E)))
            in.fail("vertex " + std::to_string(v) + " names a missing sharp edge");
        checkSharpEdges(t, std::int32_t(v), in);
    }
    for (std::int32_t i : t.triangleIndex)
        if (!inRange(i, V)) in.fail("triangle list names a missing vertex");
    for (std::int32_t i : t.edgeVertexList)
        if (!inRange(i, V)) in.fail("edge list names a missing vertex");
}

}  // namespace

// Empties the face, edge and vertex connectivity but leaves position, normal, tangent, texCoord
// and the triangle and edge lists alone.
void CCIndexTable::clearTopology()
{
    faceOffset.clear();
    faceValence.clear();
    faceVertex.clear();
    faceEdge.clear();
    edgeVertices.clear();
    edgeFaces.clear();
    edgeSharpness.clear();
    vertexOffset.clear();
    vertexValence.clear();
    vertexSharpEdges.clear();
    vertexAdjacency.clear();
    vertexSharpCount.clear();
    vertexReserved.clear();
}

// Sizes the connectivity arrays for a level made of four-cornered faces: 6 faces give 24 corners.
// Entries that already existed keep their old values and new ones are zero, so the caller has to
// fill them in. The vertex attributes and draw lists are not resized.
void CCIndexTable::resizeLevel(int faces, int edges, int vertices)
{
    // Negative counts become 0, and the widening to size_t comes before the multiplications by 4
    // and 8.
    const auto n = [](int k) { return static_cast<std::size_t>(k < 0 ? 0 : k); };
    faceOffset.resize(n(faces));
    faceValence.resize(n(faces));
    faceVertex.resize(4 * n(faces));
    faceEdge.resize(4 * n(faces));
    edgeVertices.resize(n(edges));
    edgeFaces.resize(n(edges));
    edgeSharpness.resize(n(edges));
    vertexOffset.resize(n(vertices));
    vertexValence.resize(n(vertices));
    vertexSharpEdges.resize(n(vertices));
    vertexSharpCount.resize(n(vertices));
    vertexReserved.resize(n(vertices));
    // Eight entries per vertex is what valence 4 takes: four neighbours and four faces.
    vertexAdjacency.resize(8 * n(vertices));
}

// Each group writes all its lengths first and then its elements in the same order, which read
// mirrors step by step. Changing the order here means changing it there too.
void CCIndexTable::write(std::ostream& out) const
{
    writeLength(out, faceOffset);
    writeLength(out, faceValence);
    writeLength(out, faceVertex);
    writeLength(out, faceEdge);
    writeElements(out, faceOffset);
    writeElements(out, faceValence);
    writeElements(out, faceVertex);
    writeElements(out, faceEdge);

    writeLength(out, edgeFaces);
    writeLength(out, edgeVertices);
    writeLength(out, edgeSharpness);
    writeElements(out, edgeFaces);
    writeElements(out, edgeVertices);
    writeElements(out, edgeSharpness);

    writeLength(out, vertexOffset);
    writeLength(out, vertexValence);
    writeLength(out, vertexAdjacency);
    writeLength(out, vertexSharpEdges);
    writeLength(out, vertexSharpCount);
    // Only the length of this array is stored; no elements follow for it, and read skips it to
    // match.
    writeLength(out, vertexReserved);
    writeElements(out, vertexOffset);
    writeElements(out, vertexValence);
    writeElements(out, vertexAdjacency);
    writeElements(out, vertexSharpEdges);
    writeElements(out, vertexSharpCount);

    writeLength(out, position);
    writeLength(out, normal);
    writeLength(out, tangent);
    writeLength(out, texCoord);
    writeLength(out, triangleIndex);
    writeLength(out, edgeVertexList);
    writeElements(out, position);
    writeElements(out, normal);
    writeElements(out, tangent);
    writeElements(out, texCoord);
    writeElements(out, triangleIndex);
    writeElements(out, edgeVertexList);
}

void CCIndexTable::read(subdiv::ByteReader& in)
{
    // Everything is loaded into this local table, so a throw from any step below leaves the object
    // untouched, though the reader may have moved on.
    CCIndexTable t;
    // Reused for each group's lengths, so a group's arrays must be read before the next group's
    // counts overwrite it.
    std::int32_t n[6];
    for (int i = 0; i < 4; ++i) n[i] = in.count();
    in.array(t.faceOffset, n[0]);
    in.array(t.faceValence, n[1]);
    in.array(t.faceVertex, n[2]);
    in.array(t.faceEdge, n[3]);

    for (int i = 0; i < 3; ++i) n[i] = in.count();
    in.array(t.edgeFaces, n[0]);
    in.array(t.edgeVertices, n[1]);
    in.array(t.edgeSharpness, n[2]);

    for (int i = 0; i < 6; ++i) n[i] = in.count();  // the sixth, vertexReserved, is a length only
    in.array(t.vertexOffset, n[0]);
    in.array(t.vertexValence, n[1]);
    in.array(t.vertexAdjacency, n[2]);
    in.array(t.vertexSharpEdges, n[3]);
    in.array(t.vertexSharpCount, n[4]);

    for (int i = 0; i < 6; ++i) n[i] = in.count();
    in.array(t.position, n[0]);
    in.array(t.normal, n[1]);
    in.array(t.tangent, n[2]);
    in.array(t.texCoord, n[3]);
    in.array(t.triangleIndex, n[4]);
    in.array(t.edgeVertexList, n[5]);
    // The table has to be the last thing in the reader's data; leftover bytes count as a format
    // error.
    if (in.remaining() != 0) in.fail(std::to_string(in.remaining()) + " bytes after the tables");
    checkIndices(t, in);

    // Swapping hands over the storage without copying elements, and the old arrays are freed with
    // t. vertexReserved is not swapped and keeps what it held.
    faceOffset.swap(t.faceOffset);
    faceValence.swap(t.faceValence);
    faceVertex.swap(t.faceVertex);
    faceEdge.swap(t.faceEdge);
    edgeFaces.swap(t.edgeFaces);
    edgeVertices.swap(t.edgeVertices);
    edgeSharpness.swap(t.edgeSharpness);
    vertexOffset.swap(t.vertexOffset);
    vertexValence.swap(t.vertexValence);
    vertexAdjacency.swap(t.vertexAdjacency);
    vertexSharpEdges.swap(t.vertexSharpEdges);
    vertexSharpCount.swap(t.vertexSharpCount);
    position.swap(t.position);
    normal.swap(t.normal);
    tangent.swap(t.tangent);
    texCoord.swap(t.texCoord);
    triangleIndex.swap(t.triangleIndex);
    edgeVertexList.swap(t.edgeVertexList);
}
