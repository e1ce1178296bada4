#pragma once

#include <array>
#include <cstdint>

#include "qb_lsseg/lsseg_calculator.h"

// The host's version of the level-set kernels of src_cl/lsseg/lsseg_img.cl, operation for
// operation: the reference the device results are checked against and the baseline of the
// benchmark. Grids are x fastest; reads outside the grid clamp to its edge.
namespace lsseg_reference {

// The kernels' constants.
constexpr float kBand = 4.0f;
constexpr float kTarget = 200.0f;
constexpr float kEpsilon = 50.0f;
constexpr float kDt = 0.25f;
constexpr float kDiffusion = 0.1f;

using Size = std::array<std::int32_t, 3>;

void gauss3x3x3(const float* volume, float* smoothed, const Size& size);
void initLevelSet(float* levelSet, const Size& size);
void addSeed(const float* current, float* out, const LSSegSeed& seed, const Size& size);
// One update step over the slices [zBegin, zEnd).
void update(const float* current, float* out, const float* smoothed, const Size& size, std::int32_t zBegin,
            std::int32_t zEnd);

}  // namespace lsseg_reference
