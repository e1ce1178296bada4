// cu_flow end to end on the executing test CUDA driver: the program's TestRunner runs two
// frames of the staged clip with the descriptor's settings (interop asked for, which the
// test base turns off for a device without the OpenGL context).
#include <gtest/gtest.h>

#include "cl_flow_testing/plugin_run.h"
#include "qb/testing/plugin_harness.h"

TEST(CuFlowPluginOnTheTestDriver, TwoFramesOfTheClipGiveAScoreAndAColourCodedFlow)
{
    qb::testing::PluginHarness harness;
    flow_test::expectTwoFramesAndAColourCodedFlow(harness, "cu_flow", {}, "cu_flow_frame.png");
}
