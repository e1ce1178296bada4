// cl_dermis end to end: the program's TestRunner loads the plug-in, which loads the bear
// scene, traces it on the OpenCL device for its fixed compute time with a real OpenGL
// context, and the frames are read back as drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "lx/testing/dynamic_symbols.h"
#include "qb/testing/pictures.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/result.h"

namespace {

using qb::testing::PluginHarness;

TEST(ClDermisPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_dermis")),
              (std::set<std::string>{"create_test_cl_dermis"}));
}

// The two built-in tests: one camera (a portrait image shown turned) and three.
class ClDermisRun : public ::testing::TestWithParam<const char*> {};

TEST_P(ClDermisRun, ScoresEvaluatedSamplesAndDrawsTheLitBear)
{
    PluginHarness harness;
    std::vector<std::vector<std::uint8_t>> frames;
    harness.setFrameObserver([&](int) { frames.push_back(PluginHarness::readDrawnFrame()); });
    const tfw::ResultGroup group = harness.run(GetParam(), {{"interop", lx::JsonValue(false)}});
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& result = group.results().front();
    ASSERT_EQ(result.status(), tfw::Result::OK) << result.errorString();
    EXPECT_GT(result.score(), 0.0);
    EXPECT_TRUE(std::isfinite(result.score()));
    EXPECT_EQ(result.unit(), "Msample/sec");
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(result.computeResult().iterationCount(), static_cast<std::int32_t>(frames.size()));

    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < frames.back().size(); i += 4)
        colours.insert(frames.back()[i] | frames.back()[i + 1] << 8 | frames.back()[i + 2] << 16);
    EXPECT_GT(colours.size(), 100u) << "a blank frame";
    qb::testing::savePicture(frames.back(), PluginHarness::kWidth, PluginHarness::kHeight, harness.writePath(),
                             std::string(GetParam()) + "_last_frame.png", true);
}

INSTANTIATE_TEST_SUITE_P(BuiltInTests, ClDermisRun, ::testing::Values("cl_dermis_1cam", "cl_dermis_3cam"));

}  // namespace
