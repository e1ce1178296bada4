// cu_dermis end to end on the executing test driver: the program's TestRunner loads the
// plug-in, which loads the bear scene, traces it through the CUDA module as the driver runs it
// (compiled as C++ on the host's cores) for its fixed compute time with a real OpenGL context,
// and the frames are read back as drawn: a full run of each built-in descriptor.
#include <gtest/gtest.h>

#include "qb/testing/plugin_harness.h"
#include "sss_testing/plugin_run.h"

using qb::testing::PluginHarness;

namespace {

// A full run of the built-in descriptor through the test driver.
void runOnTheTestDriver(const char* testId)
{
    ASSERT_TRUE(PluginHarness::cudaDriverPresent()) << "the test driver is not on the library path";
    PluginHarness harness;
    sss_testing::run(harness, testId);
}

}  // namespace

// A full run each, as plain tests: CTest keeps their timings (not those of parameterised
// tests here) and starts the long ones first.
TEST(CuDermisPluginOnTheTestDriver, OneCameraScoresAndDrawsItsView) { runOnTheTestDriver("cu_dermis_1cam"); }

TEST(CuDermisPluginOnTheTestDriver, ThreeCamerasScoreAndDrawTheirViews) { runOnTheTestDriver("cu_dermis_3cam"); }
