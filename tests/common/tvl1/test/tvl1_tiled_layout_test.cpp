/*
 * Checks how a view is letter-boxed around two 1280 x 720 tiles, side by side for orientation 0
 * and stacked after a turn for 1 and 2. Each table row gives a view size, an orientation and the
 * expected viewport.
 */
#include <gtest/gtest.h>

#include "qb/gl/fsq_tiled_renderer.h"

namespace {

struct LetterBoxCase {
    const char* name;
    int viewWidth, viewHeight, orientation;
    qb::gl::Viewport expected;
};

class LetterBoxTest : public ::testing::TestWithParam<LetterBoxCase> {};

TEST_P(LetterBoxTest, ViewportOfTwoFlowTiles)
{
    const LetterBoxCase& c = GetParam();
    const qb::gl::Viewport v = qb::gl::FSQTiledRenderer::tiledViewport(1280, 720, c.viewWidth, c.viewHeight, c.orientation);
    EXPECT_EQ(v.x, c.expected.x);
    EXPECT_EQ(v.y, c.expected.y);
    EXPECT_EQ(v.width, c.expected.width);
    EXPECT_EQ(v.height, c.expected.height);
}

// Side by side the tiles span 2560 x 720, turned and stacked 720 x 2560. For 1001 x 999 the height
// is 1001 x 720 / 2560 = 281.53, cut to 281; y is (999 - 281.53) / 2 = 358.73, cut to 358, whereas
// the cut height would give 359.
INSTANTIATE_TEST_SUITE_P(
    Windows, LetterBoxTest,
    ::testing::Values(LetterBoxCase{"full_hd_bars_above_below", 1920, 1080, 0, {0, 270, 1920, 540}},
                      LetterBoxCase{"exactly_32_to_9", 2560, 720, 0, {0, 0, 2560, 720}},
                      LetterBoxCase{"wider_than_32_to_9_bars_left_right", 3000, 720, 0, {220, 0, 2560, 720}},
                      LetterBoxCase{"harness_window", 256, 144, 0, {0, 36, 256, 72}},
                      LetterBoxCase{"stacked_portrait_content", 1920, 1080, 1, {808, 0, 303, 1080}},
                      LetterBoxCase{"stacked_other_turn", 1920, 1080, 2, {808, 0, 303, 1080}},
                      LetterBoxCase{"odd_size_truncates", 1001, 999, 0, {0, 358, 1001, 281}}),
    [](const ::testing::TestParamInfo<LetterBoxCase>& info) { return std::string(info.param.name); });

}  // namespace
