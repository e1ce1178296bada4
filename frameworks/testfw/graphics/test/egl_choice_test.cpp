/*
 * Checks the EGL decisions that can be made from plain data: which config to use, whether a
 * version is acceptable, which context attributes to pass and how errors are named. No display is
 * opened. Configs are attribute records built by the helpers below, which start from a usable
 * config and change one property at a time. Both choosers return an index into the list, or -1
 * when nothing fits, and they are tested with the same fixtures so that their different treatment
 * of alpha, samples and order shows.
 */
#include <gtest/gtest.h>

#include <epoxy/egl.h>

#include "graphics/egl_config_choice.h"
#include "graphics/egl_error_names.h"

namespace {

// Builds a config that meets the fixed demands of both choosers: window surfaces, ES 2 rendering
// and no caveat. Only the sizes then decide, and multisampling is off unless a test asks for it.
EglConfigAttributes config(int red, int green, int blue, int alpha, int depth, int stencil, int sampleBuffers = 0,
                           int samples = 0)
{
    EglConfigAttributes c;
    c.surfaceType = EGL_WINDOW_BIT | EGL_PBUFFER_BIT;
    c.renderableType = EGL_OPENGL_ES_BIT | EGL_OPENGL_ES2_BIT;
    c.caveat = EGL_NONE;
    c.red = red;
    c.green = green;
    c.blue = blue;
    c.alpha = alpha;
    c.depth = depth;
    c.stencil = stencil;
    c.sampleBuffers = sampleBuffers;
    c.samples = samples;
    return c;
}

// The last argument is bestMatch. It does not select the algorithm here, because each test calls
// its chooser directly.
GraphicsFormat request(int red, int green, int blue, int alpha, int depth, int stencil, int samples)
{
    return GraphicsFormat(red, green, blue, alpha, depth, stencil, samples, false);
}

// The parameter is a copy, so the shared constants below stay unchanged. The same holds for the
// next two helpers.
EglConfigAttributes pbufferOnly(EglConfigAttributes c)
{
    c.surfaceType = EGL_PBUFFER_BIT;
    return c;
}
EglConfigAttributes es1Only(EglConfigAttributes c)
{
    c.renderableType = EGL_OPENGL_ES_BIT;
    return c;
}
EglConfigAttributes slow(EglConfigAttributes c)
{
    c.caveat = EGL_SLOW_CONFIG;
    return c;
}

// The first has alpha and stencil, the second has stencil but no alpha, and the third is the
// smallest, with neither.
const EglConfigAttributes kRgba8Depth24 = config(8, 8, 8, 8, 24, 8);
const EglConfigAttributes kRgb8Depth24 = config(8, 8, 8, 0, 24, 8);
const EglConfigAttributes kRgb565Depth16 = config(5, 6, 5, 0, 16, 0);

}  // namespace

TEST(EglBestMatch, ChoosesTheSmallestExcessEarliestFirst)
{
    // The least excess over the request wins, and the earlier config wins a tie. A request of -1
    // leaves a size out of the score: with stencil -1 the configs 565/16/8 and 565/16/0 tie at 0
    // and index 0 is taken; with stencil 0 the first is 8 over, so index 1 is taken.
    struct Case {
        const char* what;
        std::vector<EglConfigAttributes> configs;
        GraphicsFormat format;
        int expected;
    } cases[] = {
        {"RGB565/16 over RGBA8888/24", {kRgba8Depth24, kRgb565Depth16}, request(5, 6, 5, 0, 16, -1, -1), 1},
        {"equal scores: the first listed", {config(5, 6, 5, 0, 16, 8), kRgb565Depth16}, request(5, 6, 5, 0, 16, -1, -1), 0},
        {"stencil counts when asked for", {config(5, 6, 5, 0, 16, 8), kRgb565Depth16}, request(5, 6, 5, 0, 16, 0, -1), 1},
        {"too small is refused", {kRgb565Depth16}, request(8, 8, 8, 0, 24, 0, -1), -1},
        {"alpha asked for", {kRgb8Depth24, kRgba8Depth24}, request(8, 8, 8, 8, 24, -1, -1), 1},
        {"samples -1 refuses sample buffers", {config(5, 6, 5, 0, 16, 0, 1, 4)}, request(5, 6, 5, 0, 16, -1, -1), -1},
        {"samples 0 refuses sample buffers", {config(5, 6, 5, 0, 16, 0, 1, 4), kRgb8Depth24}, request(5, 6, 5, 0, 16, -1, 0), 1},
        {"samples 4 needs exactly 4",
         {kRgb565Depth16, config(5, 6, 5, 0, 16, 0, 1, 2), config(5, 6, 5, 0, 16, 0, 1, 4)},
         request(5, 6, 5, 0, 16, -1, 4), 2},
        {"samples 4 without a 4-sample config", {kRgb565Depth16, config(5, 6, 5, 0, 16, 0, 1, 2)}, request(5, 6, 5, 0, 16, -1, 4), -1},
        {"window, ES 2 and not slow only",
         {pbufferOnly(kRgb565Depth16), es1Only(kRgb565Depth16), slow(kRgb565Depth16), kRgba8Depth24},
         request(5, 6, 5, 0, 16, -1, -1), 3},
        {"a score of 65535 is never taken", {config(65540, 6, 5, 0, 16, 0)}, request(5, 6, 5, 0, 16, -1, -1), -1},
        {"no configs", {}, request(5, 6, 5, 0, 16, -1, -1), -1},
    };
    // The score has a ceiling: red 65540 against a request of 5 is 65535 over, and the config is
    // refused although it is the only one.
    for (const Case& c : cases) EXPECT_EQ(chooseBestMatchingConfig(c.configs, c.format), c.expected) << c.what;
}

TEST(EglFirstFit, PrefersTheFirstWithoutAlpha)
{
    // Here the first config that is large enough wins and excess is not compared, but one without
    // alpha beats an earlier one with alpha, even when alpha 8 was requested. Configs with alpha
    // are the fallback: in the second row the slow config without alpha is skipped, so index 1,
    // the first with alpha, is taken.
    struct Case {
        const char* what;
        std::vector<EglConfigAttributes> configs;
        GraphicsFormat format;
        int expected;
    } cases[] = {
        {"alpha 8 asked, no-alpha config wins", {kRgba8Depth24, kRgb8Depth24}, request(8, 8, 8, 8, 24, 0, -1), 1},
        {"only alpha configs", {slow(kRgb8Depth24), kRgba8Depth24, config(8, 8, 8, 8, 24, 0)}, request(5, 6, 5, -1, 16, -1, -1), 1},
        {"first that fits, not the closest", {kRgb8Depth24, kRgb565Depth16}, request(5, 6, 5, -1, 16, -1, -1), 0},
        {"depth too small", {kRgb565Depth16, kRgba8Depth24}, request(5, 6, 5, -1, 24, -1, -1), 1},
        {"negative requests pass all", {config(0, 0, 0, 0, 0, 0)}, request(-1, -1, -1, -1, -1, -1, -1), 0},
        {"samples 0 takes sample buffers too", {config(8, 8, 8, 0, 24, 8, 1, 4)}, request(8, 8, 8, 0, 24, 0, 0), 0},
        {"samples 4 needs exactly 4",
         {kRgb8Depth24, config(8, 8, 8, 0, 24, 8, 1, 2), config(8, 8, 8, 8, 24, 8, 1, 4), config(8, 8, 8, 0, 24, 8, 1, 4)},
         request(8, 8, 8, 0, 24, 0, 4), 3},
        {"window, ES 2 and not slow only", {pbufferOnly(kRgb8Depth24), es1Only(kRgb8Depth24), slow(kRgb8Depth24)},
         request(5, 6, 5, -1, 16, -1, -1), -1},
    };
    // Unlike best match, a samples request of 0 accepts a 4-sample config. A request of 4 must
    // match exactly, and the alpha preference still applies: index 2 has 4 samples but also alpha,
    // so index 3 wins.
    for (const Case& c : cases) EXPECT_EQ(chooseFirstFitConfig(c.configs, c.format), c.expected) << c.what;
}

TEST(EglVersion, ParsesTheOpenGlEsVersionText)
{
    // A match needs the OpenGL ES prefix, optionally with a suffix such as -CM, and then two
    // numbers joined by a dot. Text after them is ignored.
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    } cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
        {"OpenGL ES-CM 1.1 Mesa 22.3.6", true, 1, 1},
        {"OpenGL ES 2.0", true, 2, 0},
        {"4.5 (Core Profile) Mesa 22.3.6", false, 0, 0},
        {"OpenGL ES 3", false, 0, 0},
        {"OpenGL ES 3,1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so finding it again after a failure proves that major was not
        // written.
        int major = -7, minor = -7;
        EXPECT_EQ(parseGlesVersion(c.text, major, minor), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
        } else {
            EXPECT_EQ(major, -7) << c.text;
        }
    }
}

TEST(EglVersion, CompatibilityOfTheObtainedVersion)
{
    // From major 2 on, a higher version is accepted, so 2.0 may get 3.1, but 3.1 is not met by
    // 3.0. Major 1 stands apart: 1.1 refuses 2.0, yet accepts 1.0, so the minor number does not
    // count there.
    struct Case {
        int requestedMajor, requestedMinor, major, minor;
        bool compatible;
    } cases[] = {
        {3, 0, 3, 2, true},  {2, 0, 3, 1, true},  {1, 1, 2, 0, false}, {3, 1, 3, 0, false},
        {1, 0, 1, 1, true},  {1, 1, 1, 0, true},  {2, 0, 2, 0, true},  {3, 2, 3, 2, true},
        {3, 0, 2, 0, false}, {2, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glesVersionCompatible(c.requestedMajor, c.requestedMinor, c.major, c.minor), c.compatible)
            << c.requestedMajor << "." << c.requestedMinor << " got " << c.major << "." << c.minor;
    }
}

TEST(EglContextAttributes, MajorAndMinorOnlyWithCreateContext)
{
    using V = std::vector<std::int32_t>;
    // The minor version is passed only with EGL 1.5 or the EGL_KHR_create_context extension;
    // otherwise 3.1 is reduced to a plain 3. In EGL, 0x3098 names both the client version and the
    // major version attribute, so the last row can use the older name.
    EXPECT_EQ(eglContextAttributes(1, 5, "", 3, 1), (V{0x3098, 3, 0x30FB, 1, EGL_NONE}));
    EXPECT_EQ(eglContextAttributes(1, 4, "EGL_KHR_image EGL_KHR_create_context", 2, 0),
              (V{0x3098, 2, 0x30FB, 0, EGL_NONE}));
    EXPECT_EQ(eglContextAttributes(1, 4, "EGL_KHR_image", 3, 1), (V{0x3098, 3, EGL_NONE}));
    EXPECT_EQ(eglContextAttributes(1, 4, "", 2, 0), (V{EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE}));
}

TEST(EglPbuffer, RenderableTypeByMajor)
{
    // ES 3 is asked for with the ES 2 bit, and the majors tried outside 1 to 3 give no bit at all.
    EXPECT_EQ(pbufferRenderableType(1), EGL_OPENGL_ES_BIT);
    EXPECT_EQ(pbufferRenderableType(2), EGL_OPENGL_ES2_BIT);
    EXPECT_EQ(pbufferRenderableType(3), EGL_OPENGL_ES2_BIT);
    EXPECT_EQ(pbufferRenderableType(0), 0);
    EXPECT_EQ(pbufferRenderableType(4), 0);
}

TEST(EglErrorNames, StandardNamesElseDecimal)
{
    const char* names[] = {"EGL_SUCCESS",         "EGL_NOT_INITIALIZED",    "EGL_BAD_ACCESS",
                           "EGL_BAD_ALLOC",       "EGL_BAD_ATTRIBUTE",      "EGL_BAD_CONFIG",
                           "EGL_BAD_CONTEXT",     "EGL_BAD_CURRENT_SURFACE", "EGL_BAD_DISPLAY",
                           "EGL_BAD_MATCH",       "EGL_BAD_NATIVE_PIXMAP",  "EGL_BAD_NATIVE_WINDOW",
                           "EGL_BAD_PARAMETER",   "EGL_BAD_SURFACE",        "EGL_CONTEXT_LOST"};
    // The names stand in code order, so index i must belong to code 0x3000 + i. The first code
    // after them, 0x300F, has no name and comes back as decimal 12303.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(enum_names::lookupCodeName(kEglErrorNames, 0x3000 + i), names[i]);
    EXPECT_EQ(enum_names::lookupCodeName(kEglErrorNames, 0x300F), "12303");
    EXPECT_EQ(enum_names::lookupCodeName(kEglErrorNames, 0), "0");
    EXPECT_EQ(enum_names::lookupCodeName(kEglErrorNames, -1), "-1");
}
