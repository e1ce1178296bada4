// The cl_flow plug-in end to end on this machine's driver (PoCL) through the program's
// TestRunner, with a few frames of the staged clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "drivers/testing/cpu_device_setting.h"
#include "lx/testing/dynamic_symbols.h"
#include "qb/gl/fsq_tiled_renderer.h"
#include "qb/image.h"
#include "qb/image_files.h"
#include "qb/resources.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"

using qb::testing::PluginHarness;

namespace {

constexpr int kW = PluginHarness::kWidth;
constexpr int kH = PluginHarness::kHeight;

const tfw::Result& first(const tfw::ResultGroup& g) { return g.results().at(0); }

// Distinct RGB values among the pixels of a window rectangle (rows from the top).
std::size_t colours(const qb::Image& frame, int x0, int y0, int w, int h)
{
    std::set<std::uint32_t> seen;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = frame.data() + (std::size_t(y) * kW + x) * 4;
            seen.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    return seen.size();
}

class ClFlowPlugin : public ::testing::Test {
protected:
    CpuDeviceSetting cpu{"1"};
    PluginHarness harness;
};

}  // namespace

TEST_F(ClFlowPlugin, ExportsOnlyItsFactory)
{
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_flow")), std::set<std::string>{"create_test_cl_flow"});
}

// The calculator's kernels on images (the default) or on buffers ("mode" 1).
struct ModeCase {
    const char* name;
    int mode;
};

class ClFlowPluginMode : public ClFlowPlugin, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ClFlowPluginMode, TwoFramesOfTheClipGiveAScoreAndAColourCodedFlow)
{
    const tfw::ResultGroup group =
        harness.run("cl_flow", {{"iterCount", 2}, {"warmup", false}, {"dump", true}, {"mode", GetParam().mode}});
    const tfw::Result& r = first(group);
    ASSERT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    EXPECT_EQ(r.unit(), "mpixel/sec");
    EXPECT_GT(r.score(), 0.0);
    EXPECT_TRUE(std::isfinite(r.score()));
    EXPECT_EQ(harness.frames(), 2);

    // the last drawn picture: frame and flow tiles letter-boxed in the window
    qb::Resources::instance().setReadPath(harness.writePath());
    const qb::Image frame = qb::loadPNG("tvl1_frame.png", false);
    ASSERT_EQ(frame.format(), qb::Image::RGBA8);
    ASSERT_EQ(frame.width(), kW);
    ASSERT_EQ(frame.height(), kH);
    const qb::gl::Viewport v = qb::gl::FSQTiledRenderer::tiledViewport(1280, 720, kW, kH, 0);
    const int top = kH - v.y - v.height;
    EXPECT_EQ(colours(frame, 0, 0, kW, top), 1u) << "black bar above";
    EXPECT_GT(colours(frame, v.x, top, v.width / 2, v.height), 50u) << "the decoded frame";
    EXPECT_GT(colours(frame, v.x + v.width / 2, top, v.width / 2, v.height), 20u) << "the colour-coded flow";
    const std::string file = harness.writePath() + "/tvl1_frame.png";
    const std::string kept = harness.writePath() + "/cl_flow_frame_" + GetParam().name + ".png";
    std::rename(file.c_str(), kept.c_str());
    qb::testing::keepPicture(kept);
}

INSTANTIATE_TEST_SUITE_P(Modes, ClFlowPluginMode,
                         ::testing::Values(ModeCase{"images", 2}, ModeCase{"buffers", 1}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });
