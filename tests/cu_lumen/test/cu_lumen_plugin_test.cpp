// cu_lumen end to end on this machine's own loader: the program's TestRunner loads the
// plug-in from its built-in descriptor with a real OpenGL context; without a CUDA driver the
// test fails its set-up with the loader's error and draws nothing.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "lx/testing/dynamic_symbols.h"
#include "lx/testing/log_capture.h"
#include "qb/testing/plugin_harness.h"
#include "lumen_descriptor.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

using lx::testing::LogCapture;
using qb::testing::PluginHarness;


TEST(CuLumenPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cu_lumen")),
              (std::set<std::string>{"create_test_cu_lumen"}));
}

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

TEST(CuLumenPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    PluginHarness harness;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LogCapture log;
        const tfw::ResultGroup group = harness.run(lumenProgramsDescriptor(), {{"iterCount", lx::JsonValue(2)}});
        ASSERT_FALSE(group.results().empty());
        const tfw::Result& r = group.results().front();
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT"));
        EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                    "library libcuda.so.1 could not be loaded"));
        EXPECT_FALSE(log.contains(3, "QB_VCMHost::appInitialize")) << "the host is never set up";
        EXPECT_EQ(harness.lastDescriptor().testId(), "cu_lumen");
        // the service fills in the configuration's API in place of the unread type
        EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CU);
        EXPECT_EQ(harness.frames(), 0);
    }
}
