/*
 * Checks where the tiled renderer puts its two textures, and that each can be filled on its own.
 * Known pixels go into texture A, the left tile, and texture B, the right one; the frame is
 * rendered and read back, and each window pixel is compared with the tile pixel or bar colour
 * expected there. The context is created before the renderer and so outlives it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "qb/gl/fsq_tiled_renderer.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/image.h"

using qb::gl::FSQRenderer;
using qb::gl::FSQTiledRenderer;
using qb::testing::GLTestContext;
using qb::testing::StagedReadPath;

namespace {

// Tile pixels that differ everywhere and between the tiles: (x * 50 + tile * 128, y * 90 + 20, 77, 255).
std::vector<std::uint8_t> tilePixels(int width, int height, int tile)
{
    std::vector<std::uint8_t> p(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = p.data() + (std::size_t(y) * width + x) * 4;
            // For tiles 4 pixels wide the red values are 0, 50, 100, 150 in tile 0 and 128, 178,
            // 228, 22 in tile 1, the last being 278 wrapped. All eight differ, so swapped tiles or
            // columns show up.
            q[0] = std::uint8_t(x * 50 + tile * 128);
            q[1] = std::uint8_t(y * 90 + 20);
            q[2] = 77;
            q[3] = 255;
        }
    return p;
}

}  // namespace

// Window pixels one to one with tile pixels: each tile's texture exactly where the
// orientation puts it (y from the top of the window).
TEST(FSQTiledRenderer, ShowsBothTilesPixelExactInEachOrientation)
{
    constexpr int kSrcW = 4, kSrcH = 2;
    struct Source {
        int tile, x, y;
    };
    // In the stacked cases the window is 2x8 and its rows run along a tile's x axis, hence the
    // division by kSrcW. Window pixel (0, 0) shows tile 0 at (0, 1) with the left tile above, and
    // tile 1 at (3, 0) with the left tile below.
    const struct {
        const char* name;
        int orientation;
        int viewW, viewH;
        std::function<Source(int, int)> source;
    } cases[] = {
        {"side by side", 0, 2 * kSrcW, kSrcH, [](int x, int y) { return Source{x / kSrcW, x % kSrcW, y}; }},
        {"stacked, left tile above", 1, kSrcH, 2 * kSrcW,
         [](int x, int y) { return Source{y / kSrcW, y % kSrcW, kSrcH - 1 - x}; }},
        {"stacked, left tile below", 2, kSrcH, 2 * kSrcW,
         [](int x, int y) { return Source{1 - y / kSrcW, kSrcW - 1 - y % kSrcW, x}; }},
    };
    for (const auto& c : cases) {
        // The window size depends on the case, so each case gets its own context, and with it a
        // new read path and renderer.
        GLTestContext gl(GLTestContext::DESKTOP_45, c.viewW, c.viewH);
        StagedReadPath readPath;
        const std::vector<std::uint8_t> tiles[2] = {tilePixels(kSrcW, kSrcH, 0), tilePixels(kSrcW, kSrcH, 1)};
        FSQTiledRenderer renderer;
        renderer.setApiVersions({4, 1}, {3, 0});
        renderer.init(kSrcW, kSrcH, c.viewW, c.viewH, FSQRenderer::BYTE_RGBA, c.orientation);
        renderer.setTextureAData(tiles[0].data());
        renderer.setTextureBData(tiles[1].data());
        renderer.render();
        const std::vector<std::uint8_t> frame = qb::testing::readFramebuffer(c.viewW, c.viewH);
        int wrong = 0;
        for (int y = 0; y < c.viewH; ++y)
            for (int x = 0; x < c.viewW; ++x) {
                const Source s = c.source(x, y);
                const std::uint8_t* expected = tiles[s.tile].data() + (std::size_t(s.y) * kSrcW + s.x) * 4;
                // The comparison yields 0 or 1, which makes the sum the number of wrong pixels.
                wrong += std::memcmp(frame.data() + (std::size_t(y) * c.viewW + x) * 4, expected, 4) != 0;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
}

// Mode 2 from the float staging buffer into the left tile, the right one from bytes in mode 1;
// the bars around the picture are black.
TEST(FSQTiledRenderer, StagingBuffersAndBlackBars)
{
    GLTestContext gl(GLTestContext::DESKTOP_45, 8, 8);
    StagedReadPath readPath;
    FSQTiledRenderer floats;
    floats.setApiVersions({4, 1}, {3, 0});
    floats.init(4, 2, 8, 8, FSQRenderer::FLOAT_RGBA, 0);
    ASSERT_NE(floats.textureA(), nullptr);
    ASSERT_NE(floats.textureB(), nullptr);
    EXPECT_NE(floats.textureA(), floats.textureB());
    EXPECT_EQ(floats.textureA()->format, qb::ImageFormat::RGBA32F);
    // 1.0 in a float texture reads back as 255 from the byte framebuffer.
    std::fill(floats.floatStagingBuffer().begin(), floats.floatStagingBuffer().end(), 1.0f);
    floats.updateTextureA();
    floats.render();
    const std::vector<std::uint8_t> frame = qb::testing::readFramebuffer(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t* p = frame.data() + (y * 8 + x) * 4;
            // Two 4x2 tiles side by side make an 8x2 picture, which fills the width of the 8x8
            // window and leaves three rows of bar above and below.
            const bool picture = y >= 3 && y < 5;
            const int expected = picture && x < 4 ? 255 : 0;  // the right tile is still zero
            EXPECT_EQ(p[0], expected) << x << "," << y;
            // Alpha tells the unfilled tile from the bars: both are black, but the tile's zeroed
            // texels have alpha 0 while the bars are cleared to 255.
            EXPECT_EQ(p[3], picture && x >= 4 ? 0 : 255) << x << "," << y;
        }

    FSQTiledRenderer bytes;
    bytes.setApiVersions({4, 1}, {3, 0});
    bytes.init(4, 2, 8, 8, FSQRenderer::BYTE_RGBA, 0);
    EXPECT_EQ(bytes.textureB()->format, qb::ImageFormat::RGBA8);
    std::fill(bytes.byteStagingBuffer().begin(), bytes.byteStagingBuffer().end(), std::uint8_t(200));
    // Both tiles share one staging buffer; the update call chosen decides which texture receives
    // it.
    bytes.updateTextureB();
    bytes.render();
    const std::vector<std::uint8_t> second = qb::testing::readFramebuffer(8, 8);
    // Row 4 is the lower of the two picture rows. Column 6 lies in the right tile and column 1 in
    // the left, which was never filled.
    EXPECT_EQ(second[(4 * 8 + 6) * 4], 200) << "right tile";
    EXPECT_EQ(second[(4 * 8 + 1) * 4], 0) << "left tile";
}
