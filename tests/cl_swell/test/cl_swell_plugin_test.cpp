// cl_swell end to end: the program's TestRunner loads the plug-in, runs a few frames on the
// OpenCL device with a real OpenGL context, and the frames are read back as drawn.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lx/testing/dynamic_symbols.h"
#include "ocean_testing/plugin_run.h"
#include "qb/testing/plugin_harness.h"

namespace {

using qb::testing::PluginHarness;

TEST(ClSwellPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cl_swell")),
              (std::set<std::string>{"create_test_cl_swell"}));
}

TEST(ClSwellPlugin, RunsOnTheOpenCLDeviceAndDrawsAMovingOcean) { ocean_testing::expectAMovingOceanRun("cl_swell"); }

}  // namespace
