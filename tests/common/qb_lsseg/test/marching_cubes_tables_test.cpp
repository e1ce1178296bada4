#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "qb_lsseg/marching_cubes_tables.h"

namespace {

using Triangle = std::array<int, 3>;

std::vector<Triangle> trianglesOf(int cubeCase)
{
    const auto& row = marching_cubes::triangleTable()[cubeCase];
    std::vector<Triangle> list;
    for (int i = 0; i < 16 && row[i] >= 0; i += 3) list.push_back({row[i], row[i + 1], row[i + 2]});
    return list;
}

// The same triangle whichever vertex is written first (the winding is kept).
Triangle canonical(Triangle t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

std::set<Triangle> canonicalSet(const std::vector<Triangle>& list)
{
    std::set<Triangle> s;
    for (const Triangle& t : list) s.insert(canonical(t));
    return s;
}

constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

std::array<float, 3> midpoint(int edge)
{
    const auto c = marching_cubes::edgeCorners(edge);
    return {(kCorner[c[0]][0] + kCorner[c[1]][0]) * 0.5f, (kCorner[c[0]][1] + kCorner[c[1]][1]) * 0.5f,
            (kCorner[c[0]][2] + kCorner[c[1]][2]) * 0.5f};
}

}  // namespace

TEST(MarchingCubesTables, EdgeTableIsTheStandardOne)
{
    const auto& edges = marching_cubes::edgeTable();
    struct Case {
        int cubeCase;
        int mask;
    } const cases[] = {{0, 0x0}, {1, 0x109}, {2, 0x203}, {3, 0x30A}, {4, 0x406}, {15, 0xF00},
                       {16, 0x190}, {128, 0x8C0}, {254, 0x109}, {255, 0x0}};
    for (const Case& c : cases) EXPECT_EQ(edges[c.cubeCase], c.mask) << "case " << c.cubeCase;
    for (int c = 0; c < 256; ++c) EXPECT_EQ(edges[c], edges[255 - c]) << "case " << c;
}

TEST(MarchingCubesTables, TrianglesOfTheSingleCornerAndSingleEdgeCases)
{
    EXPECT_EQ(trianglesOf(1), (std::vector<Triangle>{{0, 8, 3}}));
    EXPECT_EQ(canonicalSet(trianglesOf(3)), canonicalSet({{1, 8, 3}, {9, 8, 1}}));
    EXPECT_EQ(canonicalSet(trianglesOf(254)), canonicalSet({{0, 3, 8}}));  // the other side
    EXPECT_TRUE(trianglesOf(0).empty());
    EXPECT_TRUE(trianglesOf(255).empty());
}

// Every case: at most five triangles over exactly the crossed edges, facing the inside
// corners (against the gradient of the trilinear field of the corners), and closed: each edge of the surface inside the cell is shared by two
// triangles in opposite directions, every other lies on a cell face.
TEST(MarchingCubesTables, EveryCaseGivesAClosedConsistentlyWoundSurface)
{
    for (int cubeCase = 1; cubeCase < 255; ++cubeCase) {
        const std::vector<Triangle> list = trianglesOf(cubeCase);
        ASSERT_LE(list.size(), 5u) << "case " << cubeCase;
        std::set<int> used;
        std::map<std::pair<int, int>, int> directed;
        for (const Triangle& t : list) {
            for (int k = 0; k < 3; ++k) {
                used.insert(t[k]);
                ++directed[{t[k], t[(k + 1) % 3]}];
            }
            const auto a = midpoint(t[0]), b = midpoint(t[1]), c = midpoint(t[2]);
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            // the gradient at the centroid of the trilinear field that is -1 at inside corners
            const float p[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
            float gradient[3] = {0, 0, 0};
            for (int corner = 0; corner < 8; ++corner) {
                const float value = (cubeCase >> corner) & 1 ? -1.0f : 1.0f;
                float w[3], dw[3];
                for (int axis = 0; axis < 3; ++axis) {
                    w[axis] = kCorner[corner][axis] ? p[axis] : 1.0f - p[axis];
                    dw[axis] = kCorner[corner][axis] ? 1.0f : -1.0f;
                }
                gradient[0] += value * dw[0] * w[1] * w[2];
                gradient[1] += value * w[0] * dw[1] * w[2];
                gradient[2] += value * w[0] * w[1] * dw[2];
            }
            const float toInside = -(n[0] * gradient[0] + n[1] * gradient[1] + n[2] * gradient[2]);
            EXPECT_GT(toInside, 0.0f) << "case " << cubeCase << " winds a triangle the wrong way";
        }
        std::set<int> crossed;
        for (int e = 0; e < 12; ++e)
            if (marching_cubes::edgeTable()[cubeCase] & (1 << e)) crossed.insert(e);
        EXPECT_EQ(used, crossed) << "case " << cubeCase;
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1) << "case " << cubeCase;
            const int back = directed.count({edge.second, edge.first}) ? directed.at({edge.second, edge.first}) : 0;
            // a boundary segment joins two edges of one face: their midpoints share a 0 or 1 coordinate
            if (back == 0) {
                const auto p = midpoint(edge.first), q = midpoint(edge.second);
                bool onFace = false;
                for (int axis = 0; axis < 3; ++axis)
                    onFace = onFace || (p[axis] == q[axis] && (p[axis] == 0.0f || p[axis] == 1.0f));
                EXPECT_TRUE(onFace) << "case " << cubeCase << " leaves a hole inside the cell";
            }
        }
    }
}
