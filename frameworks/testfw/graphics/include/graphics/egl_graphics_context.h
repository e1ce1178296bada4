#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics_context.h"
#include "graphics/native_window.h"

// An OpenGL ES context through EGL, on a native window or an off-screen pbuffer; or, in Vulkan
// mode, no EGL at all: only the window is recorded and the Vulkan context type reported.
// The EGL objects are owned and released by destroy() and the destructor.
class EGLGraphicsContext : public GraphicsContext {
public:
    EGLGraphicsContext() = default;
    explicit EGLGraphicsContext(const GraphicsFormat& format) : format_(format) {}
    ~EGLGraphicsContext() override;
    EGLGraphicsContext(const EGLGraphicsContext&) = delete;
    EGLGraphicsContext& operator=(const EGLGraphicsContext&) = delete;

    void setFormat(const GraphicsFormat& format) { format_ = format; }
    const GraphicsFormat& format() const { return format_; }
    // The OpenGL ES version to ask for.
    bool setVersion(int major, int minor);
    // Window mode: a bare eglChooseConfig instead of the format's chooser.
    void setUseDefaultChooseConfig(bool use) { useDefaultChooser_ = use; }
    // List every configuration and the chosen one in the log.
    void setPrintConfigs(bool print) { printConfigs_ = print; }

    // The starts leave the context current on the calling thread; false after a logged failure.
    bool init(NativeWindowHandle window);
    bool initPbuffer(int width, int height);
    bool initVulkan(NativeWindowHandle window);
    void destroy();

    std::string clientApisString();
    std::string vendorString();
    std::string extensionsString();
    std::string versionString();

    // As EGL reported them at the last start; -1 before.
    int surfaceWidth() const { return surfaceWidth_; }
    int surfaceHeight() const { return surfaceHeight_; }
    std::int32_t configId() const { return configId_; }
    int eglMajor() const { return eglMajor_; }
    int eglMinor() const { return eglMinor_; }
    // The attribute list given to eglCreateContext at the last start.
    const std::vector<std::int32_t>& contextAttributes() const { return contextAttributes_; }
    NativeWindowHandle nativeWindow() const { return window_; }

    bool isValid() override;
    bool makeCurrent() override;
    bool detachThread() override;
    bool swapBuffers() override;
    std::int32_t contextType() override { return vulkanMode_ ? VULKAN : OPENGL_ES; }
    std::int32_t majorVersion() override;
    std::int32_t minorVersion() override;
    bool hasFlag(int) override { return false; }

private:
    bool start(bool pbuffer, NativeWindowHandle window, int width, int height);
    bool openDisplay();
    void* chooseConfig();          // window mode, as the flags and the format say
    void* chooseConfigDefault(const std::int32_t* attributes);
    void* chooseFromAll(bool bestMatch);
    bool checkVersion();
    void printConfigList();

    NativeWindowHandle window_ = 0;
    void* display_ = nullptr;  // EGLDisplay
    void* config_ = nullptr;   // EGLConfig
    void* surface_ = nullptr;  // EGLSurface
    void* context_ = nullptr;  // EGLContext
    std::int32_t major_ = 1;
    std::int32_t minor_ = 0;
    GraphicsFormat format_;
    std::int32_t surfaceWidth_ = -1;
    std::int32_t surfaceHeight_ = -1;
    std::int32_t configId_ = 0;
    bool useDefaultChooser_ = false;
    bool pbufferMode_ = false;
    bool printConfigs_ = true;
    std::vector<std::int32_t> contextAttributes_;
    std::int32_t eglMajor_ = 1;
    std::int32_t eglMinor_ = 0;
    bool vulkanMode_ = false;
};
