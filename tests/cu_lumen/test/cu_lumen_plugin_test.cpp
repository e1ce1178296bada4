// cu_lumen end to end on this machine's own loader: the program's TestRunner loads the
// plug-in from its built-in descriptor with a real OpenGL context; without a CUDA driver the
// test fails its set-up with the loader's error and draws nothing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lumen_descriptor.h"
#include "qb/testing/cuda_plugin_checks.h"

using qb::testing::PluginHarness;

TEST(CuLumenPlugin, ExportsOnlyItsFactory) { qb::testing::expectOnlyTheFactoryExported("cu_lumen"); }

TEST(CuLumenPlugin, TheBuiltInDescriptorNamesThePlugInWithItsComputeTypeUnread)
{
    EXPECT_THROW(PluginHarness::builtinDescriptor("cu_lumen"), std::runtime_error) << "a strict reader refuses it";
    const tfw::Descriptor d = lumenProgramsDescriptor();
    EXPECT_EQ(d.testId(), "cu_lumen");
    EXPECT_EQ(d.factoryMethod(), "cu_lumen");
    EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{"cu_lumen"}));
    EXPECT_EQ(d.dataPrefix(), "qb");
    EXPECT_EQ(d.environment().compute().type(), tfw::Compute::UNSET);
}

// the service fills in the configuration's API in place of the unread type
TEST(CuLumenPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    qb::testing::expectTheLoadersErrorWithoutADriver(lumenProgramsDescriptor(), "QB_VCMHost::appInitialize");
}
