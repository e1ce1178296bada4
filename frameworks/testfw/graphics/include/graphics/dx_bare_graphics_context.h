#pragma once

#include "graphics/graphics_context.h"
#include "graphics/native_window.h"

// The context of a test that does all its Direct3D work itself: it creates and presents
// nothing, every operation succeeds, and it reports the version and type it was given.
class DxBareGraphicsContext : public GraphicsContext {
public:
    DxBareGraphicsContext(NativeWindowHandle window, std::int32_t major, std::int32_t minor, std::int32_t type)
        : window_(window), major_(major), minor_(minor), type_(type)
    {
    }
    ~DxBareGraphicsContext() override = default;

    NativeWindowHandle nativeWindow() const { return window_; }

    bool isValid() override { return true; }
    bool makeCurrent() override { return true; }
    bool detachThread() override { return true; }
    bool swapBuffers() override { return true; }
    std::int32_t contextType() override { return type_; }
    std::int32_t majorVersion() override { return major_; }
    std::int32_t minorVersion() override { return minor_; }
    bool hasFlag(int) override { return true; }

private:
    NativeWindowHandle window_;
    std::int32_t major_;
    std::int32_t minor_;
    std::int32_t type_;
};
