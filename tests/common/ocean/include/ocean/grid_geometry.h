#pragma once

#include <cstdint>
#include <vector>

namespace ocean {

// The vertices and triangle indices of a square grid of cells x cells in the x-z plane,
// x and z in [-0.5, 0.5], y = 0: (cells + 1)^2 vertices of four floats (x, 0, z, 1), row i
// at z = i / cells - 0.5, column j at x = j / cells - 0.5, vertex index i (cells + 1) + j;
// per cell (row k, column l), a = k (cells + 1) + l: a, a + cells + 2, a + cells + 1, then
// a, a + 1, a + cells + 2 (both triangles with the same winding).
std::vector<float> gridVertices(std::uint32_t cells);
std::vector<std::uint32_t> gridTriangleIndices(std::uint32_t cells);

}  // namespace ocean
