/*
 * Wraps a GLFW window as a graphics context, owned or borrowed. The constructor reads API type,
 * version and flags from the window once and stores them; the other methods act on the window's
 * context. GLFW's calls for switching and swapping return nothing, so success is found by asking
 * GLFW for its state afterwards.
 */
#include "graphics/glfw_graphics_context.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "lx/require.h"

namespace {

// Defined by hand because GLFW_INCLUDE_NONE keeps the OpenGL headers out.
constexpr unsigned kGlContextFlags = 0x821E;          // GL_CONTEXT_FLAGS
constexpr int kGlContextFlagRobustAccess = 0x4;       // GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT
using GetIntegerv = void (*)(unsigned name, int* value);
using GetError = unsigned (*)();

// GLFW's robustness attribute is the reset-notification strategy, which drivers report for
// contexts without robust buffer access too; the context's own flags tell.
bool hasRobustBufferAccess(GLFWwindow* window)
{
    // The query needs this window's context to be current, so the caller's context is remembered
    // and put back afterwards.
    GLFWwindow* previous = glfwGetCurrentContext();
    glfwMakeContextCurrent(window);
    if (glfwGetCurrentContext() != window) return false;
    int flags = 0;
    auto getIntegerv = reinterpret_cast<GetIntegerv>(glfwGetProcAddress("glGetIntegerv"));
    auto getError = reinterpret_cast<GetError>(glfwGetProcAddress("glGetError"));
    if (getIntegerv && getError) {
        getIntegerv(kGlContextFlags, &flags);  // unknown before OpenGL 3.0 / ES 3.2: stays 0
        // Clears errors raised by an unknown enum, so they do not surface in later checks. The
        // limit ends the loop even if errors keep coming.
        for (int i = 0; i < 8 && getError() != 0; ++i) {
        }
    }
    glfwMakeContextCurrent(previous);
    return (flags & kGlContextFlagRobustAccess) != 0;
}

}  // namespace

GLFWGraphicsContext::GLFWGraphicsContext(GLFWwindow* window, bool owned) : window_(window), owned_(owned)
{
    if (window == nullptr) {
        lx::require_exception_core("window", __FILE__, __LINE__, "GLFWGraphicsContext::GLFWGraphicsContext",
                                   nullptr);
    }
    if (glfwGetWindowAttrib(window, GLFW_CLIENT_API) == GLFW_OPENGL_ES_API) type_ = OPENGL_ES;
    major_ = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    minor_ = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);

    if (type_ == OPENGL) {
        // Without a core profile, the context counts as compatibility.
        if (glfwGetWindowAttrib(window, GLFW_OPENGL_PROFILE) == GLFW_OPENGL_CORE_PROFILE) {
            flags_ |= CORE_PROFILE;
            if (glfwGetWindowAttrib(window, GLFW_OPENGL_FORWARD_COMPAT) == 1) flags_ |= FORWARD_COMPATIBLE;
        } else {
            flags_ |= COMPATIBILITY_PROFILE;
        }
    }
    if (glfwGetWindowAttrib(window, GLFW_OPENGL_DEBUG_CONTEXT) == 1) flags_ |= DEBUG_CONTEXT;
    // The context switch is made only if GLFW reports some robustness strategy.
    if (glfwGetWindowAttrib(window, GLFW_CONTEXT_ROBUSTNESS) != GLFW_NO_ROBUSTNESS && hasRobustBufferAccess(window))
        flags_ |= ROBUST_ACCESS;
}

GLFWGraphicsContext::~GLFWGraphicsContext()
{
    // A borrowed window is left to its owner.
    if (window_ && owned_) glfwDestroyWindow(window_);
    window_ = nullptr;
}

bool GLFWGraphicsContext::makeCurrent()
{
    glfwMakeContextCurrent(window_);
    return glfwGetCurrentContext() == window_;
}

bool GLFWGraphicsContext::detachThread()
{
    glfwMakeContextCurrent(nullptr);
    return glfwGetCurrentContext() == nullptr;
}

bool GLFWGraphicsContext::swapBuffers()
{
    // GLFW reports a failed swap only as an error; clear the last one first.
    glfwGetError(nullptr);
    glfwSwapBuffers(window_);
    // Reading the error also clears it. GLFW keeps errors per thread, so this sees those of the
    // calling thread.
    return glfwGetError(nullptr) == GLFW_NO_ERROR;
}
