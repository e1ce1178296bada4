// The CUDA fixture plug-in end to end on this machine's own loader: the program's TestRunner
// loads it with a real OpenGL context; without a CUDA driver the test fails its set-up with
// the loader's error and the plug-in stays usable.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lx/testing/dynamic_symbols.h"
#include "lx/testing/log_capture.h"
#include "qb/testing/plugin_harness.h"

using lx::testing::LogCapture;
using qb::testing::PluginHarness;

namespace {

tfw::Descriptor fixtureDescriptor()
{
    tfw::Descriptor d = PluginHarness::builtinDescriptor("cl_swell");
    d.setTestId("cu_fixture");
    d.setFactoryMethod("cu_fixture");
    d.setPreloadLibs({"cu_fixture"});
    d.environment().compute().setConfigIndex(0);
    return d;
}

}  // namespace

TEST(CuFixturePlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness{FIXTURE_PLUGIN_DIR};
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cu_fixture")),
              std::set<std::string>{"create_test_cu_fixture"});
}

TEST(CuFixturePlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    PluginHarness harness{FIXTURE_PLUGIN_DIR};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LogCapture log;
        const tfw::ResultGroup group = harness.run(fixtureDescriptor());
        const tfw::Result& r = group.results().at(0);
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT"));
        EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                    "library libcuda.so.1 could not be loaded"));
        EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CU);
        EXPECT_EQ(harness.frames(), 0);
    }
}
