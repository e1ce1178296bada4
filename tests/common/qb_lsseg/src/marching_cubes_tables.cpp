/*
 * Derives the marching-cubes tables from the geometry of the cube instead of listing them. For
 * each of the 256 cases, loops links the crossed edges face by face into closed rings, orient
 * gives each ring its winding, and buildTriangleTable cuts the rings into triangles. The edge
 * table follows directly from comparing the two corners of each edge. Everything rests on the
 * corner and edge numbers in kCorner, kEdge and kFace, which have to agree with each other.
 */
#include "qb_lsseg/marching_cubes_tables.h"

#include <algorithm>
#include <vector>

namespace marching_cubes {
namespace {

constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
constexpr std::array<int, 2> kEdge[12] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Each face's corners in cyclic order.
constexpr int kFace[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};

// Accepts the corners in either order and gives -1 if no edge joins them.
int edgeBetween(int a, int b)
{
    for (int e = 0; e < 12; ++e)
        if ((kEdge[e][0] == a && kEdge[e][1] == b) || (kEdge[e][0] == b && kEdge[e][1] == a)) return e;
    return -1;
}

bool inside(int cubeCase, int corner) { return (cubeCase >> corner) & 1; }

struct Vec {
    float x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cornerAt(int c) { return {float(kCorner[c][0]), float(kCorner[c][1]), float(kCorner[c][2])}; }
// Stands for the point where the surface crosses the edge. The exact place does not matter, as
// only the side of the inside corners is tested.
Vec midpoint(int e)
{
    const Vec a = cornerAt(kEdge[e][0]), b = cornerAt(kEdge[e][1]);
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// The loops of crossed edges of one case, each in walking order.
std::vector<std::vector<int>> loops(int cubeCase)
{
    // A crossed edge lies on two faces and gets one link from each, so it ends up with exactly two
    // neighbours; other edges have none.
    std::vector<std::vector<int>> neighbours(12);
    for (const auto& face : kFace) {
        // Walking round a face changes sides an even number of times, so n is 0, 2 or 4.
        int crossed[4], n = 0;
        for (int i = 0; i < 4; ++i) {
            const int a = face[i], b = face[(i + 1) % 4];
            if (inside(cubeCase, a) != inside(cubeCase, b)) crossed[n++] = edgeBetween(a, b);
        }
        auto join = [&](int e, int f) {
            neighbours[e].push_back(f);
            neighbours[f].push_back(e);
        };
        // The pairing depends only on the face's own corners. Two cells that share a face
        // therefore draw the same segments on it, and the surface has no crack there.
        if (n == 2) join(crossed[0], crossed[1]);
        if (n == 4)  // diagonal inside corners: cut each one off
            for (int i = 0; i < 4; ++i)
                if (inside(cubeCase, face[i]))
                    join(edgeBetween(face[(i + 3) % 4], face[i]), edgeBetween(face[i], face[(i + 1) % 4]));
    }
    std::vector<std::vector<int>> result;
    std::vector<bool> used(12, false);
    for (int start = 0; start < 12; ++start) {
        if (used[start] || neighbours[start].empty()) continue;
        std::vector<int> loop{start};
        used[start] = true;
        int previous = -1, at = start;
        for (;;) {
            // Goes on to the neighbour it did not come from. For case 1 (only corner 0 inside) the
            // links are 0-3, 0-8 and 3-8, and the walk gives 0, 3, 8.
            const int next = neighbours[at][0] != previous ? neighbours[at][0] : neighbours[at][1];
            if (next == start) break;
            loop.push_back(next);
            used[next] = true;
            previous = at;
            at = next;
        }
        result.push_back(loop);
    }
    return result;
}

// The face that holds both edges.
const int* faceOf(int e, int f)
{
    for (const auto& face : kFace) {
        bool hasE = false, hasF = false;
        for (int i = 0; i < 4; ++i) {
            const int edge = edgeBetween(face[i], face[(i + 1) % 4]);
            hasE = hasE || edge == e;
            hasF = hasF || edge == f;
        }
        if (hasE && hasF) return face;
    }
    return nullptr;
}

// Winds the loop counter-clockwise about a normal that points to the inside corners: on the
// face of its first segment, the inside corners lie to the segment's right seen from
// outside the cell (the surface bends away into the cell on its left).
void orient(std::vector<int>& loop, int cubeCase)
{
    const int* face = faceOf(loop[0], loop[1]);
    const Vec a = midpoint(loop[0]), b = midpoint(loop[1]);
    const Vec mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    // the corner both edges share when it is inside (it is cut off), else every inside
    // corner of the face (they lie on one side)
    const auto e0 = kEdge[loop[0]], e1 = kEdge[loop[1]];
    int shared = -1;
    for (int c : {e0[0], e0[1]})
        if (c == e1[0] || c == e1[1]) shared = c;
    Vec centre{0, 0, 0}, insideSum{0, 0, 0};
    int insideCount = 0;
    for (int i = 0; i < 4; ++i) {
        const Vec c = cornerAt(face[i]);
        centre = {centre.x + c.x * 0.25f, centre.y + c.y * 0.25f, centre.z + c.z * 0.25f};
        // On a face with corners 0 and 2 inside, the segment between edges 3 and 0 cuts off corner
        // 0 alone. Averaging both corners would give the face's centre, on the other side of the
        // segment, and reverse the winding.
        const bool counts = shared >= 0 && inside(cubeCase, shared) ? face[i] == shared : inside(cubeCase, face[i]);
        if (counts) {
            insideSum = {insideSum.x + c.x, insideSum.y + c.y, insideSum.z + c.z};
            ++insideCount;
        }
    }
    // The count is at least 1, because a crossed edge of this face has an inside corner.
    const Vec insideCentre{insideSum.x / insideCount, insideSum.y / insideCount, insideSum.z / insideCount};
    const Vec outward = centre - Vec{0.5f, 0.5f, 0.5f};
    // For case 1, mid is (0.25, 0.25, 0), outward is (0, 0, -0.5) and the product is 0.125, so 0,
    // 3, 8 becomes 0, 8, 3. The first edge keeps its place.
    if (dot(cross(insideCentre - mid, b - a), outward) > 0.0f) std::reverse(loop.begin() + 1, loop.end());
}

TriangleTable buildTriangleTable()
{
    TriangleTable table;
    for (int cubeCase = 0; cubeCase < 256; ++cubeCase) {
        std::array<std::int32_t, 16>& row = table[cubeCase];
        row.fill(-1);
        int n = 0;
        for (std::vector<int>& loop : loops(cubeCase)) {
            orient(loop, cubeCase);
            std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
            // A ring of n edges gives n - 2 triangles that share its first edge. Case 1 yields the
            // single triple 0, 8, 3.
            for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
                row[n++] = loop[0];
                row[n++] = loop[i];
                row[n++] = loop[i + 1];
            }
        }
    }
    return table;
}

EdgeTable buildEdgeTable()
{
    // Starts from zeros because the bits are or-ed in. Case 1 crosses edges 0, 3 and 8, so its
    // mask is 1 + 8 + 256 = 265.
    EdgeTable table{};
    for (int cubeCase = 0; cubeCase < 256; ++cubeCase)
        for (int e = 0; e < 12; ++e)
            if (inside(cubeCase, kEdge[e][0]) != inside(cubeCase, kEdge[e][1])) table[cubeCase] |= 1 << e;
    return table;
}

}  // namespace

const EdgeTable& edgeTable()
{
    // Built on the first call, which the language makes thread-safe, and valid until the program
    // ends.
    static const EdgeTable table = buildEdgeTable();
    return table;
}

const TriangleTable& triangleTable()
{
    static const TriangleTable table = buildTriangleTable();
    return table;
}

// The edge must be 0 to 11; it is not checked.
std::array<int, 2> edgeCorners(int edge) { return {kEdge[edge][0], kEdge[edge][1]}; }

}  // namespace marching_cubes
