/*
 * Opens GLFW windows on a real X display and compares what GLFWGraphicsWindow and
 * GLFWGraphicsContext report with the answers of GLFW, the driver and the X server. openWindow()
 * is the usual route: it sets the format, creates a hidden window from API definitions and a
 * profile name, and wraps the handle in a context that only borrows the window. GL queries need a
 * current context, so makeCurrent() comes before them. Tests that need ownership or hints the
 * window class does not offer call GLFW directly, after an earlier window has initialised it.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <memory>

#include "graphics/glfw_graphics_context.h"
#include "graphics/glfw_graphics_window.h"
#include "lx/testing/log_capture.h"
#include "lx/require.h"

using lx::testing::LogCapture;

using tfw::ApiDefinition;

namespace {

#ifdef NDEBUG
// Mirrors the NDEBUG switch in the window code, which asks for a debug context in debug builds.
// Test and library must therefore be built with the same setting.
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

// Members are destroyed in reverse order, so the context goes before the window whose handle it
// uses.
struct Opened {
    std::unique_ptr<GLFWGraphicsWindow> window;
    std::unique_ptr<GLFWGraphicsContext> context;
};

Opened openWindow(const std::vector<ApiDefinition>& versions, const std::string& profile,
            const GraphicsFormat& format = GraphicsFormat())
{
    Opened o;
    o.window = std::make_unique<GLFWGraphicsWindow>();
    // Has to come before create(), which turns the stored format into hints.
    o.window->setFormat(format);
    o.window->create(64, 48, "glfw context test", false, versions, profile, true);
    // The false means that the context does not own the window; o.window destroys it.
    o.context = std::make_unique<GLFWGraphicsContext>(o.window->handle(), false);
    return o;
}

// A query that GL rejects writes nothing, so -1 marks a failed query.
GLint glInteger(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Asks the X server itself. The first XSync lets older errors reach the previous handler, and the
// second makes an error from this query arrive while the silent handler is installed. Xlib's
// default handler would end the process when the window is gone.
bool xWindowExists(Display* display, Window window)
{
    XSync(display, False);
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, window, &attributes);
    XSync(display, False);
    XSetErrorHandler(previous);
    return status != 0;
}

}  // namespace

TEST(GLFWGraphicsContext, CoreProfileIsForwardCompatible)
{
    // Of two GL definitions the later one counts, so the context must reach 4.3, compared below as
    // 4 * 10 + 3 = 43.
    Opened o = openWindow({ApiDefinition(ApiDefinition::GL, 3, 3), ApiDefinition(ApiDefinition::GL, 4, 3)}, "desktop_core");
    GLFWGraphicsContext& c = *o.context;
    ASSERT_TRUE(c.makeCurrent());
    EXPECT_EQ(c.contextType(), GraphicsContext::OPENGL);
    EXPECT_GE(c.majorVersion() * 10 + c.minorVersion(), 43);
    EXPECT_TRUE(c.hasFlag(GraphicsContext::CORE_PROFILE));
    EXPECT_TRUE(c.hasFlag(GraphicsContext::FORWARD_COMPATIBLE));
    EXPECT_FALSE(c.hasFlag(GraphicsContext::COMPATIBILITY_PROFILE));
    EXPECT_TRUE(c.hasFlag(3));  // a bit test
    EXPECT_EQ(c.hasFlag(GraphicsContext::DEBUG_CONTEXT), kDebugBuild);
    EXPECT_FALSE(c.hasFlag(GraphicsContext::ROBUST_ACCESS));
    EXPECT_EQ(glInteger(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT, 0);

    // What the driver says about the current context.
    EXPECT_EQ(glInteger(GL_MAJOR_VERSION), c.majorVersion());
    EXPECT_EQ(glInteger(GL_MINOR_VERSION), c.minorVersion());
    EXPECT_TRUE(glInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_CORE_PROFILE_BIT);
    const GLint flags = glInteger(GL_CONTEXT_FLAGS);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    EXPECT_EQ((flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0, kDebugBuild);

    EXPECT_TRUE(c.swapBuffers());
    EXPECT_TRUE(c.detachThread());
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
}

TEST(GLFWGraphicsContext, CompatibilityWithoutOrBelowProfiles)
{
    // Three ways to end up without a core profile: a plain "desktop" at 3.3, "desktop_core" at
    // 3.1, where profiles do not exist yet, and a version well below them. All three must be
    // reported as compatibility contexts.
    struct Case {
        const char* profile;
        int major, minor;
    } cases[] = {{"desktop", 3, 3}, {"desktop_core", 3, 1}, {"desktop", 2, 1}};
    for (const Case& k : cases) {
        Opened o = openWindow({ApiDefinition(ApiDefinition::GL, k.major, k.minor)}, k.profile);
        GLFWGraphicsContext& c = *o.context;
        ASSERT_TRUE(c.makeCurrent()) << k.profile << k.major << k.minor;
        EXPECT_TRUE(c.hasFlag(GraphicsContext::COMPATIBILITY_PROFILE)) << k.major << k.minor;
        EXPECT_FALSE(c.hasFlag(GraphicsContext::CORE_PROFILE)) << k.major << k.minor;
        EXPECT_FALSE(c.hasFlag(GraphicsContext::FORWARD_COMPATIBLE)) << k.major << k.minor;
        // The core profile test passes with the same mask, although the profile differs: one
        // matching bit is enough.
        EXPECT_TRUE(c.hasFlag(3));
        EXPECT_GE(c.majorVersion() * 10 + c.minorVersion(), k.major * 10 + k.minor);
        const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // Desktop version texts begin with the bare number, as in "4.6", so three characters cover
        // it as long as both parts have one digit.
        EXPECT_EQ(version.substr(0, 3), std::to_string(c.majorVersion()) + "." + std::to_string(c.minorVersion()))
            << version;
        // The profile mask can be queried only from GL 3.2 on; an older context would answer with
        // an error.
        if (c.majorVersion() * 10 + c.minorVersion() >= 32) {
            EXPECT_TRUE(glInteger(GL_CONTEXT_PROFILE_MASK) & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << version;
        }
        c.detachThread();
    }
}

TEST(GLFWGraphicsContext, EsFromEsDefinitionsOnly)
{
    // The empty profile name means ES, so the GL 4.5 entry is passed over although it comes last.
    Opened o = openWindow({ApiDefinition(ApiDefinition::ES, 3, 0), ApiDefinition(ApiDefinition::GL, 4, 5)}, "");
    GLFWGraphicsContext& c = *o.context;
    ASSERT_TRUE(c.makeCurrent());
    EXPECT_EQ(c.contextType(), GraphicsContext::OPENGL_ES);
    EXPECT_GE(c.majorVersion(), 3);
    // One set bit would make hasFlag() true, so this single check rules out both profiles.
    EXPECT_FALSE(c.hasFlag(GraphicsContext::CORE_PROFILE | GraphicsContext::COMPATIBILITY_PROFILE));
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    EXPECT_EQ(version.rfind("OpenGL ES " + std::to_string(c.majorVersion()) + "." + std::to_string(c.minorVersion()), 0),
              0u)
        << version;
    c.detachThread();
}

TEST(GLFWGraphicsWindow, UnsupportedRequestRaisesAndLogs)
{
    LogCapture log;
    GLFWGraphicsWindow window;
    // ES with only a GL definition asks for ES 0.0, which GLFW refuses.
    try {
        window.create(64, 48, "refused", false, {ApiDefinition(ApiDefinition::GL, 4, 5)}, "", true);
        FAIL() << "no exception";
    } catch (const lx::RequireException& e) {
        // These are the literal texts that create() passes on failure, so changing them there
        // breaks this test.
        EXPECT_EQ(e.expression(), "window_ != NULL");
        EXPECT_EQ(e.function(), "GLFWGraphicsWindow::create");
    }
    EXPECT_EQ(window.handle(), nullptr);
    // 65540 is 0x10004, GLFW_INVALID_VALUE, written in decimal. The message comes from the error
    // callback, since create() itself throws without naming a GLFW code.
    EXPECT_TRUE(log.containsPrefix(lx::log::kError, "GLFW error: 65540: ")) << log.messages().size();
    // Must do nothing, as no window was created. The same object is then used for another attempt.
    window.destroy();

    // A version the driver does not have.
    EXPECT_THROW(window.create(64, 48, "refused", false, {ApiDefinition(ApiDefinition::GL, 9, 9)}, "desktop_core", true),
                 lx::RequireException);
    EXPECT_EQ(window.handle(), nullptr);
}

TEST(GLFWGraphicsWindow, FormatSizesReachTheFramebuffer)
{
    // Alpha -1 and stencil -1 leave GLFW's defaults (8 each); 0 asks for none.
    struct Case {
        GraphicsFormat format;
        int alpha, stencil;
    } cases[] = {{GraphicsFormat(8, 8, 8, -1, 24, -1, -1, false), 8, 8}, {GraphicsFormat(8, 8, 8, 0, 24, 0, 0, false), 0, 0}};
    for (const Case& k : cases) {
        Opened o = openWindow({ApiDefinition(ApiDefinition::GL, 2, 1)}, "desktop", k.format);
        ASSERT_TRUE(o.context->makeCurrent());
        EXPECT_EQ(glInteger(GL_ALPHA_BITS), k.alpha);
        EXPECT_EQ(glInteger(GL_STENCIL_BITS), k.stencil);
        EXPECT_EQ(glInteger(GL_DEPTH_BITS), 24);
        o.context->detachThread();
    }
}

TEST(GLFWGraphicsWindow, SizeAndCloseFlag)
{
    Opened o = openWindow({ApiDefinition(ApiDefinition::GL, 2, 1)}, "desktop");
    GLFWGraphicsWindow& w = *o.window;
    GraphicsWindow& base = w;
    EXPECT_EQ(base.width(), 64);
    EXPECT_EQ(base.height(), 48);
    EXPECT_EQ(glfwGetWindowMonitor(w.handle()), nullptr);
    // Both attributes come from the hint list: visibility follows the hidden argument, and
    // resizing is switched off for each request.
    EXPECT_EQ(glfwGetWindowAttrib(w.handle(), GLFW_VISIBLE), GLFW_FALSE);
    EXPECT_EQ(glfwGetWindowAttrib(w.handle(), GLFW_RESIZABLE), GLFW_FALSE);
    base.pollEvents();
    EXPECT_FALSE(base.shouldClose());
    // This only sets a flag; the window stays open and its handle stays usable until destroy().
    base.requestClose();
    EXPECT_TRUE(base.shouldClose());
}

TEST(GLFWGraphicsWindow, NoSizeMeansFullScreenOnThePrimaryMonitor)
{
    GLFWGraphicsWindow w;
    // One zero is enough: a width of 0 forces full screen although false is passed, and the height
    // of 480 is replaced as well.
    w.create(0, 480, "full", false, {ApiDefinition(ApiDefinition::GL, 2, 1)}, "desktop", true);
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    ASSERT_NE(primary, nullptr);
    const GLFWvidmode* mode = glfwGetVideoMode(primary);
    EXPECT_EQ(glfwGetWindowMonitor(w.handle()), primary);
    EXPECT_EQ(w.width(), mode->width);
    EXPECT_EQ(w.height(), mode->height);

    // A given size is asked for as the video mode; the X server here has one mode only, so
    // the window covers the monitor whatever size is asked for.
    GLFWGraphicsWindow given;
    given.create(800, 600, "full", true, {ApiDefinition(ApiDefinition::GL, 2, 1)}, "desktop", true);
    EXPECT_EQ(glfwGetWindowMonitor(given.handle()), primary);
}

TEST(GLFWGraphicsContext, OwnedWindowDiesWithTheContext)
{
    Opened o = openWindow({ApiDefinition(ApiDefinition::GL, 2, 1)}, "desktop");
    Display* display = glfwGetX11Display();
    const Window borrowed = glfwGetX11Window(o.window->handle());
    // The borrowing context goes, but its window must live on and accept a second context on the
    // same handle.
    o.context.reset();
    EXPECT_TRUE(xWindowExists(display, borrowed));
    EXPECT_TRUE(GLFWGraphicsContext(o.window->handle(), false).makeCurrent());

    // The hints set for the window above are still in force, so they are cleared before this one
    // is made by hand.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* raw = glfwCreateWindow(32, 32, "owned", nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    const Window owned = glfwGetX11Window(raw);
    EXPECT_TRUE(xWindowExists(display, owned));
    // With ownership the context's destructor destroys the GLFW window, so raw is dangling from
    // here on.
    delete new GLFWGraphicsContext(raw, true);
    EXPECT_FALSE(xWindowExists(display, owned));
}

TEST(GLFWGraphicsContext, RobustAccessOnlyWhenTheContextHasIt)
{
    Opened plain = openWindow({ApiDefinition(ApiDefinition::GL, 4, 3)}, "desktop");  // GLFW initialised

    // Made by hand because glfwWindowRequest() offers no robustness hint.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_CONTEXT_ROBUSTNESS, GLFW_LOSE_CONTEXT_ON_RESET);
    GLFWwindow* raw = glfwCreateWindow(32, 32, "robust", nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    // Takes over raw, which is destroyed together with this context at the end of the test.
    GLFWGraphicsContext asked(raw, true);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);  // reading the flags left no context current

    // GLFW reports a reset strategy for both (Mesa: no reset notification); the flag follows
    // what the context itself says about robust buffer access.
    for (GLFWGraphicsContext* c : {plain.context.get(), &asked}) {
        EXPECT_NE(glfwGetWindowAttrib(c->window(), GLFW_CONTEXT_ROBUSTNESS), GLFW_NO_ROBUSTNESS);
        ASSERT_TRUE(c->makeCurrent());
        EXPECT_EQ(c->hasFlag(GraphicsContext::ROBUST_ACCESS),
                  (glInteger(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT) != 0);
        c->detachThread();
    }
}

TEST(GLFWGraphicsContext, NullWindowIsARequirementFailure)
{
    try {
        GLFWGraphicsContext context(nullptr, false);
        // Reached only if the constructor accepts null. FAIL() records the failure and returns
        // without throwing, so the handler below cannot mistake it for the expected exception.
        FAIL() << "no exception";
    } catch (const lx::RequireException& e) {
        EXPECT_EQ(e.expression(), "window");
        EXPECT_EQ(e.function(), "GLFWGraphicsContext::GLFWGraphicsContext");
    }
}
