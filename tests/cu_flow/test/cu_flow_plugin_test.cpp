// cu_flow end to end on this machine's own loader: the program's TestRunner loads the plug-in
// from its built-in descriptor with a real OpenGL context; without a CUDA driver the test
// fails its set-up with the loader's error and draws nothing.
#include <gtest/gtest.h>

#include "qb/testing/cuda_plugin_checks.h"
#include "qb/testing/plugin_harness.h"

TEST(CuFlowPlugin, ExportsOnlyItsFactory) { qb::testing::expectOnlyTheFactoryExported("cu_flow"); }

TEST(CuFlowPlugin, TheBuiltInDescriptorNamesThePlugInOnCUDA) { qb::testing::expectACudaDescriptor("cu_flow"); }

TEST(CuFlowPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (qb::testing::PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    qb::testing::expectTheLoadersErrorWithoutADriver("cu_flow", "QB_TVL1Host::appInitialize");
}
