// cu_facet through the program's TestRunner with a real OpenGL context: its exports and
// descriptors, and on this machine's own loader (no CUDA driver) the set-up's failure.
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

TEST(CuFacetPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cu_facet")),
              (std::set<std::string>{"create_test_cu_facet"}));
}

TEST(CuFacetPlugin, TheBuiltInDescriptorsNameThePlugInAndTheirLevels)
{
    for (const auto& [id, level] : {std::pair<const char*, double>{"cu_facet_l3", 3}, {"cu_facet_l5", 5}}) {
        const tfw::Descriptor d = PluginHarness::builtinDescriptor(id);
        EXPECT_EQ(d.testId(), id);
        EXPECT_EQ(d.factoryMethod(), "cu_facet") << id;
        EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{"cu_facet"})) << id;
        EXPECT_EQ(d.environment().compute().type(), tfw::Compute::CU) << id;
        EXPECT_EQ(d.rawConfigNumber("snake"), level) << id;
        EXPECT_EQ(d.rawConfigNumber("trunk"), level) << id;
    }
}

TEST(CuFacetPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    PluginHarness harness;
    LogCapture log;
    const tfw::ResultGroup group = harness.run("cu_facet_l3");
    ASSERT_FALSE(group.results().empty());
    const tfw::Result& r = group.results().front();
    EXPECT_EQ(r.status(), tfw::Result::FAILED);
    EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
    EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                "library libcuda.so.1 could not be loaded"));
    EXPECT_FALSE(log.contains(3, "QB_SubdivHost::appInitialize")) << "the host is never set up";
    EXPECT_EQ(harness.frames(), 0);
}
