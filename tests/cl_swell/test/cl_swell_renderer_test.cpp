// The ocean renderer and meshes in a real OpenGL context, fed by the OpenCL back end
// through the host-copy path (PoCL has no OpenGL sharing).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "cl_swell_calculator.h"
#include "qb/cl/testing/device_context.h"
#include "ocean_testing/draw_frame.h"
#include "qb/gl/testing/gl_call_count.h"
#include "qb/gl/testing/gl_test_context.h"
#include "ocean_renderer/ocean_renderer.h"
#include "ocean_renderer/mesh.h"
#include "qb/cl/command_queue.h"
#include "qb/image.h"
#include "qb/image_files.h"
#include "qb/testing/pictures.h"
#include "qb/testing/temp_folder.h"

namespace {

// The horizon test spells this size out again as 320.0f / 180.0f, so the two have to change
// together.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

class OceanGL : public ::testing::Test {
protected:
    // Brings up the OpenCL context and the renderer, but not the calculator: tests that need it
    // call initCalculator, and the mesh test does without.
    void SetUp() override
    {
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        ASSERT_TRUE(qbcl_test::findDevice(platform, device)) << "no OpenCL compute device";
        // The property list is pairs of name and value and must end with a zero.
        const std::vector<cl_context_properties> properties = {
            CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform), 0};
        clContext = std::make_unique<qb::cl::Context>(platform, std::vector<cl_device_id>{device}, properties);
        clContext->create();
        renderer.setApiVersions(qb::ApiVersion{4, 1}, qb::ApiVersion{3, 0});
        renderer.setup(kWidth, kHeight);
    }

    void initCalculator(bool interop)
    {
        // The order matters: init makes its images to match the textures and its buffers from the
        // spectrum, so both must be there before it runs.
        calculator.setTextures(renderer.displacementTexture(), renderer.normalTexture());
        calculator.initSpectrum(512);
        calculator.init(*clContext, interop);
    }

    std::vector<std::uint8_t> drawFrame(float time)
    {
        return ocean_testing::drawFrame(calculator, renderer, time, kWidth, kHeight);
    }

    // Members are destroyed in reverse order, so the order here is a rule. The OpenGL context
    // comes first and outlives everything that holds GL objects, and clContext and random stand
    // before the calculator, which uses both without owning them.
    qb::testing::GLTestContext gl{qb::testing::GLTestContext::DESKTOP_45, kWidth, kHeight};
    qb::testing::StagedReadPath data;
    std::unique_ptr<qb::cl::Context> clContext;
    qb::gl::FFTRenderer renderer;
    qb::CmwcRandom random;
    CL_FFTCalculator calculator{random};
    qb::testing::TempFolder pictures{"cl_swell pictures"};
};

// Compares red, green and blue and ignores alpha. Both pictures must have the same size, since
// only the first one's length bounds the loop.
std::size_t differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

TEST_F(OceanGL, MeshesHoldTheirGeometryAndDrawOnlyTriangles)
{
    qb::gl::MeshGridTriList grid;
    grid.setAttribute(0);
    grid.build();
    // 1050625 is 1025 x 1025 vertices, and 6291456 is 1024 x 1024 cells with two triangles of
    // three indices each.
    EXPECT_EQ(grid.vertexCount(), 1050625u);
    EXPECT_EQ(grid.elementCount(), 6291456u);
    qb::gl::MeshFSQP quad;
    quad.setAttribute(0);
    quad.build();
    EXPECT_EQ(quad.vertexCount(), 6u);
    EXPECT_EQ(quad.elementCount(), 6u);
    EXPECT_NO_THROW(grid.draw(GL_LINES));
    EXPECT_NO_THROW(quad.draw(GL_POINTS));
    // A wrong draw mode could also show as a GL error without an exception, so the error flag is
    // read after both draws.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OceanGL, WithoutInteropTheTexturesReceiveTheComputedImages)
{
    initCalculator(false);
    calculator.compute(0.5f);
    std::vector<float> image(512 * 512 * 4);
    // The read is blocking, so it also waits for the step that compute queued.
    ASSERT_EQ(calculator.queue()->enqueueReadImage(calculator.displacementImage(), true, image.data()), CL_SUCCESS);
    std::vector<float> texture(image.size(), 0.0f);
    renderer.displacementTexture()->read(texture.data());
    // Without this check the equality below would prove little: it shows that the step alone
    // leaves the texture untouched and that syncImages does the copy.
    EXPECT_NE(texture, image) << "the texture holds the results before any copy";
    calculator.syncImages();
    renderer.displacementTexture()->read(texture.data());
    EXPECT_EQ(texture, image);
    std::vector<float> normals(image.size(), 0.0f);
    renderer.normalTexture()->read(normals.data());
    EXPECT_NEAR(normals[1], 1.0f, 0.5f) << "normals point up";
}

TEST_F(OceanGL, TheDrawnFrameShowsSkyAndWaterAndMovesWithTheSimulation)
{
    initCalculator(false);
    const std::vector<std::uint8_t> first = drawFrame(0.0f);
    qb::testing::savePicture(first, kWidth, kHeight, pictures.path(), "cl_swell_frame0.png", false);
    const std::vector<std::uint8_t> second = drawFrame(0.5f);
    qb::testing::savePicture(second, kWidth, kHeight, pictures.path(), "cl_swell_frame1.png", false);

    std::set<std::uint32_t> colours;
    std::size_t grey = 0;
    for (std::size_t i = 0; i < first.size(); i += 4) {
        // Packs a pixel's three channels into one number so that the set counts distinct colours:
        // (127, 127, 127) becomes 0x7F7F7F.
        colours.insert(first[i] | first[i + 1] << 8 | first[i + 2] << 16);
        if (first[i] == 127 && first[i + 1] == 127 && first[i + 2] == 127) ++grey;
    }
    EXPECT_GT(colours.size(), 500u) << "a blank or flat frame";
    // The frame has 230400 / 4 = 57600 pixels, so fewer than 576 may be grey. The last check below
    // needs more than 5760 changed pixels.
    EXPECT_LT(grey, first.size() / 4 / 100) << "the clear colour shows through";
    // The bottom row is water, the top row sky: blue dominates differently.
    const auto at = [&](int x, int y) { return &first[(static_cast<std::size_t>(y) * kWidth + x) * 4]; };
    EXPECT_GT(at(kWidth / 2, 0)[2], at(kWidth / 2, kHeight - 1)[2]) << "sky above is brighter than the water";
    EXPECT_GT(differingPixels(first, second), first.size() / 4 / 10) << "the water did not move";
}

TEST_F(OceanGL, HorizonIsTheSameForEveryAspect)
{
    initCalculator(false);
    // No step is computed first: the horizon is read after a render, and the test looks at no
    // pixels.
    renderer.render();
    const float wide = renderer.horizonFraction();
    EXPECT_NEAR(renderer.aspect(), 320.0f / 180.0f, 1e-6);
    qb::gl::FFTRenderer square;
    square.setApiVersions(qb::ApiVersion{4, 1}, qb::ApiVersion{3, 0});
    square.setup(1024, 1024);
    square.render();
    EXPECT_FLOAT_EQ(square.horizonFraction(), wide);
    EXPECT_GT(wide, 0.5f);
    EXPECT_LT(wide, 1.0f);
}

}  // namespace

// After the first frame a frame only binds, sets the camera's matrices and draws: no name
// lookups, no object created, no constant uniform set again; and it draws the same picture.
TEST_F(OceanGL, LaterFramesOnlyDrawAndDrawTheSame)
{
    initCalculator(false);
    // The first frame does the one-time work, such as looking up names and setting constant
    // uniforms, so it is drawn before the counter exists.
    const std::vector<std::uint8_t> first = drawFrame(0.0f);
    {
        qb::testing::GLCallCount calls;
        // render is called directly, not through drawFrame, so the simulation does not advance and
        // the final picture can be compared byte for byte with the first.
        for (int i = 0; i < 2; ++i) renderer.render();
        EXPECT_EQ(calls.lookups(), 0);
        EXPECT_EQ(calls.creations(), 0);
        EXPECT_EQ(calls.scalarUniforms(), 0);
        EXPECT_EQ(calls.maps(), 0);
    }
    EXPECT_EQ(qb::testing::readFramebuffer(kWidth, kHeight), first);
}
