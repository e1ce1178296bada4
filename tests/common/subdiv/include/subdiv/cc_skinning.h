#pragma once

#include "subdiv/cc_index_table.h"

namespace PXL {
class Mesh3;
}

namespace subdiv {

// The trunk's bone: every trunk vertex follows bone 31 with weight 1.
constexpr std::int32_t kStaticBone = 31;

// Appends to the snake's boneWeight and boneIndex, for every control vertex in order, the
// weights and bone numbers of the first vertex of the scene's skinned mesh at exactly the
// same position. A control vertex without such a vertex throws std::runtime_error (its
// weights would otherwise be missing and every later vertex's misaligned).
void appendSkinning(CCIndexTable& snake, const PXL::Mesh3& skinned);

// Weights (1, 0, 0, 0) and bones 31 for every vertex of a static mesh.
void appendStaticSkinning(CCIndexTable& mesh);

}  // namespace subdiv
