// cu_contour end to end on the executing test CUDA driver through the program's TestRunner,
// drawing a surface that moves. Its frames are slow on the driver, and the run ends at 30 s of
// total time whatever the frame count, so the test runs alone (RUN_SERIAL).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "qb_lsseg_testing/frame_coverage.h"
#include "tfw/result.h"

using qb::testing::PluginHarness;

namespace {

int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        if (!std::equal(a.begin() + i, a.begin() + i + 3, b.begin() + i)) ++n;
    return n;
}

// The halved descriptor with two measured frames and no sharing with OpenGL (the driver has
// none): each frame's level set reaches the drawn texture through the host, so the two
// measured frames, drawn from the same view, differ where the front moved.
TEST(CuContourExecPlugin, RunsEndToEndAndTheDrawnSurfaceFollowsTheLevelSet)
{
    PluginHarness harness;
    std::vector<std::vector<std::uint8_t>> frames;
    harness.setFrameObserver([&](int presented) {
        if (presented <= 2) frames.push_back(PluginHarness::readDrawnFrame());
    });
    const tfw::ResultGroup group =
        harness.run("cu_contour_128", {{"iterCount", lx::JsonValue(2)}, {"interop", lx::JsonValue(false)}});

    ASSERT_EQ(group.results().size(), 1u);
    const tfw::Result& r = group.results()[0];
    ASSERT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    EXPECT_EQ(r.testId(), "cu_contour_128");
    EXPECT_EQ(r.unit(), "mvoxels/sec");
    EXPECT_EQ(r.computeResult().iterationCount(), 2);
    EXPECT_GT(r.score(), 0.0);
    EXPECT_TRUE(std::isfinite(r.score()));
    RecordProperty("score", std::to_string(r.score()));

    ASSERT_EQ(frames.size(), 2u) << "the two measured frames were not drawn";
    constexpr int w = PluginHarness::kWidth, h = PluginHarness::kHeight;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string name = "cu_contour_frame" + std::to_string(i + 1) + ".png";
        qb::testing::savePicture(frames[i], w, h, harness.writePath(), name, true);
        const lsseg_testing::FrameCoverage c = lsseg_testing::frameCoverage(frames[i], w, h);
        EXPECT_GT(c.litCentre, w * h / 40) << "no surface in the middle of " << name;
        EXPECT_LT(c.lit, w * h * 9 / 10) << name << " is not mostly background";
    }
    EXPECT_GT(differingPixels(frames[0], frames[1]), w * h / 200) << "the picture did not follow the level set";
}

}  // namespace
