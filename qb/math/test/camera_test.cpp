/*
 * Checks the camera against poses simple enough to work out by hand, mostly right angles and
 * axis-aligned views. The Camera tests call the geometry methods directly and compare axes,
 * positions and rays. The FreeCamera tests go through setup and handleEvent with hand-built
 * messages, and use temporary folders to follow a camera file from reading to saving. Several also
 * check what must stay unchanged, since rays, matrices and lens values are updated by separate
 * calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lx/testing/log_capture.h"
#include "qb/camera.h"
#include "qb/testing/temp_folder.h"

using lx::testing::LogCapture;
using qb::Camera;
using qb::FreeCamera;
using qb::math::Matrix44;
using qb::math::Vector4;
using qb::testing::TempFolder;

namespace {

// An eps of 0 demands exact equality, used where a value must be copied or left alone rather than
// computed. w is compared as well, so a point mistaken for a direction fails.
void expectNear(const Vector4& actual, const Vector4& expected, float eps, const std::string& name)
{
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], eps) << name << " component " << i;
}

// These helpers fill the fields as handleEvent reads them: a key code in a; the cursor's x and y
// in a and b; the button in a and its action in b, where 1 is a press.
tfw::Message key(std::int32_t code) { return {tfw::Message::KEY, code, 0, 0}; }
tfw::Message cursor(std::int32_t x, std::int32_t y) { return {tfw::Message::CURSOR_POSITION, x, y, 0}; }
tfw::Message button(std::int32_t b, std::int32_t action) { return {tfw::Message::MOUSE_BUTTON, b, action, 0}; }

// Eye (1, 2, 3), a target ten units down -z, up, focal distance 4.5, lens radius 0.25 and counter
// 150. All but up differ from the defaults, so a silent fallback shows.
const char* const kCameraFile = "1 2 3\n1 2 -7\n0 1 0\n4.5\n0.25\n150\n";

}  // namespace

TEST(Camera, CornerRaysThroughTheNearPlaneCorners)
{
    Camera camera;
    // With fov 90 and aspect 1 the near plane at 0.5 reaches 0.5 to each side, so a corner lies at
    // (-0.5, 0.5, -0.5) and the like. Normalised, each component has the size 1 / sqrt(3).
    camera.setPerspective(90, 1, 0.5f, 50, false);
    camera.updateCornerRays();
    const float s = 1.0f / std::sqrt(3.0f);
    const struct {
        Camera::Corner corner;
        Vector4 direction;
    } cases[] = {
        {Camera::TOP_LEFT, {-s, s, -s, 0}},
        {Camera::TOP_RIGHT, {s, s, -s, 0}},
        {Camera::BOTTOM_LEFT, {-s, -s, -s, 0}},
        {Camera::BOTTOM_RIGHT, {s, -s, -s, 0}},
    };
    for (const auto& c : cases) {
        expectNear(camera.cornerRays[c.corner].direction, c.direction, 1e-5f, "corner " + std::to_string(c.corner));
        expectNear(camera.cornerRays[c.corner].origin, {0, 0, 0, 1}, 0, "origin");
    }
    EXPECT_FLOAT_EQ(camera.top, 0.5f);
    EXPECT_FLOAT_EQ(camera.right, 0.5f);
    EXPECT_FLOAT_EQ(camera.left, -0.5f);
    EXPECT_FLOAT_EQ(camera.bottom, -0.5f);

    // A moved camera starts its rays at its eye and turns them with it.
    camera.setView({2, 0, 0, 1}, {2, 0, 5, 1}, {0, 1, 0, 0});
    // Looking down +z, the camera's right axis is (-1, 0, 0), so its top-left corner lies towards
    // +x and the expected direction is (s, s, s).
    camera.updateCornerRays();
    expectNear(camera.cornerRays[Camera::TOP_LEFT].origin, {2, 0, 0, 1}, 1e-5f, "moved origin");
    expectNear(camera.cornerRays[Camera::TOP_LEFT].direction, {s, s, s, 0}, 1e-5f, "moved top-left");
}

TEST(Camera, PixelRayBasisUsesTheAngleRatio)
{
    Camera camera;
    // Four columns over tan(45) = 1 give a step of 2 / 4 = 0.5. The two rows span tan(22.5) =
    // 0.414 to each side of the centre, so one step down is -0.414.
    camera.setupPixelRays({0, 0, 0, 1}, {0, 0, -1, 1}, {0, 1, 0, 0}, 90, 0.1f, 100, 4, 2);
    expectNear(camera.rayOrigin, {0, 0, 0, 1}, 0, "origin");
    expectNear(camera.rayStepX, {0.5f, 0, 0, 0}, 1e-6f, "step x");
    expectNear(camera.rayStepY, {0, -0.41421357f, 0, 0}, 1e-6f, "step y (tan 22.5)");
    expectNear(camera.rayTopLeft, {-1, 0.41421357f, -1, 0}, 1e-6f, "top left");
    // The last pixel's direction is the bottom-right corner but one step.
    const Vector4 last = camera.rayTopLeft + 3.0f * camera.rayStepX + 1.0f * camera.rayStepY;
    // x is -1 + 3 * 0.5 = 0.5 and y is 0.414 - 0.414 = 0. The basis starts at the image corner and
    // not at a pixel centre, so the last pixel stops one step short of the far edges.
    expectNear(last, {0.5f, 0, -1, 0}, 1e-6f, "pixel (3, 1)");
}

TEST(Camera, MovesAndRotationChangeOnlyTheMatrices)
{
    Camera camera;
    camera.setView({0, 0, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
    camera.updateCornerRays();
    const Vector4 before = camera.cornerRays[0].direction;
    // The camera looks down -z from z = 5, so its axes match the world's: back 2 gives z = 7,
    // right 1 gives x = 1 and up -3 gives y = -3.
    camera.moveBack(2);
    camera.moveRight(1);
    camera.moveUp(-3);
    expectNear(camera.position(), {1, -3, 7, 1}, 1e-5f, "moved");
    // The view must send the eye to the origin; this fails if a move changes cameraToWorld without
    // refreshing view.
    expectNear(camera.viewMatrix() * camera.position(), {0, 0, 0, 1}, 1e-5f, "view follows");
    expectNear(camera.cornerRays[0].direction, before, 0, "rays untouched");

    // A yaw of 90 carries +z to +x, so the back axis becomes (1, 0, 0) and the right axis (0, 0,
    // -1).
    camera.rotate(90, 0, 45);  // yaw only; roll ignored
    expectNear(camera.position(), {1, -3, 7, 1}, 1e-5f, "turns in place");
    expectNear(camera.backAxis(), {1, 0, 0, 0}, 1e-5f, "back axis after yaw 90");
    expectNear(camera.upAxis(), {0, 1, 0, 0}, 1e-5f, "up after yaw");
    // This pitch only comes out as expected if it turns about the right axis left by the yaw
    // before it, not about the world's x axis.
    camera.rotate(0, 90, 0);  // pitch about the right axis (0, 0, -1): looks up
    expectNear(camera.upAxis(), {1, 0, 0, 0}, 1e-5f, "up after pitch 90");
    expectNear(camera.backAxis(), {0, -1, 0, 0}, 1e-5f, "back after pitch 90");
    expectNear(camera.position(), {1, -3, 7, 1}, 1e-5f, "still in place");
}

TEST(FreeCamera, SetupReadsAFileAFolderOrKeepsTheDefaults)
{
    TempFolder folder;
    qb::testing::writeFile(folder.file("cams/camera.txt"), kCameraFile);
    qb::testing::writeFile(folder.file("named.txt"), kCameraFile);
    // Five numbers instead of twelve: the read fails after the eye has been parsed, and the
    // expected eye (10, 0, 0) shows that no part of it was kept.
    qb::testing::writeFile(folder.file("short/camera.txt"), "1 2 3\n4 5\n");
    const struct {
        const char* name;
        std::string path;
        Vector4 eye;
        float focal;
        float lens;
        int counter;
    } cases[] = {
        {"folder", folder.file("cams"), {1, 2, 3, 1}, 4.5f, 0.25f, 150},
        {"file", folder.file("named.txt"), {1, 2, 3, 1}, 4.5f, 0.25f, 150},
        {"neither", folder.file("missing"), {10, 0, 0, 1}, 3.2f, 30.0f, 0},
        {"short file", folder.file("short"), {10, 0, 0, 1}, 3.2f, 30.0f, 0},
    };
    for (const auto& c : cases) {
        FreeCamera camera;
        camera.setup(c.path, 640, 480, 60, 0.1f, 100, false);
        expectNear(camera.position(), c.eye, 1e-5f, c.name);
        EXPECT_FLOAT_EQ(camera.focalDistance, c.focal) << c.name;
        EXPECT_FLOAT_EQ(camera.lensRadius, c.lens) << c.name;
        EXPECT_EQ(camera.counter, c.counter) << c.name;
        EXPECT_EQ(camera.path, c.path) << c.name;
        // The projection must take its aspect from width / height in floating point; an integer
        // division would give 1 instead of 1.333.
        EXPECT_NEAR(camera.right / camera.top, 640.0f / 480.0f, 1e-6f) << c.name;
        expectNear(camera.rayOrigin, c.eye, 1e-6f, c.name);
    }
    // The file's camera looks down -z from (1, 2, 3).
    FreeCamera camera;
    camera.setup(folder.file("cams"), 640, 480, 60, 0.1f, 100, true);
    expectNear(camera.backAxis(), {0, 0, 1, 0}, 1e-6f, "back");
    // Element 10 is far / (near - far) only for clip depth 0..1; the other range has near + far on
    // top, so this shows that the flag reaches the projection.
    EXPECT_NEAR(camera.projectionMatrix()[10], 100 / (0.1f - 100), 1e-6f) << "depth 0..1";
}

TEST(FreeCamera, SavedFileSetsUpTheSameCamera)
{
    TempFolder folder;
    qb::testing::writeFile(folder.file("camera.txt"), kCameraFile);
    FreeCamera camera;
    camera.setup(folder.path(), 320, 200, 50, 0.1f, 100, false);
    // The last cursor position starts at (0, 0), so the first cursor message turns nothing. The
    // second yaws by -6 and pitches by 3.75 degrees, and P then saves a pose that is no longer
    // axis-aligned.
    camera.handleEvents({key(FreeCamera::KEY_D), button(0, 1), cursor(0, 0), cursor(40, -25), key(FreeCamera::KEY_P)});
    const std::string text = qb::testing::readFile(folder.file("camera.txt"));
    EXPECT_EQ(text, camera.cameraFileText());

    FreeCamera again;
    again.setup(folder.path(), 320, 200, 50, 0.1f, 100, false);
    // The file holds six significant digits per number, so the reloaded pose matches only within a
    // tolerance.
    expectNear(again.position(), camera.position(), 1e-4f, "eye");
    expectNear(again.backAxis(), camera.backAxis(), 1e-4f, "view direction");
    expectNear(again.upAxis(), camera.upAxis(), 1e-4f, "up");
    EXPECT_FLOAT_EQ(again.focalDistance, 4.5f);
    EXPECT_FLOAT_EQ(again.lensRadius, 0.25f);
    EXPECT_EQ(again.counter, 150);

    // The target written lies one unit in front of the eye, whatever distance was read.
    FreeCamera straight;
    // Setting up twice shows that the second call replaces the path and all values left by the
    // first. The file is written anew in between because the P key above overwrote it.
    straight.setup(folder.file("missing"), 4, 4, 90, 1, 10, false);
    qb::testing::writeFile(folder.file("camera.txt"), kCameraFile);
    straight.setup(folder.path(), 4, 4, 90, 1, 10, false);
    straight.handleEvent(key(FreeCamera::KEY_P));
    // The target was read as (1, 2, -7) but is written as (1, 2, 2), one unit from the eye at z =
    // 3; the other lines come back as they were.
    EXPECT_EQ(qb::testing::readFile(folder.file("camera.txt")), "1 2 3\n1 2 2\n0 1 0\n4.5\n0.25\n150\n");
}

TEST(FreeCamera, SavingBesideAFileWritesNothing)
{
    TempFolder folder;
    qb::testing::writeFile(folder.file("named.txt"), kCameraFile);
    FreeCamera camera;
    camera.setup(folder.file("named.txt"), 64, 64, 60, 0.1f, 100, false);
    // The path names a file, so no camera.txt can be created beneath it; save gives up quietly and
    // the file that was read keeps its text.
    camera.handleEvent(key(FreeCamera::KEY_P));
    EXPECT_EQ(qb::testing::readFile(folder.file("named.txt")), kCameraFile);
}

TEST(FreeCamera, KeyTable)
{
    // Each row gives all four values before and after the key, so a key that also changes a value
    // it should not touch fails its row.
    struct Case {
        const char* name;
        std::int32_t key;
        float speed, lens, focal;
        int counter;
        float expectedSpeed, expectedLens, expectedFocal;
        int expectedCounter;
    } cases[] = {
        {"keypad 2 halves", FreeCamera::KEY_KP_2, 0.1f, 1, 1, 0, 0.05f, 1, 1, 0},
        {"keypad 8 doubles", FreeCamera::KEY_KP_8, 0.1f, 1, 1, 0, 0.2f, 1, 1, 0},
        {"O opens the lens", FreeCamera::KEY_O, 0.1f, 0.5f, 1, 0, 0.1f, 1.5f, 1, 0},
        {"L stops at 0", FreeCamera::KEY_L, 0.1f, 0.5f, 1, 0, 0.1f, 0, 1, 0},
        {"L closes by 1", FreeCamera::KEY_L, 0.1f, 3, 1, 0, 0.1f, 2, 1, 0},
        {"I focuses farther", FreeCamera::KEY_I, 0.1f, 1, 1, 0, 0.1f, 1, 1.1f, 0},
        {"K stops at 0.0001", FreeCamera::KEY_K, 0.1f, 1, 0.05f, 0, 0.1f, 1, 0.0001f, 0},
        {"keypad add", FreeCamera::KEY_KP_ADD, 0.1f, 1, 1, 7, 0.1f, 1, 1, 107},
        {"keypad subtract above 100", FreeCamera::KEY_KP_SUBTRACT, 0.1f, 1, 1, 150, 0.1f, 1, 1, 50},
        {"keypad subtract at 100", FreeCamera::KEY_KP_SUBTRACT, 0.1f, 1, 1, 100, 0.1f, 1, 1, 100},
        {"another key", 90, 0.1f, 1, 1, 5, 0.1f, 1, 1, 5},
    };
    for (const Case& c : cases) {
        FreeCamera camera;
        camera.speed = c.speed;
        camera.lensRadius = c.lens;
        camera.focalDistance = c.focal;
        camera.counter = c.counter;
        camera.handleEvent(key(c.key));
        EXPECT_FLOAT_EQ(camera.speed, c.expectedSpeed) << c.name;
        EXPECT_FLOAT_EQ(camera.lensRadius, c.expectedLens) << c.name;
        EXPECT_FLOAT_EQ(camera.focalDistance, c.expectedFocal) << c.name;
        EXPECT_EQ(camera.counter, c.expectedCounter) << c.name;
        // None of these keys moves the camera, so a default camera stays exactly at the origin.
        expectNear(camera.position(), {0, 0, 0, 1}, 0, c.name);
    }
}

TEST(FreeCamera, LensKeysLogTheNewValue)
{
    LogCapture log;
    FreeCamera camera;
    camera.lensRadius = 0.5f;
    camera.focalDistance = 1.0f / 3.0f;
    camera.handleEvents({key(FreeCamera::KEY_L), key(FreeCamera::KEY_I)});
    // The logged values are those after the change: 0.5 - 1 is held at 0, and 1/3 + 0.1 prints as
    // 0.433333.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"2 Lens radius: 0", "2 Focal distance: 0.433333"}));
}

TEST(FreeCamera, MovementKeysAlongTheCameraAxes)
{
    struct Case {
        const char* name;
        std::int32_t key;
        Vector4 position;
    } cases[] = {
        {"W forward", FreeCamera::KEY_W, {0, 0, -0.1f, 1}},
        {"S back", FreeCamera::KEY_S, {0, 0, 0.1f, 1}},
        {"A left", FreeCamera::KEY_A, {-0.1f, 0, 0, 1}},
        {"D right", FreeCamera::KEY_D, {0.1f, 0, 0, 1}},
        {"Q down", FreeCamera::KEY_Q, {0, -0.1f, 0, 1}},
        {"E up", FreeCamera::KEY_E, {0, 0.1f, 0, 1}},
    };
    for (const Case& c : cases) {
        FreeCamera camera;
        // A key release (the fourth value) moves as a press does.
        camera.handleEvent({tfw::Message::KEY, c.key, 0, 0});
        camera.handleEvent({tfw::Message::KEY, c.key, 0, 1});
        // Two events at the default speed of 0.1 cover 0.2. Doubling the point also doubles w to
        // 2, so the added vector brings it back to 1.
        expectNear(camera.position(), c.position * 2.0f + Vector4(0, 0, 0, -1), 1e-6f, c.name);
        expectNear(camera.viewMatrix() * camera.position(), {0, 0, 0, 1}, 1e-6f, c.name);
    }
}

TEST(FreeCamera, DraggingRotatesByTheCursorTravel)
{
    FreeCamera camera;
    camera.setView({0, 0, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
    const Matrix44 start = camera.cameraToWorldMatrix();
    // Without a pressed button the motion must not turn the camera, so the matrices are compared
    // exactly, yet it must still be remembered for the drag that follows.
    camera.handleEvents({cursor(100, 100), cursor(130, 90)});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(camera.cameraToWorldMatrix()[i], start[i]) << "not dragging";
    EXPECT_EQ(camera.lastCursorX, 130);
    EXPECT_EQ(camera.lastCursorY, 90);

    camera.handleEvents({button(0, 1), cursor(150, 80)});
    EXPECT_EQ(camera.dragging, 1);
    Camera expected;
    expected.setView({0, 0, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0});
    // From (130, 90) to (150, 80) the travel is (20, -10). Had the earlier motion not been
    // recorded, the turn would be computed from (150, 80) instead.
    expected.rotate(-0.15f * 20, -0.15f * -10, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(camera.cameraToWorldMatrix()[i], expected.cameraToWorldMatrix()[i], 1e-6f) << "element " << i;

    // The release comes before a long cursor jump, and the final comparison shows that the jump
    // turned nothing.
    camera.handleEvents({button(0, 0), cursor(0, 0)});
    EXPECT_EQ(camera.dragging, 0);
    camera.handleEvents({button(0, 1), button(1, 1)});
    EXPECT_EQ(camera.dragging, 0) << "another button ends the drag";
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(camera.cameraToWorldMatrix()[i], expected.cameraToWorldMatrix()[i], 1e-6f) << "element " << i;
}
