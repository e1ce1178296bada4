#pragma once

#include <string>

#include "qb/scene/scene_arrays.h"

namespace qb {
namespace cm {

// Whether the kd-tree arrays of the record are safe to walk: one scene box; the triangle
// array a whole number of 12-float triangles; one registry offset, 6 box floats and 6 ropes
// per leaf; every interior node's children (left, left + 1) after it and among the nodes;
// leaf numbers below the leaf count; ropes -1 or a node; registry offsets inside the
// registry, which ends with -1 and holds only -1 and triangle ids below the triangle count.
// "" when all of that holds, else the first fault, naming its file and record.
std::string checkKdTreeArrays(const SceneGeometry& kd);

}  // namespace cm
}  // namespace qb
