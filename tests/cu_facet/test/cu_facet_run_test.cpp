// cu_facet end to end on the executing test driver (its kernels run as CUDA) through the
// program's TestRunner with a real OpenGL context, results through host copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "lx/testing/log_capture.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "qb/testing/temp_folder.h"
#include "tfw/result.h"

using qb::testing::PluginHarness;

namespace {

// Counts a pixel when red, green and blue together exceed 30; alpha is ignored. (10, 10, 10) stays
// dark, (10, 10, 11) counts. Testing i + 3 against the size skips an incomplete last pixel and
// gives 0 for an empty picture.
int litPixels(const std::vector<std::uint8_t>& rgba)
{
    int lit = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 30;
    return lit;
}

// Sums the absolute differences of the three colour channels and counts the pixel above 24, so a
// shift of 8 in each channel is ignored and one more step in any of them counts. Pixels past the
// end of the shorter picture are not compared.
int changedPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    int changed = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        changed += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                       std::abs(int(a[i + 2]) - int(b[i + 2])) > 24;
    return changed;
}

}  // namespace

TEST(CuFacetRun, RunsScoresAndDrawsTheMovingSnake)
{
    PluginHarness harness;
    std::vector<std::vector<std::uint8_t>> frames;
    harness.setFrameObserver([&](int) { frames.push_back(PluginHarness::readDrawnFrame()); });
    lx::testing::LogCapture log;
    const tfw::ResultGroup group = harness.run("cu_facet_l3", {{"interop", lx::JsonValue(false)}});
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& r = group.results().front();
    ASSERT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    EXPECT_GT(r.score(), 0.0);
    EXPECT_TRUE(std::isfinite(r.score()));
    EXPECT_EQ(r.unit(), "Mtriangles/sec");
    // With a single frame, front and back would be the same picture and the movement check below
    // could not pass.
    ASSERT_GE(frames.size(), 2u);
    // The observer stores one picture per call, so this ties the reported iteration count to the
    // frames drawn.
    EXPECT_EQ(r.computeResult().iterationCount(), static_cast<std::int32_t>(frames.size()));
    EXPECT_TRUE(log.contains(3, "Snake subdiv level is: 3"));
    std::printf("cu_facet_l3: %g %s over %zu frames\n", r.score(), r.unit().c_str(), frames.size());

    const qb::testing::TempFolder pictures;
    qb::testing::savePicture(frames.front(), PluginHarness::kWidth, PluginHarness::kHeight, pictures.path(),
                             "cu_facet_first_frame.png", true);
    qb::testing::savePicture(frames.back(), PluginHarness::kWidth, PluginHarness::kHeight, pictures.path(),
                             "cu_facet_last_frame.png", true);
    const int pixels = PluginHarness::kWidth * PluginHarness::kHeight;
    EXPECT_GT(litPixels(frames.back()), pixels / 4) << "the frame is drawn";
    EXPECT_GT(changedPixels(frames.front(), frames.back()), pixels / 100) << "the snake and the camera move";
}
