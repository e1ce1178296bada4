#pragma once

#include <cstdint>
#include <vector>

#include "qb/math/vector4.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"
#include "sss/sss_material.h"

namespace sss_reference {

// The precomputed triangle arrays of the scattering workload, per view k (one view per light),
// V = the description's static triangle count, M = the materials:
// - irradiance[k V + t]: what static triangle t (packed order) receives from a point light
//   of unit power at light k: max(0, cos) / distance^2 at its centroid, the cosine taken
//   with the mean of its corner normals (its face normal when they cancel); no shadows;
// - weights[k V + t]: for the triangles of a material, the running sum of irradiance x area
//   over the material's triangles in order (inclusive), 0 for triangles of no material;
// - sums[k M + m]: material m's total, the last running sum of its range.
struct TriangleData {
    std::vector<float> irradiance;
    std::vector<float> weights;
    std::vector<float> sums;
};

// Throws std::runtime_error when the arrays do not hold the static triangles the
// description names, or a material's range is not inside them.
TriangleData computeTriangleData(const qb::SceneDesc& desc, const qb::SceneGeometry& geometry,
                                 const std::vector<SSSMaterial>& materials,
                                 const std::vector<qb::math::Vector4>& lights);

// The floats' bit patterns, as the data files and the calculators hold them.
std::vector<std::uint32_t> floatWords(const std::vector<float>& values);

}  // namespace sss_reference
