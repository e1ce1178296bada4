#pragma once

// The ray-casting modules' device hits against the brute-force search, for the modules'
// tests on either compute API.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kdtree_reference/ray_cast.h"

namespace kdtree_reference {

constexpr float kCloseCall = 1e-4f;

// Every ray's hit equals the brute-force one (ray values below 0: still cleared), close
// calls aside; most rays count and at least minHits of them hit.
inline void expectBruteForceHits(const std::vector<float>& tris, std::size_t triangles,
                                 const std::vector<RayRecord>& rays, const std::vector<std::int32_t>& values,
                                 const std::vector<HitRecord>& hits, std::size_t minHits)
{
    ASSERT_EQ(hits.size(), rays.size());
    std::size_t compared = 0, hitting = 0, skipped = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
        if (values[i] < 0) {
            EXPECT_EQ(hits[i].triangle, -1) << "skipped ray " << i;
            EXPECT_EQ(hits[i].t, qb::cm::kNoHitT) << "skipped ray " << i;
            ++skipped;
            continue;
        }
        if (closeCall(tris, triangles, rays[i], kCloseCall)) continue;
        const HitRecord expected = castBruteForce(tris, triangles, rays[i]);
        ++compared;
        EXPECT_EQ(hits[i].triangle, expected.triangle) << "ray " << i;
        if (expected.triangle < 0) continue;
        ++hitting;
        EXPECT_NEAR(hits[i].t, expected.t, 1e-4f * (1.0f + expected.t)) << "ray " << i;
        EXPECT_NEAR(hits[i].u, expected.u, 1e-3f) << "ray " << i;
        EXPECT_NEAR(hits[i].v, expected.v, 1e-3f) << "ray " << i;
    }
    EXPECT_GT(compared, (rays.size() - skipped) * 9 / 10);
    EXPECT_GE(hitting, minHits);
}

// Ray values for a ray set: every 17th ray (from the sixth) skipped with -1, the others
// their index.
inline std::vector<std::int32_t> rayValues(std::size_t count)
{
    std::vector<std::int32_t> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = i % 17 == 5 ? -1 : std::int32_t(i);
    return values;
}

// A module's own camera rays over a w x h grid: ray i = y w + x from the eye through the
// pixel centre (corners: the directions at bottom left, bottom right, top left, top right),
// normalised, with ray value i.
inline void expectCameraRays(const std::vector<RayRecord>& rays, const std::vector<std::int32_t>& values, int w,
                             int h, const float eye[4], const float corners[4][4])
{
    ASSERT_EQ(rays.size(), std::size_t(w * h));
    ASSERT_EQ(values.size(), rays.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y * w + x);
            ASSERT_EQ(values[i], std::int32_t(i));
            const float s = (float(x) + 0.5f) / float(w), t = (float(y) + 0.5f) / float(h);
            float d[3], len = 0;
            for (int a = 0; a < 3; ++a) {
                const float bottom = corners[0][a] + s * (corners[1][a] - corners[0][a]);
                const float top = corners[2][a] + s * (corners[3][a] - corners[2][a]);
                d[a] = bottom + t * (top - bottom);
                len += d[a] * d[a];
            }
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(rays[i].origin[a], eye[a]);
                EXPECT_NEAR(rays[i].direction[a], d[a] / std::sqrt(len), 1e-4f) << x << "," << y;
            }
        }
}

}  // namespace kdtree_reference
