#pragma once

// A flow plug-in's run of two clip frames through the program's TestRunner and the checks of
// its result and last drawn picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "qb/gl/fsq_tiled_renderer.h"
#include "qb/image.h"
#include "qb/image_files.h"
#include "qb/resources.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace flow_test {

// Distinct RGB values among the pixels of a window rectangle (rows from the top).
inline std::size_t colours(const qb::Image& frame, int x0, int y0, int w, int h)
{
    std::set<std::uint32_t> seen;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = frame.data() + (std::size_t(y) * frame.width() + x) * 4;
            seen.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    return seen.size();
}

// Two frames of the clip with the parameters given (without warm-up, the last picture
// dumped): OK with a positive finite score, both frames drawn, and the picture the decoded
// frame and the colour-coded flow letter-boxed in the window. The picture is kept as
// keptName.
inline void expectTwoFramesAndAColourCodedFlow(qb::testing::PluginHarness& harness, const std::string& testId,
                                               qb::testing::RawConfig parameters, const std::string& keptName)
{
    using qb::testing::PluginHarness;
    constexpr int kW = PluginHarness::kWidth;
    constexpr int kH = PluginHarness::kHeight;
    parameters.insert(parameters.begin(), {{"iterCount", lx::JsonValue(2)},
                                           {"warmup", lx::JsonValue(false)},
                                           {"dump", lx::JsonValue(true)}});
    const tfw::ResultGroup group = harness.run(testId, parameters);
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& r = group.results().front();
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
    const std::string kept = harness.writePath() + "/" + keptName;
    std::rename(file.c_str(), kept.c_str());
    qb::testing::keepPicture(kept);
}

}  // namespace flow_test
