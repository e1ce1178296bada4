/*
 * Checks that a renderer does its setup work by the end of its first frame. Two factories build a
 * ready renderer each, the first frame is drawn and read back as the reference, and three more
 * frames are drawn under a call counter before the picture is compared again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "qb/gl/fsq_renderer.h"
#include "qb/gl/fsq_tiled_renderer.h"
#include "qb/gl/testing/gl_call_count.h"
#include "qb/gl/testing/gl_test_context.h"

using qb::gl::FSQRenderer;
using qb::gl::FSQTiledRenderer;
using qb::testing::GLCallCount;
using qb::testing::GLTestContext;
using qb::testing::StagedReadPath;

namespace {

// The bytes step by 37 modulo 256. As 37 is odd, the 64 bytes of a 4x4 image all differ, and seeds
// 1 and 90 give images that differ at each position.
std::vector<std::uint8_t> pattern(int width, int height, int seed)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + seed);
    return pixels;
}

}  // namespace

// After the first frame a frame only binds and draws: no name lookups, no object created, no
// constant uniform set again, nothing mapped; and it draws the same picture.
TEST(RendererFrames, RepeatTheDrawAloneAndDrawTheSame)
{
    constexpr int kW = 16, kH = 8, kSrcW = 4, kSrcH = 4;
    GLTestContext gl(GLTestContext::DESKTOP_45, kW, kH);
    StagedReadPath readPath;
    const std::vector<std::uint8_t> a = pattern(kSrcW, kSrcH, 1), b = pattern(kSrcW, kSrcH, 90);
    const struct {
        const char* name;
        // The lambdas hold a and b by reference, so both vectors must outlive the calls to make().
        std::function<std::unique_ptr<qb::gl::GL_BaseRenderer>()> make;  // set up and filled
    } cases[] = {
        {"full-screen quad",
         [&] {
             auto renderer = std::make_unique<FSQRenderer>();
             renderer->setApiVersions({4, 1}, {3, 0});
             renderer->init(kSrcW, kSrcH, kW, kH, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
             renderer->setData(a.data());
             return std::unique_ptr<qb::gl::GL_BaseRenderer>(std::move(renderer));
         }},
        {"two tiles",
         [&] {
             auto renderer = std::make_unique<FSQTiledRenderer>();
             renderer->setApiVersions({4, 1}, {3, 0});
             renderer->init(kSrcW, kSrcH, kW, kH, FSQRenderer::BYTE_RGBA, FSQRenderer::UPRIGHT);
             renderer->setTextureAData(a.data());
             renderer->setTextureBData(b.data());
             return std::unique_ptr<qb::gl::GL_BaseRenderer>(std::move(renderer));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<qb::gl::GL_BaseRenderer> renderer = c.make();
        renderer->render();
        // Read before the counter exists, so that the read-back's own GL calls are not counted.
        const std::vector<std::uint8_t> first = qb::testing::readFramebuffer(kW, kH);
        {
            // The counter's scope holds nothing but the repeated frames; the second read-back
            // comes after it has ended.
            GLCallCount calls;
            for (int i = 0; i < 3; ++i) renderer->render();
            EXPECT_EQ(calls.lookups(), 0);
            EXPECT_EQ(calls.creations(), 0);
            EXPECT_EQ(calls.scalarUniforms(), 0);
            EXPECT_EQ(calls.maps(), 0);
        }
        EXPECT_EQ(qb::testing::readFramebuffer(kW, kH), first);
    }
}
