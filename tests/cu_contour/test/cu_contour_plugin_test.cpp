// cu_contour on this machine's own loader: the plug-in's one export, its two built-in
// descriptors, and through the program's TestRunner with a real OpenGL context the set-up
// failing with the loader's error (no CUDA driver here), drawing nothing.
#include <gtest/gtest.h>

#include <utility>

#include "qb/testing/cuda_plugin_checks.h"

using qb::testing::expectACudaDescriptor;
using qb::testing::expectOnlyTheFactoryExported;
using qb::testing::expectTheLoadersErrorWithoutADriver;
using qb::testing::PluginHarness;

TEST(CuContourPlugin, ExportsOnlyItsFactory) { expectOnlyTheFactoryExported("cu_contour"); }

TEST(CuContourPlugin, BothBuiltInDescriptorsNameThePlugInOnCUDA)
{
    // the full and the halved volume
    for (const auto& [id, useHalf] : {std::pair<const char*, bool>{"cu_contour_128", true}, {"cu_contour_256", false}})
        EXPECT_EQ(expectACudaDescriptor(id, "cu_contour").rawConfigBool("useHalf", !useHalf), useHalf) << id;
}

TEST(CuContourPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    expectTheLoadersErrorWithoutADriver("cu_contour_128", "QB_LSSegHost::appInitialize");
    expectTheLoadersErrorWithoutADriver("cu_contour_256", "QB_LSSegHost::appInitialize");
}
