// The cl_flow plug-in end to end on this machine's driver (PoCL) through the program's
// TestRunner, with a few frames of the staged clip.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cl_flow_testing/plugin_run.h"
#include "drivers/testing/cpu_device_setting.h"
#include "lx/testing/dynamic_symbols.h"
#include "qb/testing/plugin_harness.h"

using qb::testing::PluginHarness;

namespace {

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
    flow_test::expectTwoFramesAndAColourCodedFlow(harness, "cl_flow", {{"mode", lx::JsonValue(GetParam().mode)}},
                                                  std::string("cl_flow_frame_") + GetParam().name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Modes, ClFlowPluginMode,
                         ::testing::Values(ModeCase{"images", 2}, ModeCase{"buffers", 1}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });
