#pragma once

#include <cstdint>

#include "graphics/graphics_context.h"

struct GLFWwindow;

// The context of a GLFW window, with the API, version and flags the driver really gave.
class GLFWGraphicsContext : public GraphicsContext {
public:
    // Raises lx::RequireException for a null window. An owned window is destroyed with the context.
    GLFWGraphicsContext(GLFWwindow* window, bool owned);
    ~GLFWGraphicsContext() override;
    GLFWGraphicsContext(const GLFWGraphicsContext&) = delete;
    GLFWGraphicsContext& operator=(const GLFWGraphicsContext&) = delete;

    GLFWwindow* window() const { return window_; }

    bool isValid() override { return window_ != nullptr; }
    bool makeCurrent() override;
    bool detachThread() override;
    bool swapBuffers() override;
    std::int32_t contextType() override { return type_; }
    std::int32_t majorVersion() override { return major_; }
    std::int32_t minorVersion() override { return minor_; }
    bool hasFlag(int flag) override { return (flags_ & flag) != 0; }

private:
    GLFWwindow* window_;
    std::int32_t type_ = OPENGL;
    std::int32_t major_ = 0;
    std::int32_t minor_ = 0;
    std::int32_t flags_ = 0;
    bool owned_;
};
