/*
 * Checks the graphics contexts as far as they work without a window system or driver: the
 * interface's default, the Vulkan and Direct3D contexts, and the EGL context before it is started
 * or in Vulkan mode. The window handles are made-up numbers that must come back unchanged.
 * Contexts with nothing to bind or swap share expectAlwaysSucceeds(), while the unstarted EGL
 * context must refuse the same calls.
 */
#include <gtest/gtest.h>

#include "graphics/dx_bare_graphics_context.h"
#include "graphics/dx_win32_graphics_context.h"
#include "graphics/egl_graphics_context.h"
#include "graphics/vulkan_graphics_context.h"
#include "lx/testing/log_capture.h"

using lx::testing::LogCapture;


namespace {

// A context that leaves isValid to the interface.
class MinimalContext : public GraphicsContext {
public:
    bool makeCurrent() override { return true; }
    bool detachThread() override { return true; }
    bool swapBuffers() override { return true; }
    std::int32_t contextType() override { return OPENGL; }
    std::int32_t majorVersion() override { return 1; }
    std::int32_t minorVersion() override { return 0; }
    bool hasFlag(int) override { return false; }
};

// Zero, single bits, the combination 3, all bits set (-1) and the largest int. Zero matters most:
// a real bit test would answer false for it.
const int kAnyFlags[] = {0, 1, 2, 3, 4, 8, 16, 32, 64, -1, 0x7fffffff};

void expectAlwaysSucceeds(GraphicsContext& context)
{
    EXPECT_TRUE(context.isValid());
    EXPECT_TRUE(context.makeCurrent());
    EXPECT_TRUE(context.swapBuffers());
    EXPECT_TRUE(context.detachThread());
    for (int flag : kAnyFlags) EXPECT_TRUE(context.hasFlag(flag)) << flag;
}

}  // namespace

TEST(GraphicsContextInterface, IsValidDefaultsToFalse)
{
    MinimalContext context;
    GraphicsContext& base = context;
    EXPECT_FALSE(base.isValid());
}

TEST(VulkanGraphicsContext, ReportsVulkanOneZeroAndEveryFlag)
{
    VulkanGraphicsContext plain;
    WindowsVulkanGraphicsContext windowed(0x2a00005);
    // The casts give both pointers the same type, without which the braced list would not compile.
    for (GraphicsContext* context : {static_cast<GraphicsContext*>(&plain), static_cast<GraphicsContext*>(&windowed)}) {
        expectAlwaysSucceeds(*context);
        EXPECT_EQ(context->contextType(), GraphicsContext::VULKAN);
        EXPECT_EQ(context->majorVersion(), 1);
        EXPECT_EQ(context->minorVersion(), 0);
    }
    EXPECT_EQ(windowed.nativeWindow(), 0x2a00005u);
}

TEST(DxBareGraphicsContext, ReportsWhatItWasGiven)
{
    DxBareGraphicsContext context(77, 12, 0, GraphicsContext::DIRECT3D12);
    expectAlwaysSucceeds(context);
    // The literal pins the numeric value of DIRECT3D12; a comparison with the enumerator would not
    // notice a change of that value.
    EXPECT_EQ(context.contextType(), 64);
    EXPECT_EQ(context.majorVersion(), 12);
    EXPECT_EQ(context.minorVersion(), 0);
    EXPECT_EQ(context.nativeWindow(), 77u);

    DxBareGraphicsContext other(0, 11, 1, 4);
    EXPECT_EQ(other.contextType(), 4);
    EXPECT_EQ(other.majorVersion(), 11);
    EXPECT_EQ(other.minorVersion(), 1);
}

#ifndef _WIN32
TEST(DxWin32GraphicsContext, IsNotAvailableHere)
{
    lx::Result result;
    // With an ordinary result the failure comes back as a null pointer and a message in result.
    EXPECT_EQ(createDxWin32GraphicsContext(1, "Adapter;123", true, result), nullptr);
    EXPECT_FALSE(result.ok());
    EXPECT_STREQ(result.what(), "Direct3D 11 is not available on this platform");

    // The shared throwing result turns the same failure into an exception.
    EXPECT_THROW(createDxWin32GraphicsContext(1, "", false, lx::Result::s_throwingResult), std::runtime_error);
}
#endif

TEST(EGLGraphicsContext, UnstartedIsInvalidAndRefusesWork)
{
    EGLGraphicsContext context;
    EXPECT_FALSE(context.isValid());
    EXPECT_EQ(context.contextType(), GraphicsContext::OPENGL_ES);
    // Until a context has been created both versions read -1, which no real version can be.
    EXPECT_EQ(context.majorVersion(), -1);
    EXPECT_EQ(context.minorVersion(), -1);
    EXPECT_FALSE(context.makeCurrent());
    EXPECT_FALSE(context.detachThread());
    EXPECT_FALSE(context.swapBuffers());
    for (int flag : kAnyFlags) EXPECT_FALSE(context.hasFlag(flag)) << flag;

    EGLGraphicsContext formatted(GraphicsFormat(8, 8, 8, 0, 24, 0, 0, true));
    EXPECT_TRUE(formatted.format().bestMatch);
    EXPECT_EQ(formatted.format().depth, 24);
    // The default-constructed context still has depth 16, so the 24 above came from the format
    // passed in.
    EXPECT_EQ(context.format().depth, 16);
}

TEST(EGLGraphicsContext, VulkanModeNeedsNoEgl)
{
    LogCapture log;
    {
        EGLGraphicsContext context;
        // Vulkan mode reports this version back as it was set, instead of one obtained from a
        // driver.
        context.setVersion(3, 1);
        EXPECT_TRUE(context.initVulkan(0x400001));
        EXPECT_TRUE(log.contains(lx::log::kInfo, "Initializing Vulkan context"));
        EXPECT_TRUE(context.isValid());
        EXPECT_TRUE(context.makeCurrent());
        EXPECT_TRUE(context.swapBuffers());
        EXPECT_TRUE(context.detachThread());
        EXPECT_EQ(context.contextType(), GraphicsContext::VULKAN);
        EXPECT_EQ(context.majorVersion(), 3);
        EXPECT_EQ(context.minorVersion(), 1);
        EXPECT_FALSE(context.hasFlag(0));
        EXPECT_EQ(context.nativeWindow(), 0x400001u);
        log.clear();
        context.destroy();
        // In Vulkan mode destroy() leaves the context valid, unlike a started EGL context, which
        // becomes invalid.
        EXPECT_TRUE(context.isValid());
    }
    // Checked after the scope has ended, so that a message from the destructor would be caught
    // too. The text after << is evaluated only on failure, when the list has a front element.
    EXPECT_TRUE(log.messages().empty()) << log.messages().front().second;
}
