/*
 * Runs EGLGraphicsContext against a real X server and EGL driver, with pbuffers and with windows.
 * The suite opens one X connection and waits until EGL answers; each test then starts its own
 * contexts, and the fixture destroys the X windows afterwards. Results are judged from three
 * sides: the context's getters, its log messages, and what EGL and GL say about the current
 * context. The helpers configAttribute() and clearAndRead() work on whatever is current, so they
 * belong between a successful init and destroy().
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <chrono>
#include <thread>

#include "graphics/egl_graphics_context.h"
#include "lx/testing/log_capture.h"

using lx::testing::LogCapture;

using lx::log::kDebug;
using lx::log::kError;
using lx::log::kInfo;

namespace {

// Right after the X server starts, XOpenDisplay and eglInitialize (EGL_NOT_INITIALIZED) can
// fail for a while: wait, bounded, until both work.
Display* waitForXDisplay()
{
    // A hundred tries with pauses of 100 ms give up after about 10 seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) return display;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

// Getting a display is not enough, since eglInitialize is the call that can fail early. A
// successful try is undone with eglTerminate, so that the contexts under test do their own
// initialisation.
bool waitForEglDisplay()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
            eglTerminate(display);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Clears the current surface and reads one pixel back, which shows that drawing really reaches it.
// A channel of 1.0 reads as 255, and alpha reads as 255 even when the config has no alpha bits.
std::vector<GLubyte> clearAndRead(float red, float green, float blue)
{
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<GLubyte> pixel(4, 0);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

// Finds the config again by its id on the current display, so a context must be current. EGL
// ignores other criteria when EGL_CONFIG_ID is given, and at most one config can match. The result
// stays -1 if none does.
EGLint configAttribute(EGLint configId, EGLint name)
{
    EGLDisplay display = eglGetCurrentDisplay();
    const EGLint attributes[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    EGLint value = -1;
    if (eglChooseConfig(display, attributes, &config, 1, &count) && count == 1)
        eglGetConfigAttrib(display, config, name, &value);
    return value;
}

class EglContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x_ = waitForXDisplay();
        // EGL is not tried when no X display could be opened, as its wait would only add to the
        // delay.
        displayReady_ = x_ && waitForEglDisplay();
    }
    static void TearDownTestSuite()
    {
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // display.
        ASSERT_TRUE(displayReady_) << "no EGL display";
        ASSERT_NE(x_, nullptr);
    }

    // A plain X window of the default visual.
    NativeWindowHandle makeWindow()
    {
        const Window w = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 32, 24, 0, 0, 0);
        // The context is not given x_ and so reaches the server over another connection. Without
        // this sync the window might not exist yet when that connection first uses it.
        XSync(x_, False);
        windows_.push_back(w);
        return w;
    }
    // Also runs when SetUp() has failed, hence the check of x_; windows_ is empty then. Contexts
    // are local to the test bodies, so they are gone before their windows are destroyed.
    void TearDown() override
    {
        for (Window w : windows_) XDestroyWindow(x_, w);
        if (x_) XSync(x_, False);
    }

    static bool displayReady_;
    static Display* x_;
    std::vector<Window> windows_;
};

bool EglContextTest::displayReady_ = false;
Display* EglContextTest::x_ = nullptr;

}  // namespace

TEST_F(EglContextTest, PbufferGivesTheDriversVersion)
{
    LogCapture log;
    EGLGraphicsContext c;
    c.setFormat(GraphicsFormat(8, 8, 8, 0, 24, 0, 0, true));
    c.setVersion(3, 0);
    c.setPrintConfigs(false);
    ASSERT_TRUE(c.initPbuffer(1, 1));
    EXPECT_TRUE(log.contains(kDebug, "Initializing context"));
    EXPECT_TRUE(log.contains(kInfo, "Display is " + lx::format::str("%s", eglGetCurrentDisplay()) + ", EGL version: " +
                                        std::to_string(c.eglMajor()) + "." + std::to_string(c.eglMinor())));
    EXPECT_FALSE(log.containsPrefix(kInfo, "ID Surface"));

    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(c.contextType(), GraphicsContext::OPENGL_ES);
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: "OpenGL ES 3.2" must open the driver's text if the context reports 3 and 2.
    EXPECT_EQ(version.rfind("OpenGL ES " + std::to_string(c.majorVersion()) + "." + std::to_string(c.minorVersion()), 0),
              0u)
        << version;
    EXPECT_EQ(c.majorVersion(), 3);
    EXPECT_GE(c.minorVersion(), 0);
    EXPECT_EQ(c.surfaceWidth(), 1);
    EXPECT_EQ(c.surfaceHeight(), 1);
    EXPECT_GT(c.configId(), 0);
    EXPECT_EQ(configAttribute(c.configId(), EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT, EGL_PBUFFER_BIT);
    EXPECT_NE(c.clientApisString().find("OpenGL_ES"), std::string::npos);
    EXPECT_EQ(c.versionString().rfind(std::to_string(c.eglMajor()) + "." + std::to_string(c.eglMinor()), 0), 0u);
    // Below EGL 1.5 the minor version is passed only if an extension allows it, so the full list
    // is compared only where the EGL version alone settles it.
    if (c.eglMajor() == 1 && c.eglMinor() >= 5) {
        EXPECT_EQ(c.contextAttributes(), (std::vector<std::int32_t>{0x3098, 3, 0x30FB, 0, EGL_NONE}));
    }
    for (int flag : {0, 1, 2, 4}) EXPECT_FALSE(c.hasFlag(flag));

    EXPECT_EQ(clearAndRead(1.0f, 0.0f, 1.0f), (std::vector<GLubyte>{255, 0, 255, 255}));
    EXPECT_TRUE(c.swapBuffers());
    // Detaching only frees the context from this thread; it can be made current again.
    EXPECT_TRUE(c.detachThread());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_TRUE(c.makeCurrent());
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);

    log.clear();
    // destroy() brings the object back to its unstarted state: invalid, version -1, refusing work
    // and with no context left current.
    c.destroy();
    EXPECT_TRUE(log.contains(kDebug, "Destroying context"));
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(c.majorVersion(), -1);
    EXPECT_EQ(c.minorVersion(), -1);
    EXPECT_FALSE(c.makeCurrent());
    EXPECT_FALSE(c.swapBuffers());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(EglContextTest, PbufferVersionRequests)
{
    // gotMajor is the version obtained, not the one requested: 2.0 yields 3 with the driver
    // expected here, while 1.1 must stay at 1. The request for 3.9 has to fail and leave -1.
    struct Case {
        int major, minor;
        bool ok;
        int gotMajor;
    } cases[] = {{2, 0, true, 3}, {3, 1, true, 3}, {1, 1, true, 1}, {3, 9, false, -1}};
    for (const Case& k : cases) {
        LogCapture log;
        EGLGraphicsContext c;
        c.setVersion(k.major, k.minor);
        c.setPrintConfigs(false);
        EXPECT_EQ(c.initPbuffer(1, 1), k.ok) << k.major << "." << k.minor;
        EXPECT_EQ(c.isValid(), k.ok);
        EXPECT_EQ(c.majorVersion(), k.gotMajor) << k.major << "." << k.minor;
        if (!k.ok) {
            // A driver may refuse the version in eglCreateContext or deliver a lower one, which
            // the context then rejects itself. Either message is accepted.
            EXPECT_TRUE(log.containsPrefix(kError, "eglCreateContext() returned error EGL_") ||
                        log.containsPrefix(kError, "Incompatible context created: "))
                << k.major << "." << k.minor;
        }
    }
}

TEST_F(EglContextTest, WindowFirstFitTakesAConfigWithoutAlpha)
{
    LogCapture log;
    // Alpha 8 is requested on purpose: first fit still prefers a config without alpha, as the
    // EGL_ALPHA_SIZE check below confirms.
    EGLGraphicsContext c(GraphicsFormat(5, 6, 5, 8, 16, -1, -1, false));
    c.setVersion(2, 0);
    const NativeWindowHandle window = makeWindow();
    ASSERT_TRUE(c.init(window));
    EXPECT_TRUE(log.contains(kInfo, "Initializing GLES context"));
    EXPECT_TRUE(log.contains(kDebug, "Using default eglChooseConfig: 0"));
    EXPECT_TRUE(log.contains(kDebug, "format: rgba: 5 6 5 8 depth: 16 stencil: -1 fsaa: -1"));
    EXPECT_TRUE(log.contains(kDebug, "chooseConfig()"));
    EXPECT_TRUE(log.contains(kInfo, "ID Surface Native Buffer  R  G  B  A  Depth Stencil SampleBuf Samples"));
    EXPECT_TRUE(log.contains(kInfo, "Selected EGL cofiguration"));
    EXPECT_EQ(c.nativeWindow(), window);

    EXPECT_EQ(configAttribute(c.configId(), EGL_ALPHA_SIZE), 0);
    EXPECT_GE(configAttribute(c.configId(), EGL_RED_SIZE), 5);
    EXPECT_GE(configAttribute(c.configId(), EGL_DEPTH_SIZE), 16);
    EXPECT_EQ(configAttribute(c.configId(), EGL_SURFACE_TYPE) & EGL_WINDOW_BIT, EGL_WINDOW_BIT);
    // No size was passed to init(), so 32 x 24 can only come from the X window.
    EXPECT_EQ(c.surfaceWidth(), 32);
    EXPECT_EQ(c.surfaceHeight(), 24);
    EXPECT_GE(c.majorVersion(), 2);

    EXPECT_EQ(clearAndRead(0.0f, 1.0f, 0.0f), (std::vector<GLubyte>{0, 255, 0, 255}));
    EXPECT_TRUE(c.swapBuffers());
}

TEST_F(EglContextTest, WindowBestMatchTakesTheExactProbeFormat)
{
    LogCapture log;
    EGLGraphicsContext c(GraphicsFormat(8, 8, 8, 0, 24, 0, 0, true));
    c.setVersion(3, 0);
    ASSERT_TRUE(c.init(makeWindow()));
    EXPECT_TRUE(log.contains(kDebug, "chooseBestMatchingConfig()"));
    // Best match must find the config with no excess, so each size is compared for equality. The
    // at-least checks of the first-fit test would also accept a config that is merely big enough.
    const struct {
        EGLint name, value;
    } expected[] = {{EGL_RED_SIZE, 8},     {EGL_GREEN_SIZE, 8},     {EGL_BLUE_SIZE, 8}, {EGL_ALPHA_SIZE, 0},
                    {EGL_DEPTH_SIZE, 24}, {EGL_STENCIL_SIZE, 0}, {EGL_SAMPLE_BUFFERS, 0}};
    for (const auto& e : expected) EXPECT_EQ(configAttribute(c.configId(), e.name), e.value) << std::hex << e.name;
    EXPECT_EQ(c.majorVersion(), 3);
    EXPECT_TRUE(c.swapBuffers());
}

TEST_F(EglContextTest, WindowDefaultChooser)
{
    LogCapture log;
    EGLGraphicsContext c;
    // Selects the third way of choosing, through eglChooseConfig. The log names the chooser used,
    // which is how the test tells it from the other two.
    c.setUseDefaultChooseConfig(true);
    c.setPrintConfigs(false);
    c.setVersion(2, 0);
    ASSERT_TRUE(c.init(makeWindow()));
    EXPECT_TRUE(log.contains(kDebug, "chooseConfigDefault()"));
    EXPECT_TRUE(log.contains(kDebug, "Using default eglChooseConfig: 1"));
    EXPECT_FALSE(log.contains(kInfo, "Selected EGL cofiguration"));
}

TEST_F(EglContextTest, WindowWithoutMatchingConfigFails)
{
    struct Case {
        bool bestMatch;
        const char* message;
    } cases[] = {{false, "EGLGraphicsContext::chooseConfig failed to select matching config"},
                 {true, "EGLGraphicsContext::chooseBestMatchingConfig failed to select matching config"}};
    for (const Case& k : cases) {
        LogCapture log;
        // 16 bits per colour channel is more than the window configs are expected to offer, so
        // either chooser comes back empty.
        EGLGraphicsContext c(GraphicsFormat(16, 16, 16, 0, 24, 0, 0, k.bestMatch));
        c.setPrintConfigs(false);
        c.setVersion(2, 0);
        EXPECT_FALSE(c.init(makeWindow()));
        EXPECT_TRUE(log.contains(kError, k.message));
        EXPECT_TRUE(log.contains(kError, "No suitable EGL configuration found!"));
        // The context is still in scope here, so this message shows that the failed init() cleaned
        // up by itself and did not leave it to the destructor.
        EXPECT_TRUE(log.contains(kDebug, "Destroying context"));
        EXPECT_FALSE(c.isValid());
        EXPECT_EQ(c.majorVersion(), -1);
    }
}

TEST_F(EglContextTest, FailedSurfaceIsReportedWithTheErrorName)
{
    LogCapture log;
    EGLGraphicsContext c;
    c.setPrintConfigs(false);
    c.setVersion(2, 0);
    // A negative width makes EGL refuse the surface, which needs a display and a config first. The
    // failure thus hits a partly built context, and the checks below show that nothing of it
    // remains.
    EXPECT_FALSE(c.initPbuffer(-1, 1));
    EXPECT_TRUE(log.contains(kError, "eglCreatePbufferSurface() returned error EGL_BAD_PARAMETER"));
    EXPECT_TRUE(log.contains(kDebug, "Destroying context"));
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(c.majorVersion(), -1);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}
