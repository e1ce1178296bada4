#pragma once

// The scattering programs on the machine's OpenCL device, built as CL_DERMISCalculator
// builds them but for a small synthetic scene: seven static triangles in a row on the plane
// z = 0 facing the light, two scattering materials (triangles 0-3 with samples 0-63,
// triangles 4-5 with samples 64-111) and a plain triangle 6, a 24 x 20 image in its one-camera
// and its three-camera layout, and plausible device records for every buffer the kernels read.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cl_dermis_calculator.h"
#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/resources.h"
#include "sss/sss_material.h"

namespace dermis_test {

constexpr std::int32_t kTriangles = 7;  // static triangles: the per-view arrays' stride
constexpr std::int32_t kImageWidth = 24;
constexpr std::int32_t kImageHeight = 20;
constexpr std::uint64_t kPixels = std::uint64_t(kImageWidth) * kImageHeight;
constexpr std::int32_t kSampleCount = 8;  // samples per pixel of the measured program
constexpr std::uint64_t kCameraParamBytes = 64;

// The calculator's programs, by the names it builds them under.
constexpr const char* kProgram = "sss";
constexpr const char* kWarmUpProgram = "sss_warmup";

// A view as CL_DERMISCalculator lays them out: its origin in the image, its size, its index.
struct View {
    std::int32_t x, y, width, height, index;
};

// The views of one image layout and the views its per-view arrays hold.
struct Layout {
    std::int32_t cameras;
    std::vector<View> views;
};

// One camera over the whole image; three cameras, the last two smaller than the image.
inline const std::vector<Layout>& layouts()
{
    constexpr std::int32_t w = kImageWidth, h = kImageHeight;
    static const std::vector<Layout> all = {
        {1, {{0, 0, w, h, 0}}},
        {3, {{0, 0, w / 2, h, 0}, {w / 2, 0, w / 2, h / 2, 1}, {w / 2, h / 2, w / 2, h / 2, 2}}}};
    return all;
}

// Device records: rays and hits of the ray-casting module, the scattering hit data and
// sample points, as the kernels lay them out.
struct RayRecord {
    float ox, oy, oz, tmin, dx, dy, dz, tmax;
};
struct HitRecord {
    float t, u, v;
    std::int32_t triangle;
};
struct HitDataRecord {
    float position[4];
    float normal[4];
    float toEye[4];
    std::int32_t material, triangle, reserved0, reserved1;
    float reserved[8];
};
struct SamplePointRecord {
    float position[4];
    float normal[4];
};
static_assert(sizeof(RayRecord) == 32 && sizeof(HitRecord) == 16, "ray-casting records");
static_assert(sizeof(HitDataRecord) == 96 && sizeof(SamplePointRecord) == 32, "scattering records");

class DermisKernels : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        qb::Resources::instance().setReadPath(SSS_DATA_DIR);
        materials = {material("skin1", 0, 4, 0, 64), material("marble", 4, 2, 64, 48)};
        for (const SSSMaterial& m : materials) {
            records.push_back(packMaterial(m));
            totalSamples += m.sampleCount;
        }
        ASSERT_TRUE(build(kProgram, kSampleCount));
        ASSERT_TRUE(build(kWarmUpProgram, CL_DERMISCalculator::kWarmUpSamples));
    }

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

    // De-indexed corners, three float4 per triangle: triangle t spans x = t .. t + 1.
    static std::vector<float> positions()
    {
        std::vector<float> values;
        for (std::int32_t t = 0; t < kTriangles; ++t) {
            const float x = static_cast<float>(t);
            for (const float corner : {x, x + 1.0f, x}) values.insert(values.end(), {corner, 0.0f, 0.0f, 1.0f});
            values[values.size() - 3] = 1.0f;  // the third corner's y
        }
        return values;
    }
    static std::vector<float> normals()
    {
        std::vector<float> values;
        for (std::int32_t i = 0; i < 3 * kTriangles; ++i) values.insert(values.end(), {0.0f, 0.0f, 1.0f, 0.0f});
        return values;
    }

    // The light above the row's middle, then zeros: one camera parameter.
    static std::vector<float> cameraParameter()
    {
        std::vector<float> values(kCameraParamBytes / 4, 0.0f);
        values[0] = 3.5f;
        values[1] = 0.5f;
        values[2] = 4.0f;
        values[3] = 1.0f;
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

    // Four non-zero words per pixel.
    static std::vector<std::uint32_t> seeds()
    {
        std::vector<std::uint32_t> words(4 * kPixels);
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = 0x9E3779B9u * std::uint32_t(i + 1) ^ 0x5bd1e995u;
        return words;
    }

    // Per camera: every triangle's irradiance, and the running weight sum within its material.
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
                    values[k * kTriangles + m.firstTriangle + t] = 0.01f * float(t + 1);
        return values;
    }
    std::vector<float> triangleSums(std::int32_t cameras) const
    {
        return std::vector<float>(std::size_t(cameras) * materials.size(), 0.04f);
    }

    // Per pixel: rays from the eye, their hits cycling through a miss and every triangle,
    // and the hit data those give.
    static std::vector<RayRecord> primaryRays()
    {
        return std::vector<RayRecord>(kPixels, RayRecord{3.5f, 0.5f, 6.0f, 0.0f, 0.0f, 0.0f, -1.0f, 3.4e38f});
    }
    static std::vector<HitRecord> primaryHits()
    {
        std::vector<HitRecord> hits(kPixels);
        for (std::size_t i = 0; i < hits.size(); ++i)
            hits[i] = {6.0f, 0.25f, 0.25f, static_cast<std::int32_t>(i % (kTriangles + 1)) - 1};
        return hits;
    }
    std::vector<HitDataRecord> hitData() const
    {
        std::vector<HitDataRecord> data(kPixels);
        const std::vector<HitRecord> hits = primaryHits();
        for (std::size_t i = 0; i < data.size(); ++i) {
            const float x = hits[i].triangle >= 0 ? float(hits[i].triangle) + 0.25f : 0.0f;
            data[i] = {{x, 0.25f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                       materialOf(hits[i].triangle), hits[i].triangle, 0, 0, {}};
        }
        return data;
    }

    // Per sample point: points along the row, every fourth one unlit;
    // their shadow hits alternate between open, beyond the light and blocked.
    std::vector<SamplePointRecord> samplePoints() const
    {
        std::vector<SamplePointRecord> points(static_cast<std::size_t>(totalSamples));
        for (std::size_t s = 0; s < points.size(); ++s) {
            const float x = float(s % kTriangles) + 0.3f;
            points[s] = {{x, 0.3f, 0.0f, s % 4 == 3 ? 0.0f : 0.001f}, {0.0f, 0.0f, 1.0f, 0.0f}};
        }
        return points;
    }
    std::vector<HitRecord> sampleHits() const
    {
        std::vector<HitRecord> hits(static_cast<std::size_t>(totalSamples));
        for (std::size_t s = 0; s < hits.size(); ++s) {
            const float t = s % 3 == 2 ? 0.5f : 2.0f;
            hits[s] = {t, 0.0f, 0.0f, s % 3 == 0 ? -1 : 6};
        }
        return hits;
    }

    std::vector<SSSMaterial> materials;
    std::vector<SSSMaterialRecord> records;
    std::int32_t totalSamples = 0;

private:
    // The calculator's sources and defines, with this scene's counts.
    bool build(const char* name, std::int32_t samples)
    {
        const qb::cl::BuildOptions options = CL_DERMISCalculator::programOptions(
            samples, kTriangles, materialCount(), static_cast<std::int32_t>(kPixels));
        return context->createProgram(name, CL_DERMISCalculator::programSources(), options) != nullptr;
    }
};

}  // namespace dermis_test
