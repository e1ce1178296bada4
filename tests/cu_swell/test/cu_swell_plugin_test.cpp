// cu_swell end to end on this machine's own loader: the program's TestRunner loads the
// plug-in from its built-in descriptor with a real OpenGL context; without a CUDA driver the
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

// Compares whole sets, so an additional exported symbol fails the test just as a missing factory
// does.
TEST(CuSwellPlugin, ExportsOnlyItsFactory)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("cu_swell")),
              (std::set<std::string>{"create_test_cu_swell"}));
}

// The descriptor gives the factory as plain cu_swell, while the symbol the library exports carries
// the create_test_ prefix.
TEST(CuSwellPlugin, TheBuiltInDescriptorNamesThePlugInOnCUDA)
{
    const tfw::Descriptor d = PluginHarness::builtinDescriptor("cu_swell");
    EXPECT_EQ(d.testId(), "cu_swell");
    EXPECT_EQ(d.factoryMethod(), "cu_swell");
    EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{"cu_swell"}));
    EXPECT_EQ(d.environment().compute().type(), tfw::Compute::CU);
    EXPECT_EQ(d.environment().compute().configIndex(), 0);
}

TEST(CuSwellPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    // With a driver present the set-up would get past the loader, and the error expected below
    // would not appear.
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    PluginHarness harness;
    // The second round uses the same harness, to show that a failed set-up leaves nothing behind
    // that changes the next outcome.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A new capture for each round, so messages from the first cannot satisfy the second.
        LogCapture log;
        const tfw::ResultGroup group = harness.run("cu_swell", {{"iterCount", lx::JsonValue(3)}});
        // Fatal, because front() on an empty list is undefined.
        ASSERT_FALSE(group.results().empty());
        const tfw::Result& r = group.results().front();
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT"));
        EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                    "library libcuda.so.1 could not be loaded"));
        EXPECT_FALSE(log.contains(3, "QB_FFTHost::appInitialize")) << "the host is never set up";
        EXPECT_EQ(harness.lastDescriptor().testId(), "cu_swell");
        EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CU);
        // Three iterations were asked for, yet no frame may be drawn after the failed set-up.
        EXPECT_EQ(harness.frames(), 0);
    }
}
