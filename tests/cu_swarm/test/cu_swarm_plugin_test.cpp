// cu_swarm end to end on this machine's own loader: the program's TestRunner loads the
// plug-in from its built-in descriptors with a real OpenGL context; without a CUDA driver
// the test fails its set-up with the loader's error and draws nothing.
#include <gtest/gtest.h>

#include "qb/testing/cuda_plugin_checks.h"

using qb::testing::expectACudaDescriptor;
using qb::testing::expectOnlyTheFactoryExported;
using qb::testing::expectTheLoadersErrorWithoutADriver;
using qb::testing::PluginHarness;

TEST(CuSwarmPlugin, ExportsOnlyItsFactory) { expectOnlyTheFactoryExported("cu_swarm"); }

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
        const tfw::Descriptor d = expectACudaDescriptor(c.testId, "cu_swarm");
        EXPECT_EQ(d.rawConfigNumber("bodyMultiplier"), c.multiplier) << c.testId;
        EXPECT_EQ(d.rawConfigString("posdata"), c.positions) << c.testId;
        EXPECT_EQ(d.rawConfigString("veldata"), c.velocities) << c.testId;
    }
}

TEST(CuSwarmPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    expectTheLoadersErrorWithoutADriver("cu_swarm_128k", "QB_NBodyHost::appInitialize");
}
