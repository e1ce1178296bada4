#pragma once

// Checks shared by the CUDA plug-ins' tests on this machine's own loader.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lx/testing/dynamic_symbols.h"
#include "lx/testing/log_capture.h"
#include "qb/testing/plugin_harness.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace qb {
namespace testing {

// The plug-in exports only create_test_<testId>.
inline void expectOnlyTheFactoryExported(const std::string& testId)
{
    PluginHarness harness;
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile(testId)), (std::set<std::string>{"create_test_" + testId}));
}

// The built-in descriptor names the plug-in as its factory and library, on CUDA device 0.
inline void expectACudaDescriptor(const std::string& testId)
{
    const tfw::Descriptor d = PluginHarness::builtinDescriptor(testId);
    EXPECT_EQ(d.testId(), testId);
    EXPECT_EQ(d.factoryMethod(), testId);
    EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{testId}));
    EXPECT_EQ(d.environment().compute().type(), tfw::Compute::CU);
    EXPECT_EQ(d.environment().compute().configIndex(), 0);
}

// Without a CUDA driver, two runs in a row each fail their set-up with the loader's error and
// its message; the host (whose set-up logs hostSetUpLine) is never set up, nothing is drawn.
inline void expectTheLoadersErrorWithoutADriver(const std::string& testId, const std::string& hostSetUpLine)
{
    PluginHarness harness;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lx::testing::LogCapture log;
        const tfw::ResultGroup group = harness.run(testId, {{"iterCount", lx::JsonValue(3)}});
        ASSERT_FALSE(group.results().empty());
        const tfw::Result& r = group.results().front();
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT"));
        EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                    "library libcuda.so.1 could not be loaded"));
        EXPECT_FALSE(log.contains(3, hostSetUpLine)) << "the host is never set up";
        EXPECT_EQ(harness.lastDescriptor().testId(), testId);
        EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CU);
        EXPECT_EQ(harness.frames(), 0);
    }
}

}  // namespace testing
}  // namespace qb
