// TestBaseCL with "noviz" and an OpenGL context current (under an X server): the picture of
// the stage data folder goes to the full-screen-quad renderer. A fake driver table stands in
// for OpenCL.
#include <gtest/gtest.h>

#include "fixtures/cl_fixture_host.h"
#include "qb/cl/testing/fake_icd.h"
#include "qb/gl/fsq_renderer.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/image_files.h"
#include "qb/testing/test_records.h"
#include "tfw/descriptor.h"

namespace {

class Probe : public cl_fixture::ClFixtureHost {
public:
    using TestBaseQB::noVizRenderer;
};

}  // namespace

TEST(TestBaseCLGL, NoVisualisationUsesTheFullScreenQuadWithThePicture)
{
    qb::testing::GLTestContext gl(qb::testing::GLTestContext::DESKTOP_45, 64, 32);
    {
        qb_cl_testing::FakeIcd icd({qb_cl_testing::platformWith({qb_cl_testing::gpu("V", "OpenCL 1.2", "A")})});
        const tfw::Descriptor d = qb::testing::noVizDescriptor("cl_fixture", QB_STAGE_DATA "/qb/", 64, 32);
        Probe p;
        p.setGraphicsContext(&gl.context());
        p.setConfig(d.toJsonString(false));
        ASSERT_TRUE(p.init());

        auto* renderer = dynamic_cast<qb::gl::FSQRenderer*>(p.noVizRenderer.get());
        ASSERT_NE(renderer, nullptr);
        const qb::Image picture = qb::loadPNG(qb::cl::TestBaseCL::kNoVizImage, false);
        ASSERT_NE(renderer->outputTexture(), nullptr);
        EXPECT_EQ(renderer->outputTexture()->width, static_cast<std::uint64_t>(picture.width()));
        EXPECT_EQ(renderer->outputTexture()->height, static_cast<std::uint64_t>(picture.height()));
        p.terminate();
    }
}
