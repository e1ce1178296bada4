// cu_swell end to end on the executing test CUDA driver: the program's TestRunner runs the
// plug-in with a real OpenGL context and the frames are read back as drawn.
#include <gtest/gtest.h>

#include "ocean_testing/plugin_run.h"

TEST(CuSwellPluginOnTheTestDriver, RunsAndDrawsAMovingOcean) { ocean_testing::expectAMovingOceanRun("cu_swell"); }
