#pragma once

#include <cstdint>
#include <memory>

// Triangle order for a post-transform vertex cache of 8 entries: greedy choice by vertex
// scores in 16-bit fixed point (scale 7281) from cache position and remaining valence.

namespace PXL {

// Rebuilds the cache-position and valence score tables.
void BuildVertexScoreTables();
// Score of a vertex with `activeTriangles` triangles left and cache position `cachePosition`
// (-1 outside the cache); the tables must be built.
std::uint16_t VertexScore(int activeTriangles, int cachePosition);

// The 3 * triangleCount indices in the new triangle order; null when a vertex is used by
// 255 or more triangles. Every index must be below vertexCount.
std::unique_ptr<std::int32_t[]> OptimizeTriangleOrder(const std::int32_t* indices, int triangleCount, int vertexCount);

}  // namespace PXL
