#pragma once

// For the scattering kernels' tests on either compute API: a small synthetic scene of seven
// static triangles in a row on the plane z = 0 facing the light, triangle t spanning
// x = t .. t + 1; two scattering materials (triangles 0-3 with samples 0-63, triangles 4-5
// with samples 64-111) and a plain triangle 6; an eye above the row looking down, and
// plausible device records for the buffers the kernels read.

#include <cstdint>
#include <vector>

#include "qb/cm_common/ray_records.h"
#include "sss/sss_calculator.h"
#include "sss/sss_material.h"
#include "sss_testing/staged_scene.h"

namespace sss_testing {

// The sample points of the scattering kernels.
struct SamplePoint {
    float position[4];  // w: flux, 0 when unlit
    float normal[4];
};
static_assert(sizeof(SamplePoint) == 32, "sample points are 32 bytes");

class RowScene {
public:
    static constexpr std::int32_t kTriangles = 7;  // static triangles: the per-view arrays' stride
    // The light, above the row's middle.
    static constexpr float kLight[4] = {3.5f, 0.5f, 4.0f, 1.0f};

    RowScene()
    {
        for (const SSSMaterial& m : materials) {
            records.push_back(packMaterial(m));
            totalSamples += m.sampleCount;
        }
    }

    std::int32_t materialCount() const { return static_cast<std::int32_t>(materials.size()); }

    // The material of a triangle, -1 for none.
    std::int32_t materialOf(std::int32_t triangle) const
    {
        for (std::int32_t m = 0; m < materialCount(); ++m)
            if (triangle >= materials[m].firstTriangle &&
                triangle < materials[m].firstTriangle + materials[m].triangleCount)
                return m;
        return -1;
    }

    // De-indexed corners, three float4 per triangle: (t, 0), (t + 1, 0), (t, 1).
    static std::vector<float> positions()
    {
        std::vector<float> values;
        for (std::int32_t t = 0; t < kTriangles; ++t) {
            const float x = static_cast<float>(t);
            values.insert(values.end(), {x, 0.0f, 0.0f, 1.0f, x + 1.0f, 0.0f, 0.0f, 1.0f, x, 1.0f, 0.0f, 1.0f});
        }
        return values;
    }
    static std::vector<float> normals()
    {
        std::vector<float> values;
        for (std::int32_t i = 0; i < 3 * kTriangles; ++i) values.insert(values.end(), {0.0f, 0.0f, 1.0f, 0.0f});
        return values;
    }

    // An eye looking down at the row.
    static SSSCameraRecord camera()
    {
        SSSCameraRecord c = {{3.5f, 0.5f, 6.0f, 1.0f},
                             {-4.0f, -1.0f, -6.0f, 0.0f},
                             {4.0f, -1.0f, -6.0f, 0.0f},
                             {-4.0f, 1.0f, -6.0f, 0.0f},
                             {4.0f, 1.0f, -6.0f, 0.0f}};
        return c;
    }

    // Per camera: every triangle's irradiance, the running weight sum within each material,
    // and the materials' totals.
    static std::vector<float> irradiance(std::int32_t cameras)
    {
        return std::vector<float>(std::size_t(cameras) * kTriangles, 0.02f);
    }
    std::vector<float> weights(std::int32_t cameras) const
    {
        std::vector<float> values(std::size_t(cameras) * kTriangles, 0.0f);
        for (std::int32_t k = 0; k < cameras; ++k)
            for (const SSSMaterial& m : materials)
                for (std::int32_t t = 0; t < m.triangleCount; ++t)
                    values[std::size_t(k * kTriangles + m.firstTriangle + t)] = 0.01f * float(t + 1);
        return values;
    }
    std::vector<float> triangleSums(std::int32_t cameras) const
    {
        return std::vector<float>(std::size_t(cameras) * materials.size(), 0.04f);
    }

    // Per pixel: rays from the eye straight down, their hits cycling through a miss and every
    // triangle, and the hit data those give.
    static std::vector<qb::cm::RayRecord> primaryRays(std::uint64_t pixels)
    {
        const qb::cm::RayRecord down = {{3.5f, 0.5f, 6.0f, 0.0f}, {0.0f, 0.0f, -1.0f, qb::cm::kNoHitT}};
        return std::vector<qb::cm::RayRecord>(pixels, down);
    }
    static std::vector<qb::cm::HitRecord> primaryHits(std::uint64_t pixels)
    {
        std::vector<qb::cm::HitRecord> hits(pixels);
        for (std::size_t i = 0; i < hits.size(); ++i)
            hits[i] = {6.0f, 0.25f, 0.25f, static_cast<std::int32_t>(i % (kTriangles + 1)) - 1};
        return hits;
    }
    std::vector<HitData> hitData(std::uint64_t pixels) const
    {
        std::vector<HitData> data(pixels);
        const std::vector<qb::cm::HitRecord> hits = primaryHits(pixels);
        for (std::size_t i = 0; i < data.size(); ++i) {
            const float x = hits[i].triangle >= 0 ? float(hits[i].triangle) + 0.25f : 0.0f;
            data[i] = {{x, 0.25f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                       materialOf(hits[i].triangle), hits[i].triangle, 0, 0, {}};
        }
        return data;
    }

    // Per sample point: points along the row, every fourth one unlit; their shadow hits
    // alternate between open, beyond the light and blocked by the plain triangle.
    std::vector<SamplePoint> samplePoints() const
    {
        std::vector<SamplePoint> points(static_cast<std::size_t>(totalSamples));
        for (std::size_t s = 0; s < points.size(); ++s) {
            const float flux = s % 4 == 3 ? 0.0f : 0.001f;
            points[s] = {{float(s % kTriangles) + 0.3f, 0.3f, 0.0f, flux}, {0.0f, 0.0f, 1.0f, 0.0f}};
        }
        return points;
    }
    std::vector<qb::cm::HitRecord> sampleHits() const
    {
        std::vector<qb::cm::HitRecord> hits(static_cast<std::size_t>(totalSamples));
        for (std::size_t s = 0; s < hits.size(); ++s)
            hits[s] = {s % 3 == 2 ? 0.5f : 2.0f, 0.0f, 0.0f, s % 3 == 0 ? -1 : kTriangles - 1};
        return hits;
    }

    std::vector<SSSMaterial> materials = {material("skin1", 0, 4, 0, 64), material("marble", 4, 2, 64, 48)};
    std::vector<SSSMaterialRecord> records;
    std::int32_t totalSamples = 0;

private:
    static SSSMaterial material(const char* name, std::int32_t firstTriangle, std::int32_t triangleCount,
                                std::int32_t firstSample, std::int32_t sampleCount)
    {
        SSSMaterial m = sssMaterialTable(name, sampleCount);
        m.derive();
        m.firstTriangle = firstTriangle;
        m.triangleCount = triangleCount;
        m.firstSample = firstSample;
        return m;
    }
};

}  // namespace sss_testing
