/*
 * Pins down the lookup tables and small calculations behind the GL code: error names, shader stage
 * slots, version lines, link reports, image formats and letter box viewports. Apart from the
 * program object that refuses bad shader types, the tests call free or static functions with plain
 * values, and none of them creates a GL context. Most are tables of inputs and expected results,
 * with unknown values tested beside the known ones.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "lx/testing/log_capture.h"
#include "qb/gl/fsq_renderer.h"
#include "qb/gl/gl_error.h"
#include "qb/gl/image_formats.h"
#include "qb/gl/program.h"

using lx::testing::LogCapture;
using qb::gl::ImageFormats;
using qb::gl::Viewport;

namespace {

// Returns the message, so that a test can compare its beginning. If nothing is thrown the
// placeholder comes back, which fails such a comparison with a readable text. Exceptions not
// derived from std::exception pass through.
template <typename F>
std::string thrownText(const F& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

TEST(GLErrors, NamesAndChecks)
{
    // Codes outside the four named ones share a single fallback name, and that includes zero.
    const struct {
        std::uint32_t code;
        const char* name;
    } cases[] = {
        {0x0500, "GL_INVALID_ENUM"},       {0x0501, "GL_INVALID_VALUE"},  {0x0502, "GL_INVALID_OPERATION"},
        {0x0505, "GL_OUT_OF_MEMORY"},      {0x0506, "GL_UNKNOWN_ERROR"},  {0x0503, "GL_UNKNOWN_ERROR"},
        {0, "GL_UNKNOWN_ERROR"},
    };
    for (const auto& c : cases) EXPECT_EQ(qb::gl::glErrorName(c.code), c.name) << c.code;

    // Zero is GL_NO_ERROR, so the check returns without throwing.
    EXPECT_NO_THROW(qb::gl::checkError(0, "here.cpp", 1));
    try {
        qb::gl::checkError(0x0502, "renderer.cpp", 42);
        FAIL() << "no exception";
    } catch (const qb::gl::GLException& e) {
        const std::string text = e.what();
        // Only the beginning of the message is fixed. File and line must appear somewhere after
        // it, in whatever layout.
        EXPECT_EQ(text.rfind("OpenGL error: [GL_INVALID_OPERATION]", 0), 0u) << text;
        EXPECT_NE(text.find("renderer.cpp"), std::string::npos) << text;
        EXPECT_NE(text.find("42"), std::string::npos) << text;
    }
    // Also caught as the root of the support libraries' errors.
    EXPECT_THROW(qb::gl::checkError(0x0506, "x", 1), qb::Exception);
}

TEST(ShaderStages, SlotsInBuildOrder)
{
    // The position in this array is the expected slot, so the loop checks the mapping in both
    // directions. A new stage has to be added here at its own slot, or the loop would run past the
    // end.
    const std::uint32_t types[] = {GL_VERTEX_SHADER,          GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER, GL_TESS_CONTROL_SHADER,
                                   GL_TESS_EVALUATION_SHADER, GL_COMPUTE_SHADER};
    for (int slot = 0; slot < qb::gl::kStageCount; ++slot) {
        EXPECT_EQ(qb::gl::shaderStageIndex(types[slot]), slot);
        EXPECT_EQ(qb::gl::shaderStageType(slot), static_cast<std::int32_t>(types[slot]));
    }
    // The first and last slots are also compared with literal values, independently of the GL
    // header's constants.
    EXPECT_EQ(qb::gl::shaderStageType(0), 0x8B31);
    EXPECT_EQ(qb::gl::shaderStageType(5), 0x91B9);
    EXPECT_EQ(qb::gl::shaderStageIndex(GL_TEXTURE_2D), -1);
    // One past the last slot and one before the first both give -1, the same answer as an unknown
    // type gets from the reverse lookup.
    EXPECT_EQ(qb::gl::shaderStageType(6), -1);
    EXPECT_EQ(qb::gl::shaderStageType(-1), -1);
}

TEST(ShaderStages, UnknownTypeIsRefused)
{
    qb::gl::Program program;
    const std::string unknown = "[Program] Error: Unknown shader type.";
    EXPECT_EQ(thrownText([&] { program.setShaderSource("void main() {}", GL_TEXTURE_2D); }).rfind(unknown, 0), 0u);
    EXPECT_EQ(thrownText([&] { program.addExtension("GL_EXT_x", 0); }).rfind(unknown, 0), 0u);
    // The expected text is the type error, not a file error, so an unknown type must be refused
    // before the outcome of loading the file can matter.
    EXPECT_EQ(thrownText([&] { program.loadShader("fsq.vs", GL_COMPUTE_SHADER + 1); }).rfind(unknown, 0), 0u);
}

TEST(ProgramVersion, VersionLineTable)
{
    // The number is major * 100 + minor * 10, so 4.1 becomes 410. Only the pair for the active API
    // counts: desktop 4.5 gets its line although the ES pair is -1, -1. Desktop major 0, or an ES
    // part of -1, gives an empty text instead of a line.
    const struct {
        const char* name;
        bool es;
        int glMajor, glMinor, esMajor, esMinor;
        const char* text;
    } cases[] = {
        {"desktop 4.1", false, 4, 1, 3, 0, "#version 410 core\n\n"},
        {"desktop 4.5", false, 4, 5, -1, -1, "#version 450 core\n\n"},
        {"desktop 4.0 has its line", false, 4, 0, 3, 0, "#version 400 core\n\n"},
        {"desktop 3.0", false, 3, 0, 3, 0, "#version 300 core\n\n"},
        {"desktop without a version", false, 0, 0, 3, 0, ""},
        {"ES 3.0", true, 4, 1, 3, 0, "#version 300 es\n\n"},
        {"ES 3.1", true, 4, 1, 3, 1, "#version 310 es\n\n"},
        {"ES major -1", true, 4, 1, -1, 0, ""},
        {"ES minor -1", true, 4, 1, 3, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qb::gl::versionText(c.es, c.glMajor, c.glMinor, c.esMajor, c.esMinor), c.text) << c.name;
}

TEST(ProgramLink, FailureIsReportedWithOrWithoutALog)
{
    // The status line is logged in each case, and the info log follows only if it holds more than
    // one character: a lone newline counts as empty. Text such as %s must be logged as it stands,
    // not used as a format.
    const struct {
        const char* name;
        std::string infoLog;
        std::vector<std::string> lines;
    } cases[] = {
        {"with a log", "error: x not written", {"5 PROGRAM LINK_STATUS", "5 error: x not written"}},
        {"empty log", "", {"5 PROGRAM LINK_STATUS"}},
        {"one character", "\n", {"5 PROGRAM LINK_STATUS"}},
        {"log that looks like a format", "%s %d", {"5 PROGRAM LINK_STATUS", "5 %s %d"}},
    };
    for (const auto& c : cases) {
        // A new capture per case keeps the lines of earlier cases out of the comparison.
        LogCapture log;
        try {
            qb::gl::reportLinkStatus(false, c.infoLog, "build.cpp", 7);
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const qb::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("GL_BUILD_PROGRAM_FAILED", 0), 0u) << c.name;
            EXPECT_NE(std::string(e.what()).find("build.cpp"), std::string::npos) << c.name;
        }
        EXPECT_EQ(log.lines(), c.lines) << c.name;
    }
    LogCapture log;
    EXPECT_NO_THROW(qb::gl::reportLinkStatus(true, "", "build.cpp", 7));
    // Success differs from failure here: the info log gets its line even when it is empty, which
    // leaves the bare prefix.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"3 PROGRAM LINK_STATUS OK", "3 "}));
}

// The OpenGL forms by stored format code (the codes are the formats' values).
TEST(ImageFormats, Table)
{
    // The cast also produces values that are no known format, such as 0 or -1, which the refusal
    // checks below need.
    const auto format = [](std::int32_t code) { return static_cast<qb::ImageFormat>(code); };
    // Pixel format and type do not identify an entry: codes 8 and 10 agree in both and in size,
    // and differ only in the internal format. The size follows from channels and type, as in code
    // 1 with four floats of 4 bytes, 16 in all.
    const struct {
        std::int32_t code;
        std::uint32_t internal, pixelFormat, pixelType, bytes;
    } cases[] = {
        {1, 0x8814, 0x1908, 0x1406, 16}, {3, 0x822E, 0x1903, 0x1406, 4},  {5, 0x8058, 0x1908, 0x1401, 4},
        {6, 0x8229, 0x1903, 0x1401, 1},  {8, 0x8D8E, 0x8D99, 0x1401, 4},  {9, 0x8231, 0x8D94, 0x1401, 1},
        {10, 0x8D7C, 0x8D99, 0x1401, 4}, {11, 0x8232, 0x8D94, 0x1401, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageFormats::glInternalFormat(format(c.code)), c.internal) << c.code;
        // The reverse lookup must lead back to the same code, so no two entries may share an
        // internal format.
        EXPECT_EQ(static_cast<std::int32_t>(ImageFormats::codeOf(c.internal)), c.code) << c.code;
        EXPECT_EQ(ImageFormats::bytesPerPixel(c.internal), c.bytes) << c.code;
        EXPECT_EQ(ImageFormats::glPixelFormat(c.internal), c.pixelFormat) << c.code;
        EXPECT_EQ(ImageFormats::glPixelType(c.internal), c.pixelType) << c.code;
        EXPECT_EQ(ImageFormats::glPixelFormatOf(format(c.code)), c.pixelFormat) << c.code;
        EXPECT_EQ(ImageFormats::glPixelTypeOf(format(c.code)), c.pixelType) << c.code;
    }
    // These are the gaps between the codes of the table above and values on either side of it.
    for (std::int32_t code : {0, 2, 4, 7, 12, 13, -1}) {
        const std::string text = thrownText([&] { ImageFormats::glInternalFormat(format(code)); });
        EXPECT_EQ(text.rfind("[ImageFormats] Error: Unknown format.", 0), 0u) << code << ": " << text;
        EXPECT_THROW(ImageFormats::glPixelFormatOf(format(code)), qb::Exception) << code;
        EXPECT_THROW(ImageFormats::glPixelTypeOf(format(code)), qb::Exception) << code;
    }
    // Two genuine GL formats that the table does not support, and 5, which is a valid format code
    // but not an internal format.
    for (std::uint32_t internal : {0x881Au /* GL_RGBA16F */, 0x8051u /* GL_RGB8 */, 5u}) {
        EXPECT_THROW(ImageFormats::codeOf(internal), qb::Exception) << internal;
        EXPECT_THROW(ImageFormats::bytesPerPixel(internal), qb::Exception) << internal;
        EXPECT_THROW(ImageFormats::glPixelFormat(internal), qb::Exception) << internal;
        EXPECT_THROW(ImageFormats::glPixelType(internal), qb::Exception) << internal;
    }
}

TEST(FSQViewport, LetterBoxTable)
{
    // Positions are cut off from the unrounded size. In the square view the height is 1000 * 720 /
    // 1280 = 562.5, stored as 562, and the offset is (1000 - 562.5) / 2 = 218.75, stored as 218;
    // starting from 562 it would be 219. Any orientation but 0 in this table swaps the image's
    // sides first, so 720x1280 with orientation 2 counts as 1280x720 and fills the 1920x1080 view.
    const struct {
        const char* name;
        int srcW, srcH, viewW, viewH, orientation;
        Viewport viewport;
    } cases[] = {
        {"wide image, taller view", 1280, 720, 1920, 1200, 0, {0, 60, 1920, 1080}},
        {"wide image, square view", 1280, 720, 1000, 1000, 0, {0, 218, 1000, 562}},
        {"tall image, wide view", 720, 1280, 1920, 1080, 0, {656, 0, 607, 1080}},
        {"turned clockwise", 1280, 720, 1920, 1080, 1, {656, 0, 607, 1080}},
        {"turned counter-clockwise", 1280, 720, 1920, 1080, 2, {656, 0, 607, 1080}},
        {"other orientations turn as well", 1280, 720, 1920, 1080, 7, {656, 0, 607, 1080}},
        {"same aspect fills", 1280, 720, 256, 144, 0, {0, 0, 256, 144}},
        {"exact size", 8, 4, 8, 4, 0, {0, 0, 8, 4}},
        {"SSS one camera", 720, 1280, 1920, 1080, 2, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(qb::gl::letterBox(c.srcW, c.srcH, c.viewW, c.viewH, c.orientation) == c.viewport) << c.name;
}
