/*
 * Runs the GL collector and the version walk against a real driver and checks the record they
 * fill. The first test collects on a worker thread while Qt's event loop holds the calling thread,
 * checks texts, limits, arrays and lists, then collects again into the same record. The second
 * replaces the row opener with one that throws above 3.3 and passes lower rows to the GLFW opener.
 * The expected texts and counts are tied to llvmpipe reporting OpenGL 4.5, so a different renderer
 * fails the first test.
 */
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "collector_output.h"
#include "desktop_gl_walk.h"
#include "sysinf/gl_info_collector.h"

using Lines = std::vector<std::string>;

namespace {

// Limits that must stand in the record twice with equal values; expectCompatibilityLimitsTwice
// looks up each name here.
const char* const kCompatibilityNames[] = {
    "GL_MAX_LIST_NESTING",          "GL_MAX_EVAL_ORDER",           "GL_MAX_LIGHTS",
    "GL_MAX_CLIP_PLANES",           "GL_MAX_PIXEL_MAP_TABLE",      "GL_MAX_ATTRIB_STACK_DEPTH",
    "GL_MAX_MODELVIEW_STACK_DEPTH", "GL_MAX_NAME_STACK_DEPTH",     "GL_MAX_PROJECTION_STACK_DEPTH",
    "GL_MAX_TEXTURE_STACK_DEPTH",   "GL_MAX_CLIENT_ATTRIB_STACK_DEPTH", "GL_MAX_TEXTURE_UNITS",
    "GL_MAX_TEXTURE_COORDS",
};

// The limits are a sequence of pairs in which a name may recur, so this gives every value under
// the name in recorded order, and an empty vector for an absent name.
std::vector<std::int64_t> valuesOf(const sysinf::GlInfo& gl, const std::string& name)
{
    std::vector<std::int64_t> values;
    for (const auto& limit : gl.limits)
        if (limit.first == name) values.push_back(limit.second);
    return values;
}

bool isEnumName(const std::string& text)
{
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    return text.rfind("GL_", 0) == 0;
}

bool isDecimal(const std::string& text)
{
    // all_of is true for an empty range, hence the separate check for empty text. The unsigned
    // char parameter matters because isdigit is undefined for negative char values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Runs the work on a thread of its own while the Qt event loop runs on this one, with a
// window of Qt's on the same X display.
void runBesideQtEventLoop(const std::function<void()>& work)
{
    // QGuiApplication keeps using argc and argv for as long as it lives, so they must not go away
    // before app does.
    static int argc = 1;
    static char name[] = "systeminfo_api_collectors_gl_test";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QWindow window;
    window.resize(64, 64);
    window.show();
    std::thread worker([&] {
        work();
        // The queued call is handled by the event loop on the application's own thread. If the
        // work ends before exec() starts, the event waits in the queue and still ends the loop,
        // whereas a direct quit() at that moment would be lost.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    // The worker uses app and work by reference, so it has to finish before either goes out of
    // scope.
    worker.join();
}

void expectCompatibilityLimitsTwice(const sysinf::GlInfo& gl)
{
    for (const char* name : kCompatibilityNames) {
        const std::vector<std::int64_t> values = valuesOf(gl, name);
        // Guards the two index accesses below. A failure here leaves this helper only; the calling
        // test goes on.
        ASSERT_EQ(values.size(), 2u) << name;
        EXPECT_EQ(values[0], values[1]) << name;  // the 32-bit and the 64-bit getter agree
    }
}

}  // namespace

TEST(GlInfoCollector, MesaRecordFromAWorkerThreadBesideQt)
{
    LogCapture log;
    sysinf::SystemInfo info;
    // Starts as true so that the check below fails if the worker never gets as far as the
    // assignment.
    bool currentAfter = true;
    runBesideQtEventLoop([&] {
        sysinf::collectGlInfo(info);
        // The current context belongs to the calling thread, so it must be asked for on the
        // worker; the test's own thread could not see a context left behind there.
        currentAfter = glfwGetCurrentContext() != nullptr;
    });

    ASSERT_TRUE(info.hasGl);
    EXPECT_FALSE(currentAfter);
    const sysinf::GlInfo& gl = info.gl;
    EXPECT_NE(gl.renderer.find("llvmpipe"), std::string::npos) << gl.renderer;
    EXPECT_FALSE(gl.vendor.empty());
    EXPECT_EQ(gl.version.rfind("4.5", 0), 0u) << gl.version;
    EXPECT_EQ(gl.majorVersion, 4);
    EXPECT_EQ(gl.minorVersion, 5);
    EXPECT_EQ(gl.shadingLanguageVersion.rfind("4.50", 0), 0u) << gl.shadingLanguageVersion;

    // Every limit up to 4.4, none beyond: 164 pairs, from the first 1.1 limit to the 4.4 one.
    ASSERT_EQ(gl.limits.size(), 164u);
    EXPECT_EQ(gl.limits.front().first, "GL_MAX_TEXTURE_SIZE");
    EXPECT_EQ(gl.limits.back().first, "GL_MAX_VERTEX_ATTRIB_STRIDE");
    EXPECT_EQ(valuesOf(gl, "GL_MAJOR_VERSION"), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(valuesOf(gl, "GL_MINOR_VERSION"), (std::vector<std::int64_t>{5}));
    // Both names stand for the same GL enum value, so the driver must answer them alike.
    EXPECT_EQ(valuesOf(gl, "GL_MAX_CLIP_PLANES").front(), valuesOf(gl, "GL_MAX_CLIP_DISTANCES").front());
    EXPECT_EQ(valuesOf(gl, "GL_MAX_VERTEX_STREAMS").size(), 2u);
    EXPECT_GE(valuesOf(gl, "GL_MAX_TEXTURE_SIZE").front(), 2048);
    EXPECT_GT(valuesOf(gl, "GL_MAX_SERVER_WAIT_TIMEOUT").front(), 0);
    expectCompatibilityLimitsTwice(gl);
    // -1 is what an unread size holds, as the 3.3 test below shows for the compute sizes; no
    // recorded limit may carry it.
    for (const auto& limit : gl.limits) EXPECT_NE(limit.second, -1) << limit.first;
    EXPECT_TRUE(log.linesContaining("generated:").empty()) << ::testing::PrintToString(log.lines());

    EXPECT_GT(gl.maxViewportDims[0], 0);
    EXPECT_GT(gl.maxViewportDims[1], 0);
    EXPECT_GE(gl.aliasedLineWidthRange[0], 0);
    EXPECT_GE(gl.aliasedLineWidthRange[1], gl.aliasedLineWidthRange[0]);
    EXPECT_GE(gl.aliasedPointSizeRange[1], 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(gl.maxComputeWorkGroupCount[i], 0) << i;
        EXPECT_GT(gl.maxComputeWorkGroupSize[i], 0) << i;
    }

    EXPECT_TRUE(gl.shaderCompiler);
    EXPECT_TRUE(isEnumName(gl.colorReadType)) << gl.colorReadType;
    EXPECT_TRUE(isEnumName(gl.colorReadFormat)) << gl.colorReadFormat;
    EXPECT_FALSE(gl.compressedTextureFormats.empty());
    for (const std::string& format : gl.compressedTextureFormats)
        EXPECT_TRUE(isEnumName(format) || isDecimal(format)) << format;
    // This list is not required to have entries, unlike the compressed formats, because a driver
    // may support no program binary format.
    for (const std::string& format : gl.programBinaryFormats)
        EXPECT_TRUE(isEnumName(format) || isDecimal(format)) << format;

    ASSERT_FALSE(gl.extensions.empty());
    EXPECT_TRUE(std::is_sorted(gl.extensions.begin(), gl.extensions.end()));
    EXPECT_NE(std::find(gl.extensions.begin(), gl.extensions.end(), "GL_ARB_vertex_buffer_object"),
              gl.extensions.end());

    // Collected once: a present section is left as it is.
    const std::string vendor = gl.vendor;
    // A marker that collecting again would overwrite. The unchanged count of 164 also rules out
    // limits being appended a second time.
    info.gl.vendor = "kept";
    runBesideQtEventLoop([&] { sysinf::collectGlInfo(info); });
    EXPECT_EQ(info.gl.vendor, "kept");
    EXPECT_EQ(info.gl.limits.size(), 164u);
}

TEST(GlInfoCollector, StepsDownToTheFirstVersionThatOpens)
{
    Lines asked;
    sysinf::GlInfo gl;
    bool hasGl = false;
    // Rows above 3.3 fail as a driver without them would.
    sysinf::walkDesktopGlVersions(gl, hasGl, [&](int major, int minor) {
        asked.push_back(std::to_string(major) + "." + std::to_string(minor));
        // 4.0 gives 40 and throws, 3.3 gives 33 and goes through to the real opener.
        if (major * 10 + minor > 33) throw std::runtime_error("version not offered");
        return sysinf::openGlfwRow(major, minor);
    });
    ASSERT_TRUE(hasGl);
    // The walk ends at the first row that opens, so 3.2 and lower are not asked for.
    EXPECT_EQ(asked, (Lines{"4.4", "4.3", "4.2", "4.1", "4.0", "3.3"}));
    EXPECT_EQ(gl.majorVersion, 4);  // the driver's own version, read from its text
    // The limits follow the row that was opened, not the driver's version: 81 here against 164 in
    // the test above, though the major version is 4 in both.
    EXPECT_EQ(gl.limits.size(), 81u);
    EXPECT_EQ(gl.limits.back().first, "GL_MAX_DUAL_SOURCE_DRAW_BUFFERS");
    expectCompatibilityLimitsTwice(gl);
    // Nothing of 4.1 or 4.3 was read.
    EXPECT_FALSE(gl.shaderCompiler);
    EXPECT_EQ(gl.maxComputeWorkGroupSize[0], -1);
    EXPECT_TRUE(gl.colorReadType.empty());
    // The walk ran on this thread, so the context can be checked here directly.
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
}
