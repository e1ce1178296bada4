#pragma once

#include <string>

#include "qb/scene/scene_arrays.h"

namespace qb {
namespace cm {

// Whether the kd-tree arrays of the record are safe to walk:
// - one scene box; the triangle array a whole number of 12-float triangles; one registry
//   offset, 6 box floats and 6 ropes per leaf;
// - the nodes one tree from record 0: every interior node's children (left, left + 1) after
//   it and among the nodes, every other record the child of exactly one; the leaf records
//   number the leaves, each leaf once;
// - node boxes: the root's is the scene box, a child's the part of its parent's on its side
//   of the split; every split inside its node's box, every leaf's 6 floats its node's box;
// - every rope -1 or a node across that face: its box starts at or past the face and covers
//   the face on the other two axes, and the lowest node holding both splits along the face's
//   axis with the leaf on the face's side and the named node on the other;
// - registry offsets inside the registry, which ends with -1 and holds only -1 and triangle
//   ids below the triangle count.
// "" when all of that holds, else the first fault, naming its file and record.
//
// A walk of arrays that pass (descend from a node to a leaf by the entry point, test its
// triangles, follow the rope of the face it leaves through) visits every leaf at most once,
// so it takes at most as many rope steps as there are leaves, whatever the rounding of its
// entry points. Take the leaves in the order that, at every split, visits first the child
// the ray comes from (left when it leaves boxes through the high face along that axis):
// the leaf a rope leads to comes after the leaf it leaves. The entry parameter alone gives
// no bound: it never decreases but may stay put (rays through edges, zero-width leaves).
std::string checkKdTreeArrays(const SceneGeometry& kd);

}  // namespace cm
}  // namespace qb
