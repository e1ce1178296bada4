// The GL-sharing test of the environment with real GLX and EGL contexts current (under an X
// server) and a fake driver that says where the GL context lives.
#include <gtest/gtest.h>
// after gtest: the X headers define macros (None, Bool) that gtest's names collide with
#include <EGL/egl.h>
#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "graphics/egl_graphics_context.h"
#include "qb/cl/context.h"
#include "qb/cl/environment.h"
#include "qb/cl/testing/fake_icd.h"

using namespace qb_cl_testing;
using qb::cl::Environment;
using qb::cl::EnvironmentAdapter;
using Properties = std::vector<cl_context_properties>;

namespace {

// Property lists are flat arrays of integers as wide as a pointer, so platform, GLX and EGL
// handles all go through this cast before they can be compared with a recorded list.
template <typename Handle>
cl_context_properties property(Handle handle)
{
    return reinterpret_cast<cl_context_properties>(handle);
}

// The extension is needed to reach the GL query at all; a device without it is turned down
// earlier.
FakeDevice sharingDevice(const char* name)
{
    FakeDevice d = gpu("V", "OpenCL 1.2", name);
    d.extensions = "cl_khr_gl_sharing";
    return d;
}

struct Outcome {
    bool interop;
    bool glSharing;
    Properties created;  // the properties clCreateContext got
};

// The interop flag goes in as the request and comes back as the decision. The results are copied
// before releaseContexts, which removes the current context, and the instance is destroyed so that
// the next case starts from nothing.
Outcome createWithInterop(FakeIcd& icd)
{
    bool interop = true;
    Environment* environment = EnvironmentAdapter::createEnvironment(0, true, true, false, interop);
    EXPECT_NE(environment, nullptr);
    if (!environment) return {};
    environment->createContexts();
    Outcome outcome{interop, environment->currentContext()->glSharing, icd.createdContexts.back()};
    environment->releaseContexts();
    Environment::destroyInstance();
    return outcome;
}

// Keys sit at even positions with their values after them. Stepping by two keeps a value that
// happens to equal the key from being taken for one.
bool hasKey(const Properties& properties, cl_context_properties key)
{
    for (std::size_t i = 0; i < properties.size(); i += 2)
        if (properties[i] == key) return true;
    return false;
}

class GlxWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before glfwInit so that a failed start is reported as well.
        glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); });
        ASSERT_TRUE(glfwInit()) << "no X server";
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(32, 32, "qb_cl environment", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        glfwMakeContextCurrent(window);
        // The expected lists are built from the GLX handles, so a window whose context came from
        // another API would make them meaningless.
        ASSERT_NE(glXGetCurrentContext(), nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the window may still be null.
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }
    GLFWwindow* window = nullptr;
};

}  // namespace

TEST_F(GlxWindow, SharingNeedsTheCurrentGLContextOnTheChosenDevice)
{
    struct Case {
        const char* name;
        bool queryOffered;
        int glDevice;  // index of the device the GL context lives on, -1 for a failing query
        bool interop;
    };
    const Case cases[] = {
        {"GL context on the chosen device", true, 0, true},
        {"GL context on another device", true, 1, false},
        {"the driver cannot place the GL context", true, -1, false},
        {"the driver offers no GL-context query", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIcd icd({platformWith({sharingDevice("Chosen"), sharingDevice("Other")})});
        icd.setGLContextQuery(c.queryOffered);
        // The -1 case must not be cast to an index, so it becomes a null device, with which the
        // fake lets the query fail.
        icd.setGLContextDevice(c.glDevice < 0 ? nullptr : icd.device(0, static_cast<std::size_t>(c.glDevice)));

        const Outcome outcome = createWithInterop(icd);
        EXPECT_EQ(outcome.interop, c.interop);
        EXPECT_EQ(outcome.glSharing, c.interop);
        EXPECT_EQ(icd.glQueries, c.queryOffered ? 1 : 0);
        const Properties platformOnly{CL_CONTEXT_PLATFORM, property(icd.platform(0))};
        const Properties withGlx{CL_CONTEXT_PLATFORM,      property(icd.platform(0)),
                                 CL_GL_CONTEXT_KHR,        property(glXGetCurrentContext()),
                                 CL_GLX_DISPLAY_KHR,       property(glXGetCurrentDisplay())};
        if (c.queryOffered) {
            EXPECT_EQ(icd.glQueryProperties, withGlx);
        }
        // A refused request still yields a context, created with the platform pair alone. The
        // vectors are compared in order, so the sequence of the pairs counts too.
        EXPECT_EQ(outcome.created, c.interop ? withGlx : platformOnly);
        EXPECT_FALSE(hasKey(icd.glQueryProperties, CL_WGL_HDC_KHR));
    }
}

// With an EGL context current, the list must carry the EGL context and display and no GLX display.
// One device that also holds the GL context leaves the choice of properties as the thing under
// test.
TEST(EglContext, SharingPropertiesNameTheEGLDisplay)
{
    EGLGraphicsContext egl;
    ASSERT_TRUE(egl.initPbuffer(16, 16)) << "no EGL pbuffer context";
    ASSERT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);

    FakeIcd icd({platformWith({sharingDevice("Chosen")})});
    icd.setGLContextDevice(icd.device(0, 0));
    const Outcome outcome = createWithInterop(icd);
    EXPECT_TRUE(outcome.interop);
    EXPECT_EQ(outcome.created, (Properties{CL_CONTEXT_PLATFORM, property(icd.platform(0)), CL_GL_CONTEXT_KHR,
                                           property(eglGetCurrentContext()), CL_EGL_DISPLAY_KHR,
                                           property(eglGetCurrentDisplay())}));
}
