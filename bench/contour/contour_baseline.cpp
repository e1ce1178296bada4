#include "contour_baseline.h"

#include <algorithm>
#include <cmath>

namespace contour_bench {
namespace {

using lsseg_reference::kBand;
using lsseg_reference::kDiffusion;
using lsseg_reference::kDt;
using lsseg_reference::kEpsilon;
using lsseg_reference::kTarget;

// Plain selects (no references, no branches) so that the loop over x vectorises.
inline float maxf(float a, float b) { return a > b ? a : b; }
inline float minf(float a, float b) { return a < b ? a : b; }
inline float clampf(float v, float lo, float hi) { return minf(maxf(v, lo), hi); }

// The reference's upwind term of one axis, its backward and forward differences squared, with
// sign = 1 where the front grows and -1 where it shrinks: max(sign d, 0)^2 equals the
// reference's max(d, 0)^2 or min(d, 0)^2 exactly.
inline float upwind(float sign, float back, float forward)
{
    const float a = maxf(sign * back, 0.0f), b = maxf(-sign * forward, 0.0f);
    return a * a + b * b;
}

inline float step(float c, float xm, float xp, float ym, float yp, float zm, float zp, float intensity)
{
    const float speed = clampf((kEpsilon - std::fabs(intensity - kTarget)) * (1.0f / kEpsilon), -1.0f, 1.0f);
    const float sign = speed > 0.0f ? 1.0f : -1.0f;
    const float sum = upwind(sign, c - xm, xp - c) + upwind(sign, c - ym, yp - c) + upwind(sign, c - zm, zp - c);
    const float laplacian = xm + xp + ym + yp + zm + zp - 6.0f * c;
    return clampf(c - kDt * speed * std::sqrt(sum) + kDt * kDiffusion * laplacian, -kBand, kBand);
}

// One row of width w; the neighbour rows are already clamped to the grid.
void row(const float* __restrict c, const float* __restrict ym, const float* __restrict yp,
         const float* __restrict zm, const float* __restrict zp, const float* __restrict s, float* __restrict out,
         int w)
{
    out[0] = step(c[0], c[0], c[w > 1 ? 1 : 0], ym[0], yp[0], zm[0], zp[0], s[0]);
    for (int x = 1; x < w - 1; ++x) out[x] = step(c[x], c[x - 1], c[x + 1], ym[x], yp[x], zm[x], zp[x], s[x]);
    if (w > 1) out[w - 1] = step(c[w - 1], c[w - 2], c[w - 1], ym[w - 1], yp[w - 1], zm[w - 1], zp[w - 1], s[w - 1]);
}

}  // namespace

void updateRows(const float* current, float* out, const float* smoothed, const lsseg_reference::Size& size,
                std::size_t rowBegin, std::size_t rowEnd)
{
    const int w = size[0], h = size[1], d = size[2];
    const auto at = [&](int y, int z) { return static_cast<std::size_t>(w) * (y + static_cast<std::size_t>(h) * z); };
    for (std::size_t r = rowBegin; r < rowEnd; ++r) {
        const int y = static_cast<int>(r % h), z = static_cast<int>(r / h);
        const std::size_t i = at(y, z);
        row(current + i, current + at(std::max(y - 1, 0), z), current + at(std::min(y + 1, h - 1), z),
            current + at(y, std::max(z - 1, 0)), current + at(y, std::min(z + 1, d - 1)), smoothed + i, out + i, w);
    }
}

}  // namespace contour_bench
