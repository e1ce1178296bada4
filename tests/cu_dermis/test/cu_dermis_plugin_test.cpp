// cu_dermis end to end on this machine's own loader: the program's TestRunner loads the
// plug-in from its built-in descriptors with a real OpenGL context; without a CUDA driver the
// test fails its set-up with the loader's error and draws nothing.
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

TEST(CuDermisPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cu_dermis")),
              (std::set<std::string>{"create_test_cu_dermis"}));
}

TEST(CuDermisPlugin, TheBuiltInDescriptorsNameThePlugInOnCUDAWithTheirCameras)
{
    struct Case {
        const char* id;
        bool threeCamera;
    };
    for (const Case& c : {Case{"cu_dermis_1cam", false}, Case{"cu_dermis_3cam", true}}) {
        SCOPED_TRACE(c.id);
        const tfw::Descriptor d = PluginHarness::builtinDescriptor(c.id);
        EXPECT_EQ(d.testId(), c.id);
        EXPECT_EQ(d.factoryMethod(), "cu_dermis");
        EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{"cu_dermis"}));
        EXPECT_EQ(d.environment().compute().type(), tfw::Compute::CU);
        EXPECT_EQ(d.environment().compute().configIndex(), 0);
        EXPECT_EQ(d.rawConfigBool("threeCamera"), c.threeCamera);
    }
}

TEST(CuDermisPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    PluginHarness harness;
    for (const char* id : {"cu_dermis_1cam", "cu_dermis_3cam"}) {
        SCOPED_TRACE(id);
        LogCapture log;
        const tfw::ResultGroup group = harness.run(id, {});
        ASSERT_FALSE(group.results().empty());
        const tfw::Result& r = group.results().front();
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT"));
        EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                    "library libcuda.so.1 could not be loaded"));
        EXPECT_FALSE(log.contains(3, "QB_SSSHost::appInitialize")) << "the host is never set up";
        EXPECT_EQ(harness.lastDescriptor().testId(), id);
        EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CU);
        EXPECT_EQ(harness.frames(), 0);
    }
}
