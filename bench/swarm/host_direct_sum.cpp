#include <algorithm>
#include <cmath>

#include "host_nbody.h"

namespace swarm_bench {

namespace {

// Targets in one block: their accelerations stay in vectors while every source passes by.
constexpr std::size_t kTargets = 32;
constexpr std::size_t kGrain = 8 * kTargets;  // bodies per range on the pool

// The pull of every source on the targets [first, first + count) (count <= kTargets), each
// target's sum in the sources' order as the scalar sum has it; a target's own term adds nothing
// (its offsets are 0).
void targetBlock(const float* __restrict x, const float* __restrict y, const float* __restrict z,
                 const float* __restrict mass, std::size_t n, float softening2, std::size_t first, std::size_t count,
                 float* out)
{
    float px[kTargets], py[kTargets], pz[kTargets], ax[kTargets] = {}, ay[kTargets] = {}, az[kTargets] = {};
    for (std::size_t t = 0; t < kTargets; ++t) {
        const std::size_t i = first + std::min(t, count - 1);  // a short block repeats its last target
        px[t] = x[i];
        py[t] = y[i];
        pz[t] = z[i];
    }
    for (std::size_t j = 0; j < n; ++j) {
        const float qx = x[j], qy = y[j], qz = z[j], qm = mass[j];
        for (std::size_t t = 0; t < kTargets; ++t) {
            const float dx = qx - px[t], dy = qy - py[t], dz = qz - pz[t];
            const float r2 = dx * dx + dy * dy + dz * dz + softening2;
            const float inv = 1.0f / std::sqrt(r2);
            const float s = qm * inv * inv * inv;
            ax[t] += dx * s;
            ay[t] += dy * s;
            az[t] += dz * s;
        }
    }
    for (std::size_t t = 0; t < count; ++t) {
        float* a = &out[4 * (first + t)];
        a[0] = ax[t];
        a[1] = ay[t];
        a[2] = az[t];
        a[3] = 0.0f;
    }
}

}  // namespace

void directAccelerations(const std::vector<float>& bodies, float softening2, std::vector<float>& out,
                         bench::ThreadPool& pool)
{
    const std::size_t n = bodies.size() / 4;
    std::vector<float> x(n), y(n), z(n), mass(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = bodies[4 * i];
        y[i] = bodies[4 * i + 1];
        z[i] = bodies[4 * i + 2];
        mass[i] = bodies[4 * i + 3];
    }
    out.assign(4 * n, 0.0f);
    pool.parallelFor(
        n,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t b = first; b < last; b += kTargets)
                targetBlock(x.data(), y.data(), z.data(), mass.data(), n, softening2, b,
                            std::min(kTargets, last - b), out.data());
        },
        kGrain);
}

}  // namespace swarm_bench
