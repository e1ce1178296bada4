// cu_dermis end to end on the executing test driver: the program's TestRunner loads the
// plug-in, which loads the bear scene, traces it through the CUDA module's text on PoCL for
// its fixed compute time with a real OpenGL context, and the frames are read back as drawn.
#include <gtest/gtest.h>

#include "qb/testing/plugin_harness.h"
#include "sss_testing/plugin_run.h"

using qb::testing::PluginHarness;

TEST(CuDermisPluginOnTheTestDriver, EachCameraSetUpScoresAndDrawsItsViews)
{
    ASSERT_TRUE(PluginHarness::cudaDriverPresent()) << "the test driver is not on the library path";
    PluginHarness harness;
    for (const char* id : {"cu_dermis_1cam", "cu_dermis_3cam"}) {
        SCOPED_TRACE(id);
        sss_testing::run(harness, id);
    }
}
