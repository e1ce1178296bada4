/*
 * Computes the segmentation on the host with plain loops over float arrays. The input is smoothed,
 * the level set is filled with a constant, seed boxes are merged into it, and update then moves
 * the surface by one time step per call, steered by the smoothed volume. No state is kept between
 * calls: the caller owns every array and passes the size each time.
 */
#include "qb_lsseg_reference/lsseg_reference.h"

#include <algorithm>
#include <cmath>

namespace lsseg_reference {
namespace {

struct Grid {
    const float* data;
    const Size& size;

    float at(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        x = std::clamp(x, 0, size[0] - 1);
        y = std::clamp(y, 0, size[1] - 1);
        z = std::clamp(z, 0, size[2] - 1);
        return data[index(size, x, y, z)];
    }
    static std::size_t index(const Size& s, std::int32_t x, std::int32_t y, std::int32_t z)
    {
        return static_cast<std::size_t>(x) +
               static_cast<std::size_t>(s[0]) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(z) * s[1]);
    }
};

template <typename Body>
void forEachVoxel(const Size& size, std::int32_t zBegin, std::int32_t zEnd, const Body& body)
{
    for (std::int32_t z = zBegin; z < zEnd; ++z)
        for (std::int32_t y = 0; y < size[1]; ++y)
            for (std::int32_t x = 0; x < size[0]; ++x) body(x, y, z, Grid::index(size, x, y, z));
}

// Signed distance to the seed box, negative inside. The faces lie half a voxel beyond the outer
// voxel centres: with s.x = 10 and s.a = 4 the centre is 11.5 and the half width 2, so x = 10
// gives -0.5 and x = 9 gives 0.5.
float boxDistance(std::int32_t x, std::int32_t y, std::int32_t z, const LSSegSeed& s)
{
    const float qx = std::fabs(x - (s.x + 0.5f * (s.a - 1))) - 0.5f * s.a;
    const float qy = std::fabs(y - (s.y + 0.5f * (s.b - 1))) - 0.5f * s.b;
    const float qz = std::fabs(z - (s.z + 0.5f * (s.c - 1))) - 0.5f * s.c;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f), oz = std::max(qz, 0.0f);
    return std::sqrt(ox * ox + oy * oy + oz * oz) + std::min(std::max(qx, std::max(qy, qz)), 0.0f);
}

}  // namespace

void gauss3x3x3(const float* volume, float* smoothed, const Size& size)
{
    const Grid v{volume, size};
    forEachVoxel(size, 0, size[2], [&](std::int32_t x, std::int32_t y, std::int32_t z, std::size_t i) {
        float sum = 0.0f;
        for (int k = -1; k <= 1; ++k)
            for (int j = -1; j <= 1; ++j)
                for (int l = -1; l <= 1; ++l)
                    sum += static_cast<float>((2 - l * l) * (2 - j * j) * (2 - k * k)) * v.at(x + l, y + j, z + k);
        // The weights are 1, 2, 1 along each axis, so the 27 products add up to 64 and a constant
        // volume keeps its value.
        smoothed[i] = sum * (1.0f / 64.0f);
    });
}

void initLevelSet(float* levelSet, const Size& size)
{
    std::fill(levelSet, levelSet + static_cast<std::size_t>(size[0]) * size[1] * size[2], kBand);
}

void addSeed(const float* current, float* out, const LSSegSeed& seed, const Size& size)
{
    forEachVoxel(size, 0, size[2], [&](std::int32_t x, std::int32_t y, std::int32_t z, std::size_t i) {
        // The minimum of two distances is the union of their shapes, so seeds can be added in any
        // order.
        out[i] = std::min(current[i], std::clamp(boxDistance(x, y, z, seed), -kBand, kBand));
    });
}

void update(const float* current, float* out, const float* smoothed, const Size& size, std::int32_t zBegin,
            std::int32_t zEnd)
{
    // Neighbours come from current, also from the slices next to the range, so out has to be a
    // different array.
    const Grid l{current, size};
    forEachVoxel(size, zBegin, zEnd, [&](std::int32_t x, std::int32_t y, std::int32_t z, std::size_t i) {
        const float c = current[i];
        const float xm = l.at(x - 1, y, z), xp = l.at(x + 1, y, z);
        const float ym = l.at(x, y - 1, z), yp = l.at(x, y + 1, z);
        const float zm = l.at(x, y, z - 1), zp = l.at(x, y, z + 1);
        const float d[6] = {c - xm, xp - c, c - ym, yp - c, c - zm, zp - c};  // backward, forward per axis
        // The speed is 1 at a smoothed value of 200, 0.5 at 175, 0 at 150 and 250, and -1 from 100
        // down and 300 up.
        const float speed = std::clamp((kEpsilon - std::fabs(smoothed[i] - kTarget)) * (1.0f / kEpsilon), -1.0f, 1.0f);
        float sum = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float back = d[2 * axis], forward = d[2 * axis + 1];
            // Upwind choice: only differences that look towards where the front comes from count.
            // A positive speed lowers phi and so grows the negative region.
            const float a = speed > 0.0f ? std::max(back, 0.0f) : std::min(back, 0.0f);
            const float b = speed > 0.0f ? std::min(forward, 0.0f) : std::max(forward, 0.0f);
            sum += a * a + b * b;
        }
        const float laplacian = xm + xp + ym + yp + zm + zp - 6.0f * c;
        const float phi = c - kDt * speed * std::sqrt(sum) + kDt * kDiffusion * laplacian;
        out[i] = std::clamp(phi, -kBand, kBand);
    });
}

}  // namespace lsseg_reference
