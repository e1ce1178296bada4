#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace ocean_testing {

// Runs an ocean plug-in through the program's TestRunner for a few frames with interop off
// and checks the run: OK with a positive finite score and a compute chart, every frame
// drawn, the first frame not blank and the last one moved on from it. The first and last
// frames are saved as "<testId>_plugin_frame<index>.png".
inline void expectAMovingOceanRun(const std::string& testId)
{
    using qb::testing::PluginHarness;
    constexpr int kFrames = 6;
    PluginHarness harness;
    std::vector<std::vector<std::uint8_t>> frames;
    harness.setFrameObserver([&](int) { frames.push_back(PluginHarness::readDrawnFrame()); });
    const tfw::ResultGroup group = harness.run(testId, {{"iterCount", lx::JsonValue(kFrames)},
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

    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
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
                                 testId + "_plugin_frame" + std::to_string(f) + ".png", true);
}

}  // namespace ocean_testing
