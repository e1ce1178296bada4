#pragma once

#include <array>
#include <cstdint>

// The marching-cubes lookup tables in the common corner and edge numbering: corners 0 to 3
// the cell's z = 0 face ((0,0,0), (1,0,0), (1,1,0), (0,1,0)), corners 4 to 7 the same at z = 1;
// edges 0 to 3 and 4 to 7 join consecutive corners of those faces, edges 8 to 11 join corner
// i to corner i + 4. Case bit i is set when corner i lies below the iso-level (inside).
namespace marching_cubes {

// Per case the 12-bit mask of the edges the surface crosses.
using EdgeTable = std::array<std::int32_t, 256>;
// Per case up to five triangles as edge-index triples, the row padded with -1. A triangle's
// vertices wind counter-clockwise seen from the inside corners.
using TriangleTable = std::array<std::array<std::int32_t, 16>, 256>;

const EdgeTable& edgeTable();
// Built once from the cube's faces: on each face the crossed edges are joined in pairs, a
// face with two diagonal inside corners cutting off each inside corner; the closed loops
// that result are fanned from their lowest edge.
const TriangleTable& triangleTable();

// The two corners of an edge.
std::array<int, 2> edgeCorners(int edge);

}  // namespace marching_cubes
