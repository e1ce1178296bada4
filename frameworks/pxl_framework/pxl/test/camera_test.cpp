/*
 * Checks a camera's derived state (pose, matrices, cull planes, corner rays) against values worked
 * out by hand. The tests set a lens or pose on a Camera2, call Update before they read cull planes
 * or a mirrored view, and compare the results through the ExpectNear helpers. Clip depth starts at
 * 0 or at -1 according to a global flag, so tests that depend on it read the flag or switch it
 * through a guard object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pxl/pxl_camera2.h"

using PXL::AABB;
using PXL::Camera2;
using PXL::Matrix4x4;
using PXL::Vector3D;
using PXL::Vector4D;

namespace {

void ExpectNear(const Vector3D& a, const Vector3D& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}

void ExpectNear(const Vector4D& a, const Vector4D& b, const char* what)
{
    ExpectNear(Vector3D(a.x, a.y, a.z), Vector3D(b.x, b.y, b.z), what);
    EXPECT_NEAR(a.w, b.w, 1e-5) << what;
}

// Scales a plane to a normal of length 1, so that planes differing only by a positive factor
// compare equal: (0, 0, 2, 4) becomes (0, 0, 1, 2). The normal must not be zero.
Vector4D UnitPlane(const Vector4D& p) { return p / Vector3D(p.x, p.y, p.z).length(); }

// Elements are stored by column, so row r is spread over indices r, r + 4, r + 8 and r + 12.
Vector4D Row(const Matrix4x4& m, int r) { return Vector4D(m[r], m[4 + r], m[8 + r], m[12 + r]); }

// Sets the depth convention for one test and restores it.
class DepthConvention {
public:
    // The old value is saved in the initialiser list, before the body overwrites the flag.
    explicit DepthConvention(bool zeroToOne) : saved_(PXL::g_zeroToOneDepth) { PXL::setZeroToOneDepth(zeroToOne); }
    ~DepthConvention() { PXL::setZeroToOneDepth(saved_); }

private:
    bool saved_;
};

}  // namespace

TEST(PxlCamera, NewCameraDefaults)
{
    Camera2 c;
    ExpectNear(c.eye, {0, 0, 0}, "eye");
    ExpectNear(c.center, {0, 0, 1}, "center");
    ExpectNear(c.up, {0, 1, 0}, "up");
    EXPECT_EQ(c.fov, 60);
    EXPECT_EQ(c.width, 512);
    EXPECT_EQ(c.height, 512);
    EXPECT_EQ(c.aspect, 1);
    EXPECT_FLOAT_EQ(c.near, 0.001f);
    EXPECT_EQ(c.far, 100);
    EXPECT_FALSE(c.portrait);
    // The first two terms are far / (far - near) and -near * far / (far - near) for near 0.001 and
    // far 100.
    ExpectNear(c.depthParameters, {100 / 99.999f, -0.1f / 99.999f, 0.001f, 100}, "depth parameters");
    EXPECT_EQ(c.viewProjection, c.view * c.projection);
}

TEST(PxlCamera, PortraitRotatesTheOutputButNotThePlanes)
{
    Camera2 portrait, landscape;
    portrait.Perspective(60, 720, 1280, 1, 300);
    landscape.Perspective(60, 1280, 720, 1, 300);
    EXPECT_TRUE(portrait.portrait);
    EXPECT_FALSE(landscape.portrait);
    // The aspect is the long side over the short one in both orientations, about 1.78 here, so the
    // two cameras share one frustum.
    EXPECT_FLOAT_EQ(portrait.aspect, 1280 / 720.0f);
    EXPECT_FLOAT_EQ(landscape.aspect, portrait.aspect);
    portrait.Update(false, nullptr);
    landscape.Update(false, nullptr);
    for (int i = 0; i < 6; ++i) ExpectNear(portrait.cullPlanes[i], landscape.cullPlanes[i], "plane");
    // Unequal x and y expose a swapped axis or a wrong sign: the portrait output is the landscape
    // one turned by 90 degrees, (x, y) to (-y, x).
    const Vector4D p(3, 2, 20, 1);
    const Vector4D rotated = portrait.viewProjection * p, plain = landscape.viewProjection * p;
    EXPECT_NEAR(rotated.x, -plain.y, 1e-5);
    EXPECT_NEAR(rotated.y, plain.x, 1e-5);
    EXPECT_NEAR(rotated.w, plain.w, 1e-5);
}

TEST(PxlCamera, NearPlaneFollowsTheDepthConvention)
{
    for (bool zeroToOne : {true, false}) {
        DepthConvention depth(zeroToOne);
        Camera2 c;
        c.Perspective(60, 640, 480, 1, 100);
        c.Update(false, nullptr);
        const Matrix4x4& vp = c.viewProjection;
        // A point passes the near plane when z >= 0 in the 0..1 range, which is row 2 alone, and
        // when z >= -w in the -1..1 range, which is row 3 plus row 2. The far test z <= w is the
        // same in both.
        const Vector4D expected = zeroToOne ? Row(vp, 2) : Row(vp, 3) + Row(vp, 2);
        ExpectNear(c.GetCullPlane(5), UnitPlane(expected), zeroToOne ? "0..1" : "-1..1");
        ExpectNear(c.GetCullPlane(0), UnitPlane(Row(vp, 3) + Row(vp, 0)), "left");
        ExpectNear(c.GetCullPlane(4), UnitPlane(Row(vp, 3) + -Row(vp, 2)), "far");
    }
}

TEST(PxlCamera, MirrorReflectsAboutThePlane)
{
    Camera2 c;
    c.LookAt({0, 5, 10}, {0, 0, 0}, {0, 1, 0});
    const Vector4D plane(0, 1, 0, 0);
    c.Update(true, &plane);
    ExpectNear(c.eye, {0, -5, 10}, "eye");
    ExpectNear(c.up, {0, -1, 0}, "up");
    ExpectNear(c.center, {0, 0, 0}, "center");
    Matrix4x4 reflected;
    reflected.LookAt({0, -5, 10}, {0, 0, 0}, {0, -1, 0});
    for (int i = 0; i < 16; ++i) {
        // Reflection flips handedness, which LookAt alone does not produce, so the view's x row
        // (elements 0, 4, 8 and 12) has the opposite sign.
        const bool firstRow = i % 4 == 0;
        EXPECT_FLOAT_EQ(c.view[i], firstRow ? -reflected[i] : reflected[i]) << i;
    }
    EXPECT_EQ(c.viewProjection, c.view * c.projection);
    // the oblique near plane runs through the mirror: a point on it has clip depth at the near end
    const Vector4D onMirror = c.viewProjection * Vector4D(0, 0, 0, 1);
    const float nearDepth = PXL::g_zeroToOneDepth ? 0.0f : -1.0f;
    EXPECT_NEAR(onMirror.z / onMirror.w, nearDepth, 1e-4);
}

TEST(PxlCamera, BoxVisibility)
{
    Camera2 c;  // at the origin looking along +z
    // With 90 degrees and a square output the frustum reaches as far sideways as it is deep: at
    // depth 6 it ends at x = 6, so the box starting at x = 50 is out.
    c.Perspective(90, 512, 512, 0.1f, 100);
    c.Update(false, nullptr);
    struct Case {
        const char* name;
        AABB box;
        bool visible;
    };
    const Case cases[] = {
        {"behind the eye", AABB({-1, -1, -10}, {1, 1, -5}), false},
        {"around the eye", AABB({-1, -1, -1}, {1, 1, 1}), true},
        {"ahead", AABB({-1, -1, 10}, {1, 1, 12}), true},
        {"beyond far", AABB({-1, -1, 200}, {1, 1, 210}), false},
        {"far to the side", AABB({50, -1, 5}, {60, 1, 6}), false},
    };
    for (const Case& k : cases) EXPECT_EQ(c.IsVisible(k.box), k.visible) << k.name;
}

TEST(PxlCamera, FitBoxEnclosesTheBoxInViewSpace)
{
    Camera2 c;
    c.FitBox(AABB({-1, -1, -1}, {1, 1, 1}), {0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    EXPECT_FLOAT_EQ(c.orthoLeft, -1);
    EXPECT_FLOAT_EQ(c.orthoRight, 1);
    EXPECT_FLOAT_EQ(c.orthoBottom, -1);
    EXPECT_FLOAT_EQ(c.orthoTop, 1);
    // Near and far hold the signed lowest and highest view-space z, not distances: the box lies 4
    // to 6 units ahead of the eye, which is z -6 to -4.
    EXPECT_FLOAT_EQ(c.near, -6);
    EXPECT_FLOAT_EQ(c.far, -4);
    EXPECT_FLOAT_EQ(c.aspect, 1);
    EXPECT_EQ(c.fov, 0);
    EXPECT_FALSE(c.portrait);
    EXPECT_EQ(c.width, 512);  // kept

    // the direction form looks from eye towards eye - direction
    Camera2 d;
    d.FitBox(AABB({-1, -1, -1}, {1, 1, 1}), {0, 0, 5}, {0, 0, 1});
    EXPECT_EQ(d.view, c.view);
    EXPECT_EQ(d.projection, c.projection);
    // every corner of the box lands inside the clip volume
    d.Update(false, nullptr);
    const float lo = PXL::g_zeroToOneDepth ? 0.0f : -1.0f;
    // The first two points carry both extremes of each axis. No division by w is needed because a
    // parallel projection leaves it at 1.
    for (const Vector4D& p : {Vector4D(-1, -1, -1, 1), Vector4D(1, 1, 1, 1), Vector4D(1, -1, 1, 1)}) {
        const Vector4D q = d.viewProjection * p;
        EXPECT_LE(std::fabs(q.x), 1 + 1e-5);
        EXPECT_LE(std::fabs(q.y), 1 + 1e-5);
        EXPECT_GE(q.z, lo - 1e-5);
        EXPECT_LE(q.z, 1 + 1e-5);
    }
}

TEST(PxlCamera, CubeFacesAndViewMatrices)
{
    Camera2 c;
    c.LookAtCubeFace({1, 2, 3}, 2);
    ExpectNear(c.center, {1, 3, 3}, "face 2 looks along +y");
    ExpectNear(c.up, {0, 0, 1}, "face 2 up");
    Camera2 five, nine;
    five.LookAtCubeFace({1, 2, 3}, 5);
    nine.LookAtCubeFace({1, 2, 3}, 9);
    // A face number above 5 gives the same view as face 5.
    EXPECT_EQ(five.view, nine.view);

    Camera2 adopted;
    c.LookAt({4, -2, 7}, {0, 0, 0}, {0, 1, 0});
    adopted.SetViewMatrix(c.view);
    ExpectNear(adopted.eye, {4, -2, 7}, "eye from the view matrix");
    Vector3D forward = Vector3D(0, 0, 0) - Vector3D(4, -2, 7);
    forward.normalize();
    // A view matrix does not hold the distance to the target, so the center is placed one unit
    // along the view direction instead of at the origin.
    ExpectNear(adopted.center, Vector3D(4, -2, 7) + forward, "one unit ahead");
}

TEST(PxlCamera, CornerRaysHaveUnitDepth)
{
    Camera2 c;
    c.LookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    // At 90 degrees the frustum is 1 unit wide to each side at depth 1. With the near plane at 1
    // as well, ray 3 and near corner 3 are the same vector.
    c.Perspective(90, 512, 512, 1, 100);
    Vector3D rays[4];
    c.GetCornerRays(rays, false);
    ExpectNear(rays[0], {-1, -1, -1}, "ray 0");
    ExpectNear(rays[1], {1, -1, -1}, "ray 1");
    ExpectNear(rays[2], {-1, 1, -1}, "ray 2");
    ExpectNear(rays[3], {1, 1, -1}, "ray 3");
    Vector3D corners[4];
    c.GetNearPlaneCorners(corners);
    ExpectNear(corners[3], {1, 1, -1}, "near corner 3");
    // the tiles of the grid cover the near plane from corner 0 to corner 3
    Vector3D first[4], last[4];
    c.GetTileNearPlaneCorners(0, 0, first);
    c.GetTileNearPlaneCorners(Camera2::kTiles - 1, Camera2::kTiles - 1, last);
    ExpectNear(first[0], corners[0], "first tile");
    ExpectNear(last[3], corners[3], "last tile");
}
