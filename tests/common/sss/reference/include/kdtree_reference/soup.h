#pragma once

// Test scenes: random triangle soups as flat scene arrays, and random rays through them.

#include <cstdint>
#include <vector>

#include "qb/cm_common/ray_records.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"

namespace kdtree_reference {

struct Triangle3 {
    float p[3][3];
};

// `triangles` triangles inside the cube [-1, 1]^3, each inside a cube of edge `size`.
std::vector<Triangle3> randomSoup(std::size_t triangles, float size, std::uint32_t seed);

// The triangles as static meshes of up to `perMesh` triangles in the flat arrays: per mesh
// a vertex key over its own vertices (each used once) and local 16-bit indices 0, 1, 2, ...;
// normals, tangents and texture coordinates set.
void soupScene(const std::vector<Triangle3>& soup, std::size_t perMesh, qb::SceneDesc& desc,
               qb::SceneGeometry& geometry);

// Rays from points on a sphere of radius 3 toward points inside [-1, 1]^3 (directions not
// normalised), with tmin 0 and tmax unbounded; every `inner`-th one starts inside the cube
// instead.
std::vector<qb::cm::RayRecord> randomRays(std::size_t count, std::uint32_t seed, std::size_t inner = 4);

}  // namespace kdtree_reference
