#pragma once

#include "qb_lsseg_reference/lsseg_reference.h"

// The benchmark's baseline: the reference's update step (same arithmetic, same clamped edges)
// written for the compiler to vectorise along x, built for this machine's vectors.
namespace contour_bench {

// One update of the rows [rowBegin, rowEnd) of the grid (row r = y + H z).
void updateRows(const float* current, float* out, const float* smoothed, const lsseg_reference::Size& size,
                std::size_t rowBegin, std::size_t rowEnd);

}  // namespace contour_bench
