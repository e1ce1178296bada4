/*
 * Brings GLFW up on first use and shuts it down at process exit through one function-local static
 * object. Its constructor already tries glfwInit; ensureGlfwInitialized() then calls initialize()
 * for the outcome, which returns at once after a success and tries again after a failure. GLFW's
 * own errors reach the log through the callback.
 */
#include "glfw_library.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "lx/log.h"

namespace {

void logGlfwError(int code, const char* description)
{
    lx::log::logf(lx::log::kError, "GLFW error: %s: %s\n", code, description);
}

class GlfwLibrary {
public:
    GlfwLibrary() { initialize(); }
    ~GlfwLibrary()
    {
        if (initialized_) glfwTerminate();
    }

    bool initialize()
    {
        if (initialized_) return true;
        // Before glfwInit, so that the reason for a failed initialisation is logged too.
        glfwSetErrorCallback(logGlfwError);
        initialized_ = glfwInit() == GLFW_TRUE;
        if (initialized_) {
            lx::log::Logger::log(lx::log::kInfo, "GLFW init");
        } else {
            lx::log::Logger::log(lx::log::kError, "GLFW init failed");
        }
        return initialized_;
    }

private:
    bool initialized_ = false;
};

}  // namespace

bool ensureGlfwInitialized()
{
    static GlfwLibrary library;
    return library.initialize();
}
