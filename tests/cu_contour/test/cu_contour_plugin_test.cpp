// cu_contour on this machine's own loader: the plug-in's one export, its two built-in
// descriptors, and through the program's TestRunner with a real OpenGL context the set-up
// failing with the loader's error (no CUDA driver here), drawing nothing.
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

namespace {

// The two built-in descriptors: the full and the halved volume.
const struct Variant {
    const char* testId;
    bool useHalf;
} kVariants[] = {{"cu_contour_128", true}, {"cu_contour_256", false}};

}  // namespace

TEST(CuContourPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cu_contour")),
              (std::set<std::string>{"create_test_cu_contour"}));
}

TEST(CuContourPlugin, BothBuiltInDescriptorsNameThePlugInOnCUDA)
{
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.testId);
        const tfw::Descriptor d = PluginHarness::builtinDescriptor(v.testId);
        EXPECT_EQ(d.testId(), v.testId);
        EXPECT_EQ(d.factoryMethod(), "cu_contour");
        EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{"cu_contour"}));
        EXPECT_EQ(d.environment().compute().type(), tfw::Compute::CU);
        EXPECT_EQ(d.environment().compute().configIndex(), 0);
        EXPECT_EQ(d.rawConfigBool("useHalf", !v.useHalf), v.useHalf);
    }
}

TEST(CuContourPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    PluginHarness harness;
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.testId);
        LogCapture log;
        const tfw::ResultGroup group = harness.run(v.testId, {{"iterCount", lx::JsonValue(2)}});
        ASSERT_EQ(group.results().size(), 1u);
        const tfw::Result& r = group.results().front();
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
        EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                    "library libcuda.so.1 could not be loaded"));
        EXPECT_FALSE(log.contains(3, "QB_LSSegHost::appInitialize")) << "the host is never set up";
        EXPECT_EQ(harness.frames(), 0);
    }
}
