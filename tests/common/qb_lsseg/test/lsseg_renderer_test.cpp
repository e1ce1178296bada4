#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qb/gl/testing/gl_call_count.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/testing/pictures.h"
#include "qb/testing/temp_folder.h"
#include "qb_lsseg_renderer/lsseg_renderer.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 144;

// A ball of the given radius (voxels) at the grid's centre as a clamped signed distance.
std::vector<float> ball(int n, float radius)
{
    std::vector<float> phi(static_cast<std::size_t>(n) * n * n);
    const float c = 0.5f * (n - 1);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const float d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)) - radius;
                phi[static_cast<std::size_t>(x) + n * (y + static_cast<std::size_t>(z) * n)] = std::fmax(-4.0f, std::fmin(4.0f, d));
            }
    return phi;
}

struct Coverage {
    int lit = 0;        // non-background pixels
    int litCentre = 0;  // of those, in the middle third of the frame
    int litBorder = 0;  // in the outer eighth
};

Coverage coverage(const std::vector<std::uint8_t>& rgba)
{
    Coverage c;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            if (p[0] + p[1] + p[2] == 0) continue;
            ++c.lit;
            if (x > kWidth / 3 && x < 2 * kWidth / 3 && y > kHeight / 3 && y < 2 * kHeight / 3) ++c.litCentre;
            if (x < kWidth / 8 || x >= kWidth - kWidth / 8 || y < kHeight / 8 || y >= kHeight - kHeight / 8) ++c.litBorder;
        }
    return c;
}

class LSSegRendererTest : public ::testing::Test {
protected:
    qb::testing::GLTestContext gl{qb::testing::GLTestContext::DESKTOP_45, kWidth, kHeight};
    qb::testing::StagedReadPath data;
};

}  // namespace

TEST_F(LSSegRendererTest, DrawsTheZeroCrossingOfTheUploadedLevelSet)
{
    constexpr int n = 48;
    qb::gl::LSSegRenderer renderer;
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.setVolumeSize(n, n, n);
    ASSERT_NE(renderer.volumeTexture0(), 0u);
    ASSERT_NE(renderer.volumeTexture1(), renderer.volumeTexture0());

    // Nothing inside: no surface, a black frame.
    std::vector<float> outside(static_cast<std::size_t>(n) * n * n, 4.0f);
    renderer.uploadVolume(renderer.volumeTexture0(), outside.data());
    renderer.renderVolume(kWidth, kHeight, renderer.volumeTexture0(), 0);
    EXPECT_EQ(coverage(qb::testing::readFramebuffer(kWidth, kHeight)).lit, 0);

    // A ball: a shaded disc around the middle of the frame.
    renderer.uploadVolume(renderer.volumeTexture1(), ball(n, 12.0f).data());
    renderer.renderVolume(kWidth, kHeight, renderer.volumeTexture1(), 0);
    const std::vector<std::uint8_t> frame = qb::testing::readFramebuffer(kWidth, kHeight);
    const Coverage small = coverage(frame);
    EXPECT_GT(small.litCentre, kWidth * kHeight / 20);
    EXPECT_EQ(small.litBorder, 0);
    const qb::testing::TempFolder pictures("lsseg pictures");
    qb::testing::savePicture(frame, kWidth, kHeight, pictures.path(), "lsseg_renderer_ball.png", false);

    // A larger ball covers more of the frame.
    renderer.uploadVolume(renderer.volumeTexture1(), ball(n, 20.0f).data());
    renderer.renderVolume(kWidth, kHeight, renderer.volumeTexture1(), 0);
    EXPECT_GT(coverage(qb::testing::readFramebuffer(kWidth, kHeight)).lit, small.lit * 3 / 2);
}

TEST_F(LSSegRendererTest, PerspectiveFollowsTheWindowAndTheSurfaceTurnsWithTime)
{
    qb::gl::LSSegRenderer renderer;
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.setVolumeSize(8, 8, 8);
    renderer.renderVolume(1920, 1080, renderer.volumeTexture0(), 0);
    const qb::math::Matrix44& p = renderer.camera().projectionMatrix();
    EXPECT_NEAR(p[5] / p[0], 1920.0f / 1080.0f, 1e-5f);

    // A point on the turning axis stays; after 1000 ms the model has turned 57.5 degrees about y.
    const qb::math::Matrix44 still = qb::gl::LSSegRenderer::modelMatrix(0);
    const qb::math::Matrix44 turned = qb::gl::LSSegRenderer::modelMatrix(1000);
    const qb::math::Matrix44 turn = qb::math::Matrix44::inverse(still) * turned;
    EXPECT_NEAR(turn[0], std::cos(57.5f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_NEAR(turn[5], 1.0f, 1e-4f);
    // the unit cube's centre goes to the origin
    const qb::math::Vector4 centre = still * qb::math::Vector4{0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-5f);
}

// After the first frame a frame only binds, sets the turning matrices and draws: no name
// lookups, no object created, no constant uniform set again; and it draws the same picture.
TEST_F(LSSegRendererTest, LaterFramesOnlyDrawAndDrawTheSame)
{
    constexpr int n = 32;
    qb::gl::LSSegRenderer renderer;
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.setVolumeSize(n, n, n);
    renderer.uploadVolume(renderer.volumeTexture0(), ball(n, 9.0f).data());
    renderer.renderVolume(kWidth, kHeight, renderer.volumeTexture0(), 0);
    const std::vector<std::uint8_t> first = qb::testing::readFramebuffer(kWidth, kHeight);
    ASSERT_GT(coverage(first).lit, 0);
    {
        qb::testing::GLCallCount calls;
        for (int i = 0; i < 3; ++i) renderer.renderVolume(kWidth, kHeight, renderer.volumeTexture0(), 0);
        EXPECT_EQ(calls.lookups(), 0);
        EXPECT_EQ(calls.creations(), 0);
        EXPECT_EQ(calls.scalarUniforms(), 0);
        EXPECT_EQ(calls.maps(), 0);
    }
    EXPECT_EQ(qb::testing::readFramebuffer(kWidth, kHeight), first);
}
