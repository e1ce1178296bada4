#pragma once

#include "graphics/graphics_context.h"
#include "graphics/native_window.h"

// The context of a Vulkan test: creates no Vulkan object, every operation succeeds and the
// version is 1.0. All Vulkan work is the test's own.
class VulkanGraphicsContext : public GraphicsContext {
public:
    ~VulkanGraphicsContext() override = default;
    bool isValid() override { return true; }
    bool makeCurrent() override { return true; }
    bool detachThread() override { return true; }
    bool swapBuffers() override { return true; }
    std::int32_t contextType() override { return VULKAN; }
    std::int32_t majorVersion() override { return 1; }
    std::int32_t minorVersion() override { return 0; }
    bool hasFlag(int) override { return true; }
};

// A Vulkan context that also carries the native window of the page's child widget (not owned).
class WindowsVulkanGraphicsContext : public VulkanGraphicsContext {
public:
    explicit WindowsVulkanGraphicsContext(NativeWindowHandle window) : window_(window) {}
    ~WindowsVulkanGraphicsContext() override = default;

    NativeWindowHandle nativeWindow() const { return window_; }

private:
    NativeWindowHandle window_;
};
