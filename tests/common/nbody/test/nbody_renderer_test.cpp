// The n-body renderer in a real OpenGL context (under an X server) with the staged shaders,
// sky and initial bodies: the sprite factor, the black hole's composite parameters, the
// letter-boxed viewport it really sets, and a drawn frame of sky and bodies.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "nbody/bodies.h"
#include "nbody_renderer/nbody_renderer.h"
#include "qb/camera.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/testing/pictures.h"
#include "qb/testing/temp_folder.h"

namespace {

// The targets are 16:9, as is the 320 x 180 window of the drawing test (320 x 720 = 180 x 1280),
// so that frame fills its window without bars.
constexpr int kTargetWidth = 1280;
constexpr int kTargetHeight = 720;
// Fixes both the length read from the body files and the size of the renderer's buffers, so the
// two must change together. It is also the count with sprite factor 1.
constexpr int kBodies = 131072;

// Four floats per body, so a file must hold at least 131072 x 16 = 2,097,152 bytes. A shorter or
// missing file fails the stream check but does not stop the test, which goes on with zeros in the
// unread part. Extra bytes at the end go unnoticed.
std::vector<float> readBodies(const std::string& name)
{
    std::ifstream in(std::string(QB_STAGE_DATA) + "/qb/" + nbody::kBodyFolder + name, std::ios::binary);
    std::vector<float> values(static_cast<std::size_t>(kBodies) * 4);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    EXPECT_TRUE(in.good()) << name;
    return values;
}

TEST(NBodySpriteFactor, FollowsTheDoublingsOfTheBodyCount)
{
    // The expected factors are 1/d for d doublings of 131072 and h for h halvings, with 1 at the
    // count itself. For example, 1024 = 131072 / 2^7 gives 7, and 1048576 = 131072 x 2^3 gives
    // 1/3.
    struct Case {
        const char* name;
        std::int32_t bodies;
        float factor;
    } cases[] = {
        {"reference count", 131072, 1.0f}, {"one doubling", 262144, 1.0f}, {"two doublings", 524288, 0.5f},
        {"three doublings", 1048576, 1.0f / 3.0f}, {"one halving", 65536, 1.0f}, {"two halvings", 32768, 2.0f},
        {"seven halvings", 1024, 7.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(qb::gl::bodySpriteFactor(c.bodies), c.factor) << c.name;
}

// A camera on the z axis at 5 looking down -z: its z axis is (0, 0, 1).
TEST(NBodyBlackHole, DeformsWhenTheBlackHoleLiesOnTheCamerasZSide)
{
    qb::FreeCamera camera;
    camera.setup("", 320, 180, 60.0f, 0.1f, 100.0f, false);
    camera.setView({0, 0, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
    // The sign follows (camera - black hole) . z axis: a hole at z = 0 gives 5 and deforms, one at
    // z = 10 gives -5 and does not, and exactly 0 still deforms. The distance is unsigned and
    // taken over four components: (0, 0, 5, 1) - (0, 0, 1, 0) gives sqrt(16 + 1).
    struct Case {
        const char* name;
        qb::math::Vector4 blackHole;
        bool deform;
        float distance;
    } cases[] = {
        {"in front", {0, 0, 0, 1}, true, 5.0f},
        {"behind the camera", {0, 0, 10, 1}, false, 5.0f},
        {"level with the camera: a dot product of 0", {3, 0, 5, 1}, true, 3.0f},
        {"w takes part in the distance", {0, 0, 1, 0}, true, std::sqrt(17.0f)},
    };
    for (const Case& c : cases) {
        const qb::gl::BlackHoleView v = qb::gl::blackHoleView(camera.viewMatrix(), camera.projectionMatrix(),
                                                              camera.cameraToWorldMatrix(), c.blackHole);
        EXPECT_EQ(v.deform, c.deform) << c.name;
        EXPECT_NEAR(v.distance, c.distance, 1e-4f) << c.name;
    }
    const qb::gl::BlackHoleView centre = qb::gl::blackHoleView(camera.viewMatrix(), camera.projectionMatrix(),
                                                               camera.cameraToWorldMatrix(), {0, 0, 0, 1});
    EXPECT_NEAR(centre.texCoord[0], 0.5f, 1e-5f) << "on the view axis: the middle of the target";
    EXPECT_NEAR(centre.texCoord[1], 0.5f, 1e-5f);
    // Eye space looks down -z, so a point 5 in front of the camera has z = -5.
    EXPECT_NEAR(centre.eye[2], -5.0f, 1e-4f);
    const qb::gl::BlackHoleView right = qb::gl::blackHoleView(camera.viewMatrix(), camera.projectionMatrix(),
                                                              camera.cameraToWorldMatrix(), {1, 0, 0, 1});
    EXPECT_GT(right.texCoord[0], 0.5f) << "to the right of the axis: the right half";
}

class NBodyRendererGL : public ::testing::Test {
protected:
    // The window size is where the composite ends up; the targets keep their fixed size. The body
    // buffers and the camera are usable only after this call.
    void setUpRenderer(int windowWidth, int windowHeight, int textureMode)
    {
        renderer.setApiVersions(qb::ApiVersion{4, 1}, qb::ApiVersion{3, 1});
        renderer.Setup(kTargetWidth, kTargetHeight, windowWidth, windowHeight, kBodies, textureMode, 0);
        qb::gl::setUpNBodyCamera(camera, "", kTargetWidth, kTargetHeight, false);
        renderer.SetCamera(camera);
        renderer.SetBlackHolePosition({0, 0, 0, 1});
    }
    // glBufferSubData writes into existing storage and cannot grow it, so setUpRenderer must come
    // first and the vectors may hold at most kBodies x 4 floats.
    void upload(const std::vector<float>& positions, const std::vector<float>& velocities)
    {
        glBindBuffer(GL_ARRAY_BUFFER, renderer.PositionBuffer());
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(positions.size() * 4), positions.data());
        glBindBuffer(GL_ARRAY_BUFFER, renderer.VelocityBuffer());
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(velocities.size() * 4), velocities.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    // The size must be that of the window given to setUpRenderer. The result has four bytes per
    // pixel.
    std::vector<std::uint8_t> frame(int width, int height)
    {
        renderer.Render(0);
        return qb::testing::readFramebuffer(width, height);
    }

    // Declared before the renderer, so the context exists when the renderer is built and outlives
    // it: members are destroyed in reverse order.
    qb::testing::GLTestContext gl{qb::testing::GLTestContext::DESKTOP_45, 320, 180};
    qb::testing::StagedReadPath data;
    qb::FreeCamera camera;
    qb::gl::NBodyRenderer renderer;
    qb::testing::TempFolder pictures{"nbody pictures"};
};

// The three bytes are summed as int, so nothing wraps at 255; alpha is ignored. The comparison is
// strict: with threshold 15, (5, 5, 5) is dark and (5, 5, 6) is lit.
std::size_t litPixels(const std::vector<std::uint8_t>& rgba, int threshold)
{
    std::size_t lit = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i] + rgba[i + 1] + rgba[i + 2] > threshold) ++lit;
    return lit;
}

// The initial galaxy in front of the sky: the sky alone (every body moved behind the
// camera) is not black, and the bodies light up a large part of the frame on top of it.
TEST_F(NBodyRendererGL, DrawsTheInitialBodiesInFrontOfTheSky)
{
    setUpRenderer(320, 180, 2);
    const std::vector<float> positions = readBodies("bodyPos_128k.dat");
    const std::vector<float> velocities = readBodies("bodyVel_128k.dat");
    // Only x, y and z are overwritten below; each body keeps its fourth component.
    std::vector<float> hidden = positions;
    const qb::math::Vector4 behind = camera.position() + camera.backAxis() * 50.0f;
    for (std::size_t i = 0; i < hidden.size(); i += 4) {
        hidden[i] = behind.x;
        hidden[i + 1] = behind.y;
        hidden[i + 2] = behind.z;
    }
    upload(hidden, velocities);
    const std::vector<std::uint8_t> sky = frame(320, 180);
    upload(positions, velocities);
    const lx::testing::LogCapture log;
    const std::vector<std::uint8_t> galaxy = frame(320, 180);
    // An error still recorded from the set-up, the uploads or the sky frame would show up here
    // too.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(log.linesContaining("uniform"), std::vector<std::string>{}) << "every uniform set is one the shaders use";

    // 320 x 180 = 57600 pixels, so the limits below are 28800 lit sky pixels and 2880 brightened
    // ones.
    const std::size_t pixels = sky.size() / 4;
    EXPECT_GT(litPixels(sky, 15), pixels / 2) << "the sky covers the frame";
    std::size_t brighter = 0;
    // Both frames are compared at the same pixel, so the sky's own light cancels out; the margin
    // of 30 is out of a largest sum of 765.
    for (std::size_t i = 0; i < sky.size(); i += 4)
        if (galaxy[i] + galaxy[i + 1] + galaxy[i + 2] > sky[i] + sky[i + 1] + sky[i + 2] + 30) ++brighter;
    EXPECT_GT(brighter, pixels / 20) << "the bodies brighten the frame";
    EXPECT_LT(brighter, pixels) << "and leave sky around them";
    EXPECT_FLOAT_EQ(renderer.lastFactor(), 1.0f);
    qb::testing::savePicture(sky, 320, 180, pictures.path(), "nbody_sky.png", true);
    qb::testing::savePicture(galaxy, 320, 180, pictures.path(), "nbody_initial_bodies.png", true);
}

// The composite's viewport as the renderer sets it for 1280 x 720 targets.
TEST_F(NBodyRendererGL, CompositesIntoTheLetterBoxedViewport)
{
    // The largest 16:9 area is centred in the window: 1280 x 1024 leaves (1024 - 720) / 2 = 152
    // below, and 1600 x 720 leaves (1600 - 1280) / 2 = 160 at the left.
    struct Case {
        const char* name;
        int width, height;
        qb::gl::Viewport viewport;
    } cases[] = {
        {"same aspect", 1920, 1080, {0, 0, 1920, 1080}},
        {"taller window", 1280, 1024, {0, 152, 1280, 720}},
        {"wider window", 1600, 720, {160, 0, 1280, 720}},
    };
    // Needed here for the shared camera; the viewports checked come from the renderers made in the
    // loop.
    setUpRenderer(1920, 1080, 2);
    for (const Case& c : cases) {
        qb::gl::NBodyRenderer r;
        r.setApiVersions(qb::ApiVersion{4, 1}, qb::ApiVersion{3, 1});
        r.Setup(kTargetWidth, kTargetHeight, c.width, c.height, 1024, 2, 0);
        r.SetCamera(camera);
        r.Render(0);
        GLint viewport[4] = {0, 0, 0, 0};
        // Reads the viewport left in force after the frame. It may exceed the 320 x 180 context,
        // since OpenGL clamps it only to the implementation's maximum.
        glGetIntegerv(GL_VIEWPORT, viewport);
        const qb::gl::Viewport set{viewport[0], viewport[1], viewport[2], viewport[3]};
        EXPECT_EQ(set, c.viewport) << c.name << ": " << set.x << " " << set.y << " " << set.width << " " << set.height;
    }
}

TEST_F(NBodyRendererGL, TextureModeChoosesTheTargetFormat)
{
    struct Case {
        const char* name;
        int mode;
        GLenum format;
    } cases[] = {{"float targets", 2, GL_RGBA32F}, {"byte targets", 1, GL_RGBA8}};
    for (const Case& c : cases) {
        qb::gl::NBodyRenderer r;
        r.setApiVersions(qb::ApiVersion{4, 1}, qb::ApiVersion{3, 1});
        // No frame is drawn in this test, so small targets, few bodies and no camera are enough.
        r.Setup(64, 36, 320, 180, 1024, c.mode, 0);
        for (int t = 0; t < 2; ++t) EXPECT_EQ(r.target(t)->internalFormat(), c.format) << c.name;
        EXPECT_NE(r.PositionBuffer(), 0u);
        EXPECT_NE(r.VelocityBuffer(), r.PositionBuffer());
        GLint64 bytes = 0;
        glBindBuffer(GL_ARRAY_BUFFER, r.VelocityBuffer());
        glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
        // 1024 bodies x 4 floats x 4 bytes = 16384.
        EXPECT_EQ(bytes, 1024 * 16) << c.name;
    }
}

}  // namespace
