#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "qb_testing/plugin_harness.h"

using qb::testing::PluginHarness;

TEST(ClContourPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(PluginHarness::dynamicExports(harness.pluginFile("cl_contour")),
              std::set<std::string>{"create_test_cl_contour"});
}

// The built-in half-size descriptor with two frames on PoCL (no GL sharing: the host-copy
// path), through the program's TestRunner.
TEST(ClContourPlugin, RunsEndToEnd)
{
    PluginHarness harness;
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
}
