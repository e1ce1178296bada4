// cu_lumen end to end on the executing test driver: the program's TestRunner loads the
// plug-in from its built-in descriptor with a real OpenGL context and runs a few frames of
// the generated bar scene, the kernels computing on the driver, until a cancel cuts the
// loop's fixed time short (the score of a finished loop is checked over the host's own tests).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "lumen_descriptor.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

using qb::testing::PluginHarness;

namespace {

// the mean absolute difference of two drawn frames' colour bytes
double frameDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) sum += std::fabs(double(a[i]) - b[i]);
    return sum / double(a.size() / 4 * 3);
}

}  // namespace

// Each frame adds one sample per pixel to the running mean, so the picture changes less and
// less from frame to frame: the second step is well under the first (about 0.6 of it). Three
// frames fit in the run's 30 s when the test runs alone, as it does.
TEST(CuLumenRun, RunsTheBarUntilCancelledWithAConvergingPicture)
{
    ASSERT_TRUE(PluginHarness::cudaDriverPresent()) << "the executing driver is on the library path";
    PluginHarness harness;
    constexpr int kFrames = 3;
    std::vector<std::vector<std::uint8_t>> frames;
    harness.setFrameObserver([&](int) { frames.push_back(PluginHarness::readDrawnFrame()); });
    harness.setCancelAfterFrame(kFrames);
    const tfw::ResultGroup group = harness.run(lumenProgramsDescriptor(), {{"interop", lx::JsonValue(false)}});
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& r = group.results().front();
    ASSERT_EQ(r.status(), tfw::Result::CANCELLED) << r.errorString();
    EXPECT_EQ(r.unit(), "mpixel/sec");
    ASSERT_EQ(frames.size(), std::size_t(kFrames));
    EXPECT_EQ(harness.frames(), kFrames);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < frames.back().size(); i += 4)
        colours.insert(frames.back()[i] | frames.back()[i + 1] << 8 | frames.back()[i + 2] << 16);
    EXPECT_GT(colours.size(), 100u) << "a blank frame";
    const double first = frameDifference(frames[0], frames[1]), last = frameDifference(frames[1], frames[2]);
    std::printf("mean step of a colour byte: frame 1 to 2 %g, frame 2 to 3 %g\n", first, last);
    EXPECT_GT(first, 0.0);
    EXPECT_LT(last, 0.75 * first) << "frame 1 to 2: " << first << ", frame 2 to 3: " << last;
    qb::testing::savePicture(frames.front(), PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                             "cu_lumen_first_frame.png", true);
    qb::testing::savePicture(frames.back(), PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                             "cu_lumen_last_frame.png", true);
}
