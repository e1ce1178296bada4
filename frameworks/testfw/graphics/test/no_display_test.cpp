/*
 * Removes DISPLAY from the environment and checks how window creation with GLFW and pbuffer
 * creation with EGL fail. Both tests set up a LogCapture before the call, so that the error
 * messages can be checked along with the exception or the false result. The environment is shared
 * by the whole process, so a guard object puts DISPLAY back when the test's scope ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "graphics/egl_graphics_context.h"
#include "graphics/glfw_graphics_window.h"
#include "lx/testing/log_capture.h"
#include "lx/require.h"

using lx::testing::LogCapture;

// Without an X display: GLFW and EGL cannot start and say so.
namespace {

// Unsets an environment variable for the lifetime of the object.
class UnsetEnvironment {
public:
    explicit UnsetEnvironment(const char* name) : name_(name)
    {
        // The value is copied into a string before unsetenv, because the pointer from getenv need
        // not stay valid afterwards. A variable that was not set leaves saved_ empty, and the
        // destructor then sets nothing.
        if (const char* value = std::getenv(name)) saved_ = value;
        unsetenv(name);
    }
    ~UnsetEnvironment()
    {
        if (!saved_.empty()) setenv(name_, saved_.c_str(), 1);
    }

private:
    const char* name_;
    std::string saved_;
};

}  // namespace

TEST(GLFWGraphicsWindow, FailedInitialisationIsReported)
{
    UnsetEnvironment display("DISPLAY");
    LogCapture log;
    GLFWGraphicsWindow window;
    try {
        window.create(64, 48, "no display", false, {tfw::ApiDefinition(tfw::ApiDefinition::GL, 2, 1)}, "desktop", true);
        FAIL() << "no exception";
    } catch (const lx::RequireException& e) {
        // Expression and function name show that glfwInit was the step that failed, not a later
        // one in create.
        EXPECT_EQ(e.expression(), "glfwInit()");
        EXPECT_EQ(e.function(), "GLFWGraphicsWindow::create");
    }
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_TRUE(log.contains(lx::log::kError, "GLFW init failed"));
    EXPECT_TRUE(log.containsPrefix(lx::log::kError, "GLFW error: 65544: "));  // the reason, from inside glfwInit
    EXPECT_FALSE(log.contains(lx::log::kInfo, "GLFW init"));
}

TEST(EGLGraphicsContext, FailedDisplayInitialisationIsReported)
{
    UnsetEnvironment display("DISPLAY");
    setenv("EGL_PLATFORM", "x11", 1);
    LogCapture log;
    EGLGraphicsContext context;
    EXPECT_FALSE(context.initPbuffer(1, 1));
    unsetenv("EGL_PLATFORM");
    EXPECT_TRUE(log.contains(lx::log::kError, "eglInitialize() returned error EGL_NOT_INITIALIZED"))
        << (log.messages().empty() ? "" : log.messages().back().second);
    EXPECT_FALSE(context.isValid());
    EXPECT_EQ(context.majorVersion(), -1);
}
