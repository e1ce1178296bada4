/*
 * Opens, queries and closes one GLFW window, whose handle is kept in window_. create() first makes
 * sure GLFW is initialised, settles size and monitor, turns the stored format_ and the wanted API
 * versions into window hints, and only then creates the window. The size and close-flag methods
 * check window_ first, so without a window they return 0 or false or do nothing.
 */
#include "graphics/glfw_graphics_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "glfw_library.h"
#include "graphics/glfw_window_hints.h"
#include "lx/require.h"

namespace {

#ifdef NDEBUG
constexpr bool kDebugContext = false;
#else
constexpr bool kDebugContext = true;
#endif

}  // namespace

GLFWGraphicsWindow::~GLFWGraphicsWindow()
{
    destroy();
}

void GLFWGraphicsWindow::create(int width, int height, const std::string& title, bool fullscreen,
                                const std::vector<tfw::ApiDefinition>& versions, const std::string& profile,
                                bool hidden)
{
    if (!ensureGlfwInitialized()) {
        lx::require_exception_core("glfwInit()", __FILE__, __LINE__, "GLFWGraphicsWindow::create",
                                   "GLFW could not be initialised");
    }

    GLFWmonitor* monitor = nullptr;
    // One missing dimension is enough to force full screen, and both are then taken from the
    // primary monitor: 0 x 480 on a 1920 x 1080 screen becomes 1920 x 1080.
    if (width <= 0 || height <= 0) {
        fullscreen = true;
        if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
            if (const GLFWvidmode* mode = glfwGetVideoMode(primary)) {
                width = mode->width;
                height = mode->height;
            }
        }
    }
    if (fullscreen) monitor = glfwGetPrimaryMonitor();

    const GlfwWindowRequest request = glfwWindowRequest(format_, versions, profile, hidden, kDebugContext);
    // GLFW keeps hints from one window to the next, so without this reset those of an earlier
    // window would also apply here.
    glfwDefaultWindowHints();
    for (const auto& hint : request.hints) glfwWindowHint(hint.first, hint.second);

    window_ = glfwCreateWindow(width, height, title.c_str(), monitor, nullptr);
    if (window_ == nullptr) {
        lx::require_exception_core("window_ != NULL", __FILE__, __LINE__, "GLFWGraphicsWindow::create", nullptr);
    }
}

void GLFWGraphicsWindow::destroy()
{
    if (window_) glfwDestroyWindow(window_);
    // Cleared so that a second destroy(), such as the one from the destructor, does nothing.
    window_ = nullptr;
}

int GLFWGraphicsWindow::width()
{
    int w = 0;
    if (window_) glfwGetWindowSize(window_, &w, nullptr);
    return w;
}

int GLFWGraphicsWindow::height()
{
    int h = 0;
    if (window_) glfwGetWindowSize(window_, nullptr, &h);
    return h;
}

bool GLFWGraphicsWindow::shouldClose()
{
    return window_ && glfwWindowShouldClose(window_) == GLFW_TRUE;
}

void GLFWGraphicsWindow::pollEvents()
{
    glfwPollEvents();
}

void GLFWGraphicsWindow::requestClose()
{
    if (window_) glfwSetWindowShouldClose(window_, GLFW_TRUE);
}
