/*
 * Runs the built probe program and the in-process collector one after the other and expects the
 * same OpenGL section from both. It needs a machine where OpenGL can be opened.
 */
#include <gtest/gtest.h>

#include "lx/testing/log_capture.h"
#include "sysinf/gl_info_collector.h"
#include "sysinf/gl_probe.h"

TEST(GlProbeProgram, ItsSectionIsTheOneTheCollectorFindsInProcess)
{
    // Stands before both runs, because the count at the end expects one "GLFW init" passed on by
    // take() and one logged by the collector here.
    lx::testing::LogCapture log;
    sysinf::GlProbeChild child(GL_PROBE_PROGRAM);
    ASSERT_TRUE(child.started());
    sysinf::SystemInfo probed;
    child.take(probed);
    sysinf::SystemInfo here;
    sysinf::collectDesktopGlInfo(here.gl, here.hasGl);

    // Ends the test when this process finds no OpenGL, since there is then nothing to compare
    // with.
    ASSERT_TRUE(here.hasGl);
    EXPECT_TRUE(probed.hasGl) << testing::PrintToString(log.lines());
    EXPECT_EQ(probed.gl.renderer, here.gl.renderer);
    EXPECT_EQ(probed.gl.version, here.gl.version);
    EXPECT_EQ(probed.gl.majorVersion, here.gl.majorVersion);
    EXPECT_EQ(probed.gl.minorVersion, here.gl.minorVersion);
    EXPECT_EQ(probed.gl.extensions, here.gl.extensions);
    EXPECT_EQ(probed.gl.limits, here.gl.limits);
    EXPECT_EQ(probed.gl.maxComputeWorkGroupSize, here.gl.maxComputeWorkGroupSize);
    EXPECT_EQ(probed.gl.shaderBinaryFormats, here.gl.shaderBinaryFormats);
    EXPECT_FALSE(probed.gl.extensions.empty());
    // the probe's own messages reach this process's log
    EXPECT_EQ(log.linesContaining("GLFW init").size(), 2u) << testing::PrintToString(log.lines());
}
