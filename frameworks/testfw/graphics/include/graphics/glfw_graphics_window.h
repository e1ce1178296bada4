#pragma once

#include <string>
#include <vector>

#include "graphics/graphics_context.h"
#include "graphics/graphics_window.h"
#include "tfw/api_definition.h"

struct GLFWwindow;

// A GLFW window with an OpenGL or OpenGL ES context. Owns its GLFW window.
class GLFWGraphicsWindow : public GraphicsWindow {
public:
    GLFWGraphicsWindow() = default;
    ~GLFWGraphicsWindow() override;
    GLFWGraphicsWindow(const GLFWGraphicsWindow&) = delete;
    GLFWGraphicsWindow& operator=(const GLFWGraphicsWindow&) = delete;

    // Read by the next create().
    void setFormat(const GraphicsFormat& format) { format_ = format; }
    const GraphicsFormat& format() const { return format_; }

    // Opens the window; a width or height of 0 or less opens a full-screen window at the primary
    // monitor's resolution. Raises lx::RequireException when GLFW cannot be initialised or
    // cannot create the window.
    void create(int width, int height, const std::string& title, bool fullscreen,
                const std::vector<tfw::ApiDefinition>& versions, const std::string& profile, bool hidden);
    GLFWwindow* handle() const { return window_; }
    void destroy();

    int width() override;
    int height() override;
    bool shouldClose() override;
    void pollEvents() override;
    void requestClose() override;

private:
    GLFWwindow* window_ = nullptr;
    GraphicsFormat format_;
};
