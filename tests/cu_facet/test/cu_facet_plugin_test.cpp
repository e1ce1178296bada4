// cu_facet through the program's TestRunner with a real OpenGL context: its exports and
// descriptors, and on this machine's own loader (no CUDA driver) the set-up's failure.
#include <gtest/gtest.h>

#include <utility>

#include "qb/testing/cuda_plugin_checks.h"

using qb::testing::expectACudaDescriptor;
using qb::testing::expectOnlyTheFactoryExported;
using qb::testing::expectTheLoadersErrorWithoutADriver;
using qb::testing::PluginHarness;

TEST(CuFacetPlugin, ExportsOnlyItsFactory) { expectOnlyTheFactoryExported("cu_facet"); }

TEST(CuFacetPlugin, TheBuiltInDescriptorsNameThePlugInAndTheirLevels)
{
    for (const auto& [id, level] : {std::pair<const char*, double>{"cu_facet_l3", 3}, {"cu_facet_l5", 5}}) {
        const tfw::Descriptor d = expectACudaDescriptor(id, "cu_facet");
        EXPECT_EQ(d.rawConfigNumber("snake"), level) << id;
        EXPECT_EQ(d.rawConfigNumber("trunk"), level) << id;
    }
}

TEST(CuFacetPlugin, WithoutADriverTheSetUpFailsWithTheLoadersError)
{
    if (PluginHarness::cudaDriverPresent()) GTEST_SKIP() << "this machine has a CUDA driver";
    expectTheLoadersErrorWithoutADriver("cu_facet_l3", "QB_SubdivHost::appInitialize");
}
