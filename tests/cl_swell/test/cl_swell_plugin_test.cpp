// cl_swell end to end: the program's TestRunner loads the plug-in, runs a few frames on the
// OpenCL device with a real OpenGL context, and the frames are read back as drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "lx/testing/dynamic_symbols.h"
#include "qb/image.h"
#include "qb/image_files.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace {

using qb::testing::PluginHarness;

TEST(ClSwellPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_swell")),
              (std::set<std::string>{"create_test_cl_swell"}));
}

TEST(ClSwellPlugin, RunsOnTheOpenCLDeviceAndDrawsAMovingOcean)
{
    PluginHarness harness;
    std::vector<std::vector<std::uint8_t>> frames;
    harness.setFrameObserver([&](int) { frames.push_back(PluginHarness::readDrawnFrame()); });
    const tfw::ResultGroup group = harness.run("cl_swell", {{"iterCount", lx::JsonValue(6)},
                                                             {"interop", lx::JsonValue(false)},
                                                             {"collectInterval", lx::JsonValue(50)}});
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& result = group.results().front();
    ASSERT_EQ(result.status(), tfw::Result::OK) << result.errorString();
    EXPECT_GT(result.score(), 0.0);
    EXPECT_TRUE(std::isfinite(result.score()));
    EXPECT_EQ(result.unit(), "iterations/sec");
    EXPECT_FALSE(group.charts().empty());
    bool computeChart = false;
    for (const tfw::Chart& chart : group.charts())
        if (chart.values().size() == 1 && chart.values().front().values().size() >= 1) computeChart = true;
    EXPECT_TRUE(computeChart);

    ASSERT_EQ(frames.size(), 6u);
    // Not blank: many colours, and the first and the last frame differ in many pixels.
    std::set<std::uint32_t> colours;
    const std::vector<std::uint8_t>& first = frames.front();
    const std::vector<std::uint8_t>& last = frames.back();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) {
        colours.insert(first[i] | first[i + 1] << 8 | first[i + 2] << 16);
        if (first[i] != last[i] || first[i + 1] != last[i + 1] || first[i + 2] != last[i + 2]) ++changed;
    }
    EXPECT_GT(colours.size(), 300u);
    EXPECT_GT(changed, first.size() / 4 / 20);

    for (std::size_t f : {std::size_t(0), frames.size() - 1})
        qb::testing::savePicture(frames[f], PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                                 "cl_swell_plugin_frame" + std::to_string(f) + ".png", true);
}

}  // namespace
