/*
 * Draws small images through the full-screen renderer in a real GL context and compares the
 * framebuffer bytes, the viewport and the errors with what is expected. The tests follow one
 * order: context, read path, API versions, init(), pixel upload, render(), read-back. The context
 * is declared before the renderers, so it is destroyed after them and their GL objects can still
 * be released. Images and windows are mostly a few pixels in size, so that an expected byte can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "lx/testing/log_capture.h"
#include "qb/gl/fsq_renderer.h"
#include "qb/gl/gl_error.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/image.h"
#include "qb/testing/temp_folder.h"

using qb::gl::FSQRenderer;
using qb::gl::Viewport;
using qb::testing::GLTestContext;
using qb::testing::StagedReadPath;

namespace {

// A source image whose every pixel differs: (x * 40 + 7, y * 50 + 3, x * y * 9 + 1, 255 - x - y).
qb::Image sourceImage(int width, int height)
{
    qb::Image image(width, height, qb::Image::RGBA8);
    std::uint8_t* p = image.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) {
            // Red tells columns apart and green tells rows apart, even where the cast wraps: x = 7
            // gives 287, stored as 31, which no other column of an 8 pixel wide image has.
            p[0] = static_cast<std::uint8_t>(x * 40 + 7);
            p[1] = static_cast<std::uint8_t>(y * 50 + 3);
            p[2] = static_cast<std::uint8_t>(x * y * 9 + 1);
            p[3] = static_cast<std::uint8_t>(255 - x - y);
        }
    return image;
}

// Assumes four bytes per pixel and rows without padding, and checks no bounds. The pointer is
// valid only as long as the image is.
const std::uint8_t* pixel(const qb::Image& image, int x, int y) { return image.data() + (y * image.width() + x) * 4; }

Viewport currentViewport()
{
    // GL fills the array as x, y, width, height, the order in which the Viewport is built below.
    GLint v[4] = {};
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

}  // namespace

TEST(FSQRenderer, ShowsTheImagePixelExactInEachOrientation)
{
    constexpr int kW = 8, kH = 4;  // the window
    GLTestContext gl(GLTestContext::DESKTOP_45, kW, kH);
    StagedReadPath readPath;
    // The turned sources are 4x8, so after the quarter turn they cover the 8x4 window without
    // scaling. Clockwise, window pixel (0, 0) shows source (0, 7), the bottom left corner;
    // counter-clockwise it shows (3, 0), the top right one.
    const struct {
        const char* name;
        int orientation;
        int srcW, srcH;
        // The source pixel shown at window pixel (x, y), y from the top.
        std::function<std::pair<int, int>(int, int)> source;
    } cases[] = {
        {"upright", FSQRenderer::UPRIGHT, 8, 4, [](int x, int y) { return std::make_pair(x, y); }},
        {"clockwise", FSQRenderer::CLOCKWISE, 4, 8, [](int x, int y) { return std::make_pair(y, 8 - 1 - x); }},
        {"counter-clockwise", FSQRenderer::COUNTER_CLOCKWISE, 4, 8,
         [](int x, int y) { return std::make_pair(4 - 1 - y, x); }},
    };
    for (const auto& c : cases) {
        const qb::Image image = sourceImage(c.srcW, c.srcH);
        FSQRenderer renderer;
        renderer.setApiVersions({4, 1}, {3, 0});
        renderer.init(c.srcW, c.srcH, kW, kH, FSQRenderer::BYTE_RGBA, c.orientation);
        renderer.setImage(image);
        renderer.render();
        const std::vector<std::uint8_t> frame = qb::testing::readFramebuffer(kW, kH);
        // Mismatches are counted, so a wrong orientation gives one failure per case instead of up
        // to 32.
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto s = c.source(x, y);
                if (std::memcmp(frame.data() + (y * kW + x) * 4, pixel(image, s.first, s.second), 4) != 0) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_TRUE(currentViewport() == (Viewport{0, 0, kW, kH})) << c.name;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
}

TEST(FSQRenderer, LetterBoxViewportsOnBlack)
{
    GLTestContext gl(GLTestContext::DESKTOP_45, 16, 16);
    StagedReadPath readPath;
    // The view sizes may exceed the 16x16 window because only the viewport state is read back
    // here. In the first case the full width of 1920 needs 1920 * 720 / 1280 = 1080 rows, and the
    // remaining 120 are split into bars of 60. In the last one the turned image counts as
    // 720x1280.
    const struct {
        const char* name;
        int srcW, srcH, viewW, viewH, orientation;
        Viewport viewport;
    } cases[] = {
        {"1280x720 in 1920x1200", 1280, 720, 1920, 1200, 0, {0, 60, 1920, 1080}},
        {"1280x720 in 1000x1000", 1280, 720, 1000, 1000, 0, {0, 218, 1000, 562}},
        {"720x1280 in 1920x1080", 720, 1280, 1920, 1080, 0, {656, 0, 607, 1080}},
        {"1280x720 turned in 1920x1080", 1280, 720, 1920, 1080, 1, {656, 0, 607, 1080}},
    };
    for (const auto& c : cases) {
        FSQRenderer renderer;
        renderer.setApiVersions({4, 1}, {3, 0});
        renderer.init(c.srcW, c.srcH, c.viewW, c.viewH, FSQRenderer::BYTE_RGBA, c.orientation);
        renderer.render();
        EXPECT_TRUE(currentViewport() == c.viewport) << c.name;
    }

    // The bars are cleared to opaque black: a 16x4 white image in the 16x16 window.
    qb::Image white(16, 4, qb::Image::RGBA8);
    std::fill(white.data(), white.data() + white.byteCount(), 255);
    FSQRenderer renderer;
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.init(16, 4, 16, 16, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
    // A grey clear colour is left in the GL state, so the bars can only come out black if the
    // renderer sets its own colour before clearing.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    renderer.setImage(white);
    renderer.render();
    // Four image rows in sixteen leave twelve, six on each side.
    EXPECT_TRUE(currentViewport() == (Viewport{0, 6, 16, 4}));
    const std::vector<std::uint8_t> frame = qb::testing::readFramebuffer(16, 16);
    for (int y = 0; y < 16; ++y) {
        const std::uint8_t* row = frame.data() + y * 16 * 4;
        // The bars are equally high, so this test would not notice a picture drawn upside down.
        const bool image = y >= 6 && y < 10;
        // Alpha is 255 in the bars as well as in the image.
        const std::uint8_t expected[4] = {std::uint8_t(image ? 255 : 0), std::uint8_t(image ? 255 : 0),
                                          std::uint8_t(image ? 255 : 0), 255};
        for (int x = 0; x < 16; ++x) EXPECT_EQ(std::memcmp(row + x * 4, expected, 4), 0) << "row " << y << " x " << x;
    }
}

TEST(FSQRenderer, StagingBuffersAndTheOutputTexture)
{
    GLTestContext gl(GLTestContext::DESKTOP_45, 4, 2);
    StagedReadPath readPath;
    // Mode 2: RGBA32F from the float staging buffer.
    FSQRenderer floats;
    floats.setApiVersions({4, 1}, {3, 0});
    floats.init(4, 2, 4, 2, FSQRenderer::FLOAT_RGBA, FSQRenderer::UPRIGHT);
    ASSERT_NE(floats.outputTexture(), nullptr);
    EXPECT_EQ(floats.outputTexture()->format, qb::ImageFormat::RGBA32F);
    EXPECT_EQ(floats.textureA(), nullptr) << "the base renderer's texture stays unset";
    EXPECT_EQ(floats.floatStagingBuffer().size(), 4u * 2u * 4u);
    EXPECT_TRUE(floats.byteStagingBuffer().empty());
    // Values of the form k / 255 come back from the byte framebuffer as k. The last index, 31,
    // gives 217, so the remainder never changes a value here.
    for (std::size_t i = 0; i < floats.floatStagingBuffer().size(); ++i)
        floats.floatStagingBuffer()[i] = static_cast<float>(i * 7 % 256) / 255.0f;
    // Filling the staging buffer alone does not change the texture; update() has to carry it over
    // before render().
    floats.update();
    floats.render();
    std::vector<std::uint8_t> frame = qb::testing::readFramebuffer(4, 2);
    for (std::size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(frame[i], i * 7 % 256) << i;

    // Mode 1: RGBA8 from the byte staging buffer, and setData at once.
    FSQRenderer bytes;
    bytes.setApiVersions({4, 1}, {3, 0});
    bytes.init(4, 2, 4, 2, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
    EXPECT_EQ(bytes.outputTexture()->format, qb::ImageFormat::RGBA8);
    EXPECT_EQ(bytes.byteStagingBuffer().size(), 4u * 2u * 4u);
    // This pattern does wrap: index 24 gives 264, stored as 8. The comparison below applies the
    // same cast.
    for (std::size_t i = 0; i < bytes.byteStagingBuffer().size(); ++i)
        bytes.byteStagingBuffer()[i] = static_cast<std::uint8_t>(i * 11);
    bytes.update();
    bytes.render();
    frame = qb::testing::readFramebuffer(4, 2);
    for (std::size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(frame[i], static_cast<std::uint8_t>(i * 11)) << i;
    const qb::Image image = sourceImage(4, 2);
    // setData() takes the caller's pixels directly, with no update() in between.
    bytes.setData(image.data());
    bytes.render();
    EXPECT_EQ(qb::testing::readFramebuffer(4, 2), std::vector<std::uint8_t>(image.data(), image.data() + 32));

    // Another mode: no texture, nothing to draw into.
    FSQRenderer none;
    none.setApiVersions({4, 1}, {3, 0});
    // Mode 3 is neither of the two texture modes. init() accepts it, and update(), setData() and
    // render() must then cope with the absent texture without throwing.
    none.init(4, 2, 4, 2, 3, FSQRenderer::UPRIGHT);
    EXPECT_EQ(none.outputTexture(), nullptr);
    none.update();
    none.setData(image.data());
    EXPECT_NO_THROW(none.render());
}

TEST(FSQRenderer, SetImageReadsOnlyAMatchingImage)
{
    GLTestContext gl(GLTestContext::DESKTOP_45, 4, 2);
    StagedReadPath readPath;
    FSQRenderer renderer;
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.init(4, 2, 4, 2, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
    // Each image breaks the match with the 4x2 RGBA8 texture: the first two by pixel format, the
    // next two by one dimension, and the last by having no pixels.
    const struct {
        const char* name;
        qb::Image image;
    } cases[] = {
        {"RGB", qb::Image(4, 2, qb::Image::RGB8)},
        {"grey", qb::Image(4, 2, qb::Image::GREY8)},
        {"too narrow", qb::Image(3, 2, qb::Image::RGBA8)},
        {"too short", qb::Image(4, 1, qb::Image::RGBA8)},
        {"empty", qb::Image()},
    };
    for (const auto& c : cases) {
        try {
            renderer.setImage(c.image);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const qb::Exception& e) {
            // rfind() with start position 0 can only match at the beginning, so this is a prefix
            // test that leaves the rest of the message open.
            EXPECT_EQ(std::string(e.what()).rfind("[FSQRenderer] Error: The image does not match the texture.", 0), 0u)
                << c.name;
        }
    }
    // The 0xAB filler shows that read() really replaced all 32 bytes; the zeroes are the texture's
    // initial contents, untouched by the refused images.
    std::vector<std::uint8_t> texel(32, 0xAB);
    renderer.outputTexture()->read(texel.data());
    EXPECT_EQ(std::count(texel.begin(), texel.end(), 0), 32) << "nothing was written";

    FSQRenderer floats;
    floats.setApiVersions({4, 1}, {3, 0});
    floats.init(4, 2, 4, 2, FSQRenderer::FLOAT_RGBA, FSQRenderer::UPRIGHT);
    // The size matches here, so only the pixel type can be the reason for the refusal.
    EXPECT_THROW(floats.setImage(sourceImage(4, 2)), qb::Exception) << "a byte image for a float texture";
}

TEST(FSQRenderer, ErrorsOfInitAndRender)
{
    GLTestContext gl(GLTestContext::DESKTOP_45, 4, 2);
    {
        qb::testing::TempFolder empty;
        // The read path leads to an empty folder, so init() fails on opening its first file. The
        // enclosing block ends this read path before the next one is set up.
        StagedReadPath readPath(empty.path());
        FSQRenderer renderer;
        renderer.setApiVersions({4, 1}, {3, 0});
        try {
            renderer.init(4, 2, 4, 2, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "FILE_OPEN_FAILED");
        }
    }
    StagedReadPath readPath;
    FSQRenderer renderer;
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.init(4, 2, 4, 2, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
    // A core profile refuses to bind a name that glGenTextures() did not return. GL keeps the
    // error until it is read.
    glBindTexture(GL_TEXTURE_2D, 987654);  // an error left by earlier code
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GL_TEXTURE_2D);  // invalid in a core profile
    // render() reports an error it did not cause. Reading the error also resets it, which is why
    // the second call passes.
    EXPECT_THROW(renderer.render(), qb::gl::GLException);
    EXPECT_NO_THROW(renderer.render());
}

TEST(FSQRenderer, NoVisualisationRendererFromAnImage)
{
    GLTestContext gl(GLTestContext::DESKTOP_45, 8, 4);
    StagedReadPath readPath;
    const qb::Image image = sourceImage(8, 4);
    // The factory covers versions, init() and upload, so the caller has only to render. It takes
    // the image first and the window size last.
    std::unique_ptr<qb::BaseRenderer> renderer = qb::gl::createNoVizRenderer(image, {4, 1}, {3, 0}, 8, 4);
    renderer->render();
    EXPECT_EQ(qb::testing::readFramebuffer(8, 4), std::vector<std::uint8_t>(image.data(), image.data() + 128));
    // An RGB image is refused, as with setImage().
    EXPECT_THROW(qb::gl::createNoVizRenderer(qb::Image(8, 4, qb::Image::RGB8), {4, 1}, {3, 0}, 8, 4), qb::Exception);
}

TEST(FSQRenderer, DrawsOnOpenGLES)
{
    GLTestContext gl(GLTestContext::ES_31, 8, 4);
    StagedReadPath readPath;
    const qb::Image image = sourceImage(8, 4);
    FSQRenderer renderer;
    // The same two version pairs are passed as on the desktop, {4, 1} for desktop GL and {3, 0}
    // for ES; the context decides which of them applies.
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.init(8, 4, 8, 4, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
    renderer.setImage(image);
    renderer.render();
    EXPECT_EQ(qb::testing::readFramebuffer(8, 4), std::vector<std::uint8_t>(image.data(), image.data() + 128));
}
