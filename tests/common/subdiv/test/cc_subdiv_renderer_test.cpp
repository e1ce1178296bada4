/*
 * Checks the subdivision renderer by drawing into a test GL context and examining the pixels read
 * back. A staged scene is loaded, its tables are built and a reference implementation subdivides
 * it on the processor; the result is uploaded to the renderer in place of device output. One test
 * needs no context and checks the letter box arithmetic alone. The others need the context and the
 * staged read path before the scene and renderer are made, and they set up programs, meshes and
 * buffers before the first frame.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>

#include "qb/camera.h"
#include "qb/gl/testing/gl_call_count.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/resources.h"
#include "qb/testing/pictures.h"
#include "qb/testing/temp_folder.h"
#include "subdiv/cc_skinning.h"
#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"
#include "subdiv_reference/cc_reference.h"
#include "subdiv_renderer/cc_subdiv_renderer.h"

using qb::gl::CCSubdivRenderer;
using qb::math::Vector4;

namespace {

// The size the scene is rendered at, whatever the window's size; its 16:9 shape decides the letter
// box and the camera's aspect ratio.
constexpr int kRenderWidth = 1280, kRenderHeight = 720;

// The staged mesh set with built tables and static skinning, set up in a renderer as the host
// sets it up, and the processor's subdivision uploaded as the host uploads read-back copies.
struct DrawnScene {
    qb::testing::TempFolder write{"subdiv renderer"};
    CCSubdivScene scene;
    CCSubdivTableBuilder builder;
    subdiv_reference::MeshSetResult result;
    std::vector<float> bones;

    // Loads through the current read path, so a StagedReadPath must already be alive. The steps
    // build on each other: the builder works on the loaded control meshes, and the subdivision at
    // the end reads the tables and level sizes it left in the scene.
    DrawnScene(int snakeLevel, int trunkLevel)
    {
        scene.load(qb::Resources::instance().readPath(), write.path() + "/", snakeLevel, trunkLevel);
        scene.loadControlMeshes();
        builder.setScene(&scene);
        builder.countElements();
        builder.buildTables();
        builder.computeLevelSizes();
        for (int i = 0; i < 2; ++i) subdiv::appendStaticSkinning(scene.meshTables(i));
        bones.assign(16 * CCSubdivRenderer::kBoneCount, 0.0f);
        // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so each bone gets the
        // identity and skinning leaves the meshes in their rest pose.
        for (int b = 0; b < CCSubdivRenderer::kBoneCount; ++b)
            for (int k : {0, 5, 10, 15}) bones[16 * b + k] = 1.0f;
        result = subdiv_reference::subdivideMeshSet(scene.meshTablesList(), scene.params(), bones.data());
    }

    int vertices() const { return int(result.positions.size()); }
    // Each face takes six indices, two triangles.
    int faces() const { return int(result.indices.size() / 6); }
};

// The aspect ratio comes from the render size, not the window, so a square window shows the same
// view inside its letter box.
qb::Camera snakeCamera()
{
    qb::Camera camera;
    camera.setView(Vector4(3.75f, 3, 9, 1), Vector4(3.75f, -0.3f, 0, 1), Vector4(0, 1, 0, 0));
    camera.setPerspective(49, float(kRenderWidth) / float(kRenderHeight), 1, 300, false);
    return camera;
}

// Binds the window's framebuffer and resets the viewport to the whole window before drawing. The
// scene must have the vertex and face counts that the renderer's buffers were created for in
// setUpFor().
std::vector<std::uint8_t> drawFrame(CCSubdivRenderer& renderer, DrawnScene& s, int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    renderer.uploadSubdivMesh(s.result.positions, s.result.normals, s.result.tangents, s.result.texCoords,
                              s.result.indices);
    renderer.update();
    renderer.draw(snakeCamera(), 1000, s.bones.data());
    return qb::testing::readFramebuffer(width, height);
}

// The renderer's programs, the scene's meshes and sky and the subdivision buffers, for a window.
void setUpFor(CCSubdivRenderer& renderer, DrawnScene& s, int width, int height)
{
    renderer.setApiVersions({4, 1}, {3, 0});
    renderer.setScene(&s.scene);
    renderer.initPrograms(kRenderWidth, kRenderHeight, width, height);
    renderer.uploadSceneMeshes(s.scene.meshTablesList());
    renderer.uploadSkydome(s.scene.skydomeTables());
    renderer.createSubdivBuffers(s.vertices(), s.faces());
}

// Counts pixels in the half-open rectangle from (x0, y0) to (x1, y1), with row 0 at the top. A
// pixel is lit when red, green and blue sum to more than 30: (10, 10, 10) is not lit, (11, 10, 10)
// is. Alpha is ignored.
int litPixels(const std::vector<std::uint8_t>& rgba, int width, int x0, int y0, int x1, int y1)
{
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &rgba[4 * (std::size_t(y) * std::size_t(width) + std::size_t(x))];
            lit += p[0] + p[1] + p[2] > 30;
        }
    return lit;
}

}  // namespace

TEST(CCSubdivRendererLetterBox, ViewportInTheWindow)
{
    struct Case {
        int windowWidth, windowHeight;
        CCSubdivRenderer::Viewport expected;
    };
    // The picture keeps its 16:9 shape and is centred. At 1920x1200 the height is 1920 * 720 /
    // 1280 = 1080, leaving 60 rows on each side. At 1000x1000 the height is 562.5 and the offset
    // 218.75; both are cut to whole pixels, and the offset is taken from the uncut height, since
    // 562 would give 219.
    const Case cases[] = {{1920, 1200, {0, 60, 1920, 1080}},
                          {1000, 1000, {0, 218, 1000, 562}},
                          {1280, 720, {0, 0, 1280, 720}},
                          {2000, 720, {360, 0, 1280, 720}}};
    for (const Case& c : cases) {
        const CCSubdivRenderer::Viewport v = CCSubdivRenderer::letterBoxOf(1280, 720, c.windowWidth, c.windowHeight);
        EXPECT_EQ(v.x, c.expected.x) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(v.y, c.expected.y) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(v.width, c.expected.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(v.height, c.expected.height) << c.windowWidth << "x" << c.windowHeight;
    }
}

TEST(CCSubdivRenderer, DrawsTheProcessorsSubdivisionInTheLetterBox)
{
    const int width = 400, height = 400;
    // Declared before the renderer, so the context is destroyed after it and still exists while
    // the renderer is torn down.
    qb::testing::GLTestContext gl(qb::testing::GLTestContext::DESKTOP_45, width, height);
    qb::testing::StagedReadPath staged;
    DrawnScene s(2, 1);  // levels of different parity: both meshes still drawn
    CCSubdivRenderer renderer;
    setUpFor(renderer, s, width, height);
    EXPECT_EQ(renderer.subdivIndexCount(), int(s.result.indices.size()));

    const std::vector<std::uint8_t> frame = drawFrame(renderer, s, width, height);
    const qb::testing::TempFolder pictures;
    qb::testing::savePicture(frame, width, height, pictures.path(), "subdiv_renderer_cpu_result.png", false);

    const CCSubdivRenderer::Viewport box = renderer.letterBox();
    ASSERT_EQ(box.y, 87);
    ASSERT_EQ(box.height, 225);
    // rows top first: the box spans rows height - (y + h) to height - y
    const int top = height - (box.y + box.height), bottom = height - box.y;
    // With y = 87 and height 225 in a window of 400 rows, top is 88 and bottom is 313: 88 empty
    // rows above the box and 87 below it.
    EXPECT_EQ(litPixels(frame, width, 0, 0, width, top), 0) << "above the letter box stays cleared";
    EXPECT_EQ(litPixels(frame, width, 0, bottom, width, height), 0) << "below it too";
    EXPECT_GT(litPixels(frame, width, 0, top, width, top + 1), width / 2) << "the box's first row is drawn";
    EXPECT_GT(litPixels(frame, width, 0, bottom - 1, width, bottom), width / 2) << "and its last";
    const int inside = litPixels(frame, width, 0, top, width, bottom);
    EXPECT_GT(inside, width * box.height / 4) << "the sky, the meshes and their cages fill the box";

    // without the trunk's faces the picture changes: its triangles come from the second
    // mesh's index range
    DrawnScene flat(2, 1);
    // Setting every index from the second mesh's first face onward to 0 collapses its triangles to
    // a single vertex, so they cover no pixels. The levels match those of the first scene, so the
    // buffers already created still fit.
    for (std::size_t k = 6 * std::size_t(flat.scene.params()[1].faceBase); k < flat.result.indices.size(); ++k)
        flat.result.indices[k] = 0;
    const std::vector<std::uint8_t> withoutTrunk = drawFrame(renderer, flat, width, height);
    int changed = 0;
    // A pixel counts as changed when its red and green differences together exceed 24, which
    // ignores slight shading differences.
    for (std::size_t i = 0; i < frame.size(); i += 4)
        changed += std::abs(int(frame[i]) - int(withoutTrunk[i])) + std::abs(int(frame[i + 1]) - int(withoutTrunk[i + 1])) > 24;
    EXPECT_GT(changed, 200) << "the trunk is drawn from its own index range";
}

// After the first frame a frame only binds, sets the camera and the animation time and draws:
// no name lookups, no object created, no sampler set again; and it draws the same picture.
TEST(CCSubdivRenderer, LaterFramesOnlyDrawAndDrawTheSame)
{
    const int width = 160, height = 120;
    qb::testing::GLTestContext gl(qb::testing::GLTestContext::DESKTOP_45, width, height);
    qb::testing::StagedReadPath staged;
    DrawnScene s(1, 1);
    CCSubdivRenderer renderer;
    setUpFor(renderer, s, width, height);
    // This frame runs before counting starts, so any work the renderer does only once is not
    // charged to the later frames.
    const std::vector<std::uint8_t> first = drawFrame(renderer, s, width, height);
    constexpr int kFrames = 2;
    {
        // The counter lives only in this block, so the read-back below is not counted. The mesh is
        // not uploaded again either; the frames draw what drawFrame() left in the buffers.
        qb::testing::GLCallCount calls;
        for (int i = 0; i < kFrames; ++i) {
            renderer.update();
            renderer.draw(snakeCamera(), 1000, s.bones.data());
        }
        EXPECT_EQ(calls.lookups(), 0);
        EXPECT_EQ(calls.creations(), 0);
        EXPECT_EQ(calls.scalarUniforms(), kFrames) << "the animation time only";
        EXPECT_EQ(calls.maps(), 0);
    }
    // Camera, animation time and bones are the same as in the first frame, so the pictures must
    // agree byte for byte.
    EXPECT_EQ(qb::testing::readFramebuffer(width, height), first);
}
