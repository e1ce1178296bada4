/*
 * Tests the built cl_contour plug-in from outside, through the plug-in harness and not through its
 * classes. One test looks at the symbols the shared library exports. The other runs the
 * cl_contour_128 descriptor for two frames, copies the second one out of OpenGL in a frame
 * observer, then checks the reported result first and the picture after it.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "lx/testing/dynamic_symbols.h"
#include "qb/image.h"
#include "qb/image_files.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "qb_lsseg_testing/frame_coverage.h"

using qb::testing::PluginHarness;

namespace {

constexpr int kWidth = PluginHarness::kWidth;
constexpr int kHeight = PluginHarness::kHeight;

// The read-back frame, saved for a look.
constexpr const char* kScreenshot = "cl_contour_frame.png";

}  // namespace

TEST(ClContourPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_contour")),
              std::set<std::string>{"create_test_cl_contour"});
}

// The built-in half-size descriptor with two frames on PoCL (no GL sharing: the host-copy
// path), through the program's TestRunner; the second frame is read back before its swap.
TEST(ClContourPlugin, RunsEndToEndAndDrawsTheSegmentedSurface)
{
    PluginHarness harness;
    std::vector<std::uint8_t> frame;
    harness.setFrameObserver([&](int presented) {
        // The observer is called for later frames too, so the count is compared for equality:
        // frame 2 is the last measured one, and showcase frames must not overwrite it.
        if (presented != 2) return;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        frame.resize(rows.size());
        const std::size_t stride = static_cast<std::size_t>(kWidth) * 4;
        // glReadPixels delivers the bottom row first, so output row 0 is copied from source row
        // kHeight - 1.
        for (int y = 0; y < kHeight; ++y)  // top row first
            std::copy_n(rows.data() + (kHeight - 1 - y) * stride, stride, frame.data() + y * stride);
    });
    const tfw::ResultGroup group = harness.run("cl_contour_128", {{"iterCount", 2}});

    ASSERT_EQ(group.results().size(), 1u);
    const tfw::Result& r = group.results()[0];
    ASSERT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    EXPECT_EQ(r.testId(), "cl_contour_128");
    EXPECT_EQ(r.unit(), "mvoxels/sec");
    EXPECT_EQ(r.computeResult().iterationCount(), 2);
    EXPECT_GT(r.score(), 0.0);
    EXPECT_TRUE(std::isfinite(r.score()));
    EXPECT_GT(harness.frames(), 2) << "the showcase follows the measured frames";
    RecordProperty("score", std::to_string(r.score()));

    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth) * kHeight * 4) << "no frame was read back";
    qb::testing::savePicture(frame, kWidth, kHeight, harness.writePath(), kScreenshot, false);
    const lsseg_testing::FrameCoverage c = lsseg_testing::frameCoverage(frame, kWidth, kHeight);
    // Both limits are fractions of the whole frame: at least 1/40 of its pixel count must be lit
    // in the centre, and less than 9/10 lit overall, so neither an empty nor a flooded picture
    // passes.
    EXPECT_GT(c.litCentre, kWidth * kHeight / 40) << "no surface in the middle of the frame (" << kScreenshot << ")";
    EXPECT_LT(c.lit, kWidth * kHeight * 9 / 10) << "the frame is not mostly background";
}
