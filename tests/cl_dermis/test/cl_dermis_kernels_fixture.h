#pragma once

// The scattering programs on the machine's OpenCL device, built as CL_DERMISCalculator
// builds them but for the small synthetic scene of sss_testing::RowScene, with a 24 x 20
// image in its one-camera and its three-camera layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "cl_dermis_calculator.h"
#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cm_common/ray_records.h"
#include "qb/resources.h"
#include "sss_testing/row_scene.h"

namespace dermis_test {

constexpr std::int32_t kTriangles = sss_testing::RowScene::kTriangles;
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

// The scene's records over the image's pixels, and the calculator's programs built for it.
class DermisKernels : public qbcl_test::DeviceTest, protected sss_testing::RowScene {
protected:
    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        if (HasFatalFailure()) return;
        qb::Resources::instance().setReadPath(SSS_DATA_DIR);
        ASSERT_TRUE(build(kProgram, kSampleCount));
        ASSERT_TRUE(build(kWarmUpProgram, CL_DERMISCalculator::kWarmUpSamples));
    }

    // The light, then zeros: one camera parameter.
    static std::vector<float> cameraParameter()
    {
        std::vector<float> values(kCameraParamBytes / 4, 0.0f);
        std::copy(std::begin(kLight), std::end(kLight), values.begin());
        return values;
    }

    // Four non-zero words per pixel.
    static std::vector<std::uint32_t> seeds()
    {
        std::vector<std::uint32_t> words(4 * kPixels);
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = 0x9E3779B9u * std::uint32_t(i + 1) ^ 0x5bd1e995u;
        return words;
    }

    static std::vector<qb::cm::RayRecord> primaryRays() { return RowScene::primaryRays(kPixels); }
    static std::vector<qb::cm::HitRecord> primaryHits() { return RowScene::primaryHits(kPixels); }
    std::vector<sss_testing::HitData> hitData() const { return RowScene::hitData(kPixels); }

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
