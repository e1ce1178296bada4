// cu_dermis end to end on this machine's own loader: the program's TestRunner loads the
// plug-in from its built-in descriptors with a real OpenGL context; without a CUDA driver the
// test fails its set-up with the loader's error and draws nothing.
#include <gtest/gtest.h>

#include <utility>

#include "qb/testing/cuda_plugin_checks.h"

using qb::testing::expectACudaDescriptor;
using qb::testing::expectOnlyTheFactoryExported;
using qb::testing::expectTheLoadersErrorWithoutADriver;
using qb::testing::PluginHarness;

TEST(CuDermisPlugin, ExportsOnlyItsFactory) { expectOnlyTheFactoryExported("cu_dermis"); }

TEST(CuDermisPlugin, TheBuiltInDescriptorsNameThePlugInOnCUDAWithTheirCameras)
{
    for (const auto& [id, threeCamera] : {std::pair<const char*, bool>{"cu_dermis_1cam", false}, {"cu_dermis_3cam", true}})
        EXPECT_EQ(expectACudaDescriptor(id, "cu_dermis").rawConfigBool("threeCamera"), threeCamera) << id;
}

TEST(CuDermisPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    expectTheLoadersErrorWithoutADriver("cu_dermis_1cam", "QB_SSSHost::appInitialize");
    expectTheLoadersErrorWithoutADriver("cu_dermis_3cam", "QB_SSSHost::appInitialize");
}
