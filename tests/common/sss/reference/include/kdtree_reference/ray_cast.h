#pragma once

// Host ray casting over kd-tree arrays, for tests and benches: a brute-force search over
// every triangle, and a stackless walk of the tree along its ropes. Both test triangles
// through their three plane records (the plane, then the edge planes that give the
// barycentric weights of the second and third corner).

#include <cstddef>
#include <string>
#include <vector>

#include "qb/cm_common/ray_records.h"
#include "qb/scene/scene_arrays.h"

namespace kdtree_reference {

using qb::cm::HitRecord;
using qb::cm::RayRecord;

// Whether the ray meets triangle `triangle` of tris (12 floats each) at tmin < t < tbest;
// then t, u and v are set.
bool hitTriangle(const std::vector<float>& tris, std::size_t triangle, const RayRecord& ray, float tbest, float& t,
                 float& u, float& v);

// The nearest hit over the first `triangles` triangles of tris.
HitRecord castBruteForce(const std::vector<float>& tris, std::size_t triangles, const RayRecord& ray);

// Whether the nearest hit is a close call that float rounding may decide either way: a hit
// or near-hit within eps of a triangle's edge, or two hits within eps of t.
bool closeCall(const std::vector<float>& tris, std::size_t triangles, const RayRecord& ray, float eps);

// The nearest hit along the ropes of the tree: clip to the scene box, descend to the leaf
// of the entry point, test its triangles, leave through the nearest face of its box.
// The arrays must have passed qb::cm::checkKdTreeArrays; the walk then visits each leaf at
// most once, and it ends after as many steps as there are leaves.
HitRecord castRopes(const qb::SceneGeometry& kd, const RayRecord& ray);


}  // namespace kdtree_reference
