// TestBaseCU with an OpenGL context current (under an X server), over the recording fake
// driver: the device's driver text is the context's GL version, and "noviz" sends the
// picture of the stage data folder to the full-screen-quad renderer.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "fixtures/cu_fixture_host.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/gl/fsq_renderer.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/image_files.h"
#include "qb/testing/test_records.h"
#include "tfw/descriptor.h"

namespace {

class Probe : public cu_fixture::CuFixtureHost {
public:
    using TestBaseQB::noVizRenderer;
    using TestBaseQB::resultGroup;
};

}  // namespace

TEST(TestBaseCUGL, TheDriverTextIsTheGLVersionAndNoVisualisationShowsThePicture)
{
    qb::testing::GLTestContext gl(qb::testing::GLTestContext::DESKTOP_45, 64, 32);
    qb_cu_testing::FakeCudaDriver driver;
    const tfw::Descriptor d = qb::testing::noVizDescriptor("cu_fixture", QB_STAGE_DATA "/qb/", 64, 32);
    Probe p;
    p.setGraphicsContext(&gl.context());
    p.setConfig(d.toJsonString(false));
    ASSERT_TRUE(p.init());

    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(p.resultGroup.results().at(0).computeResult().deviceDriver(), version);

    auto* renderer = dynamic_cast<qb::gl::FSQRenderer*>(p.noVizRenderer.get());
    ASSERT_NE(renderer, nullptr);
    const qb::Image picture = qb::loadPNG(qb::cu::TestBaseCU::kNoVizImage, false);
    ASSERT_NE(renderer->outputTexture(), nullptr);
    EXPECT_EQ(renderer->outputTexture()->width, static_cast<std::uint64_t>(picture.width()));
    EXPECT_EQ(renderer->outputTexture()->height, static_cast<std::uint64_t>(picture.height()));
    p.terminate();
}
