// cu_swarm end to end on this machine's own loader: the program's TestRunner loads the
// plug-in from its built-in descriptors with a real OpenGL context; without a CUDA driver
// the test fails its set-up with the loader's error and draws nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lx/testing/dynamic_symbols.h"
#include "lx/testing/log_capture.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

using lx::testing::LogCapture;
using qb::testing::PluginHarness;

TEST(CuSwarmPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cu_swarm")),
              (std::set<std::string>{"create_test_cu_swarm"}));
}

TEST(CuSwarmPlugin, TheBuiltInDescriptorsNameThePlugInOnCUDAWithTheirBodyFiles)
{
    struct Case {
        const char* testId;
        double multiplier;
        const char* positions;
        const char* velocities;
    } cases[] = {{"cu_swarm_128k", 128, "bodyPos_128k.dat", "bodyVel_128k.dat"},
                 {"cu_swarm_1024k", 1024, "bodyPos_1024k.dat", "bodyVel_1024k.dat"}};
    for (const Case& c : cases) {
        const tfw::Descriptor d = PluginHarness::builtinDescriptor(c.testId);
        EXPECT_EQ(d.testId(), c.testId);
        EXPECT_EQ(d.factoryMethod(), "cu_swarm") << c.testId;
        EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{"cu_swarm"})) << c.testId;
        EXPECT_EQ(d.environment().compute().type(), tfw::Compute::CU) << c.testId;
        EXPECT_EQ(d.rawConfigNumber("bodyMultiplier"), c.multiplier) << c.testId;
        EXPECT_EQ(d.rawConfigString("posdata"), c.positions) << c.testId;
        EXPECT_EQ(d.rawConfigString("veldata"), c.velocities) << c.testId;
    }
}

TEST(CuSwarmPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    PluginHarness harness;
    LogCapture log;
    const tfw::ResultGroup group = harness.run("cu_swarm_128k", {{"iterCount", lx::JsonValue(3)}});
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& r = group.results().front();
    EXPECT_EQ(r.status(), tfw::Result::FAILED);
    EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
    EXPECT_TRUE(log.contains(5, "appInit: ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT"));
    EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                "library libcuda.so.1 could not be loaded"));
    EXPECT_FALSE(log.contains(3, "QB_NBodyHost::appInitialize")) << "the host is never set up";
    EXPECT_EQ(harness.lastDescriptor().testId(), "cu_swarm_128k");
    EXPECT_EQ(harness.frames(), 0);
}
