#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shapes.h"

// The control meshes of the subdivision workload in the ".sub" layout, made from the same
// shapes as the snake scene: the snake's positions are those of the scene's skinned mesh,
// bit for bit.

namespace subdivgen {

// One corner group (position, normal, tangent, vertex) per quad corner, each naming the
// shape's own vertex; normals and tangents those the scene's triangulation gives.
std::vector<std::uint8_t> SubFile(const pxlgen::QuadMesh& shape);

// Writes the file the path names (by its file name: a ".sub" control mesh or a texture of
// the workload); false for a name it does not know.
bool WriteSubdivFile(const std::string& path);

}  // namespace subdivgen
