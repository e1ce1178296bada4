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

// The built-in descriptor of descriptorId names the plug-in as its factory and library, on
// CUDA device 0; returned for the test's own fields.
inline tfw::Descriptor expectACudaDescriptor(const std::string& descriptorId, const std::string& plugin)
{
    SCOPED_TRACE(descriptorId);
    const tfw::Descriptor d = PluginHarness::builtinDescriptor(descriptorId);
    EXPECT_EQ(d.testId(), descriptorId);
    EXPECT_EQ(d.factoryMethod(), plugin);
    EXPECT_EQ(d.preloadLibs(), (std::vector<std::string>{plugin}));
    EXPECT_EQ(d.environment().compute().type(), tfw::Compute::CU);
    EXPECT_EQ(d.environment().compute().configIndex(), 0);
    return d;
}

inline void expectACudaDescriptor(const std::string& testId) { expectACudaDescriptor(testId, testId); }

// Without a CUDA driver, two runs of the descriptor in a row each fail their set-up with the
// loader's error and its message; the host (whose set-up logs hostSetUpLine) is never set up,
// nothing is drawn, and the result carries the CUDA compute type.
inline void expectTheLoadersErrorWithoutADriver(const tfw::Descriptor& descriptor, const std::string& hostSetUpLine)
{
    PluginHarness harness;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(descriptor.testId() + " round " + std::to_string(round));
        lx::testing::LogCapture log;
        const tfw::ResultGroup group = harness.run(descriptor, {{"iterCount", lx::JsonValue(3)}});
        ASSERT_FALSE(group.results().empty());
        const tfw::Result& r = group.results().front();
        EXPECT_EQ(r.status(), tfw::Result::FAILED);
        EXPECT_EQ(r.errorString(), "ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT");
        EXPECT_TRUE(log.contains(5, "appInit: ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT"));
        EXPECT_TRUE(log.contains(5, "[TestBaseCU] ERROR_CU_ENVIRONMENT_CREATION_CUDAW_INIT: the CUDA driver "
                                    "library libcuda.so.1 could not be loaded"));
        EXPECT_FALSE(log.contains(3, hostSetUpLine)) << "the host is never set up";
        EXPECT_EQ(harness.lastDescriptor().testId(), descriptor.testId());
        EXPECT_EQ(r.descriptor().environment().compute().type(), tfw::Compute::CU);
        EXPECT_EQ(harness.frames(), 0);
    }
}

// The same for a built-in descriptor.
inline void expectTheLoadersErrorWithoutADriver(const std::string& testId, const std::string& hostSetUpLine)
{
    expectTheLoadersErrorWithoutADriver(PluginHarness::builtinDescriptor(testId), hostSetUpLine);
}

}  // namespace testing
}  // namespace qb
