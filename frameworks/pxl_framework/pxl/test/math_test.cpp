/*
 * Fixes the conventions of the maths library by numbers: element order, operand order, angle
 * direction, depth range, random sequence and the results for degenerate input. Matrices store
 * columns one after another, and in a product of two matrices the left one acts on the point
 * first. The depth range is a process-wide switch read while a projection is built, so tests set
 * it through a scoped object before building and get the old value back afterwards. Comparisons
 * are exact where a result must be untouched or copied, and use a tolerance where rounding is
 * expected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "pxl/pxl_math.h"

using PXL::Matrix4x4;
using PXL::Quaternion;
using PXL::Vector3D;
using PXL::Vector4D;

namespace {

// Restores the process-wide depth switch after a test.
class DepthSwitch {
public:
    // The initialiser saves the old setting before the body overwrites it. Objects of this class
    // may nest, since destruction runs in reverse order.
    explicit DepthSwitch(bool zeroToOne) : saved_(PXL::g_zeroToOneDepth) { PXL::setZeroToOneDepth(zeroToOne); }
    ~DepthSwitch() { PXL::setZeroToOneDepth(saved_); }

private:
    bool saved_;
};

// The tolerance is absolute and applies to each element, so callers choose it to suit the size of
// their values.
void expectNear(const Matrix4x4& a, const Matrix4x4& b, float eps, const char* what)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << what << ", element " << i;
}

// Transpose works in place, so the parameter is taken by value to keep the caller's matrix.
Matrix4x4 transposed(Matrix4x4 m)
{
    m.Transpose();
    return m;
}

// Depth after the perspective division of view-space z.
float ndcDepth(const Matrix4x4& projection, float z)
{
    // The division matters for a perspective matrix: with near 1, far 3 and depth -1..1, z = -3
    // gives clip z 3 and w 3, hence depth 1.
    const Vector4D clip = projection * Vector4D(0, 0, z, 1);
    return clip.z / clip.w;
}

// A matrix without symmetry: rotation, scale and translation.
Matrix4x4 generalAffine()
{
    // The unequal values make a swapped operand, a transposed element or a lost translation show
    // up in comparisons.
    Matrix4x4 m;
    m.Translate(Vector3D(1, -2, 3));
    m.Rotate(37, Vector3D(1, 2, 3), true);
    m.Scale(Vector3D(2, 0.5f, 3));
    return m;
}

}  // namespace

TEST(PxlMath, LayoutPutsQuaternionWFirst)
{
    // In memory a quaternion is w, x, y, z while a vector is x, y, z, w, so copying raw bytes from
    // one to the other would shift the components.
    EXPECT_EQ(offsetof(Quaternion, w), 0u);
    EXPECT_EQ(offsetof(Quaternion, z), 3 * sizeof(float));
    const Quaternion q(Vector4D(1, 2, 3, 4));  // a vector holds x, y, z, w
    EXPECT_EQ(q.w, 4);
    EXPECT_EQ(q.x, 1);
    // A default vector is the origin as a point, with w = 1, not four zeros.
    const Vector4D v;
    EXPECT_EQ(v, Vector4D(0, 0, 0, 1));
}

TEST(PxlMath, RandomDrawsReadTheTableAfterAdvancingTheSeed)
{
    // The seed is raised first and then used as index: seed 0 reads entry 1. Seed 999 becomes 1000
    // and reads entry 0, yet the stored seed stays 1000 and is not wrapped.
    int seed = 0;
    EXPECT_EQ(PXL::Math::randomf(seed), 5383.0f / 65536.0f);
    EXPECT_EQ(seed, 1);
    seed = 999;
    EXPECT_EQ(PXL::Math::randomf(seed), 26775.0f / 65536.0f);
    EXPECT_EQ(seed, 1000);

    const int first[] = {26775, 5383, 31395, 22768, 14015, 49783, 45053, 61405,
                         19016, 52335, 8626, 43033, 20550, 4102, 59408, 47024};
    seed = -1;  // next index 0
    for (int i = 0; i < 16; ++i) EXPECT_EQ(PXL::Math::randomf(seed), first[i] / 65536.0f) << "entry " << i;
    const int last[] = {44209, 6536, 15915, 11729, 63460, 57028, 61659, 49973, 16711, 19745};
    // One below the first wanted entry, because the draw advances the seed before reading.
    seed = 989;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(PXL::Math::randomf(seed), last[i] / 65536.0f) << "entry " << 990 + i;

    // one period covers the table: its extremes and nothing outside [0, 1)
    seed = 0;
    // Both start at the far end of the range, so the first draw replaces them.
    float lo = 1, hi = 0;
    for (int i = 0; i < 1000; ++i) {
        const float r = PXL::Math::randomf(seed);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 43.0f / 65536.0f);
    EXPECT_EQ(hi, 65391.0f / 65536.0f);
    // After 1000 draws the seed is 1000, and its next draw reads entry 1 just as a new seed 0
    // does.
    int again = 0;
    EXPECT_EQ(PXL::Math::randomf(seed), PXL::Math::randomf(again)) << "period 1000";

    seed = 0;
    // The table value is about 0.082, which scales to about 10.82 between 10 and 20 and to about
    // -0.836 in the signed form.
    EXPECT_FLOAT_EQ(PXL::Math::randomf(seed, 10, 20), 10 + 10 * 5383.0f / 65536.0f);
    seed = 0;
    EXPECT_FLOAT_EQ(PXL::Math::randomSignedf(seed), (5383.0f / 65536.0f - 0.5f) * 2);
}

TEST(PxlMath, RandomDrawsStayInTheTableForNegativeAndWrappingSeeds)
{
    // In C++ the remainder keeps the sign, so -4999 % 1000 is -999, and the largest int has no
    // successor. Either would index outside the table without extra care.
    for (int start : {-5000, -1001, 2147483647}) {
        int seed = start;
        const float r = PXL::Math::randomf(seed);
        EXPECT_GE(r, 0.0f) << start;
        EXPECT_LT(r, 1.0f) << start;
    }
}

TEST(PxlMath, PerspectiveMapsNearAndFarToTheDepthRange)
{
    struct Case {
        const char* name;
        bool zeroToOne;
        float nearDepth;
    };
    const Case cases[] = {{"-1..1", false, -1}, {"0..1", true, 0}};
    for (const Case& c : cases) {
        // Must come before the projections are built, and lasts for one pass of the loop.
        DepthSwitch depth(c.zeroToOne);
        Matrix4x4 p;
        // At 90 degrees and near distance 1 the half height is tan 45 = 1, which is why the
        // frustum below uses -1 to 1.
        p.Perspective(90, 1, 1, 3);
        EXPECT_FLOAT_EQ(ndcDepth(p, -1), c.nearDepth) << c.name;
        EXPECT_FLOAT_EQ(ndcDepth(p, -3), 1) << c.name;
        // a frustum over the same volume is the same projection
        Matrix4x4 f;
        f.Frustum(-1, 1, -1, 1, 1, 3);
        expectNear(f, p, 1e-6f, c.name);
        // the orthographic projection keeps the same depth ends
        Matrix4x4 o;
        o.Ortho(-1, 1, -1, 1, 1, 3);
        EXPECT_FLOAT_EQ(ndcDepth(o, -1), c.nearDepth) << c.name;
        EXPECT_FLOAT_EQ(ndcDepth(o, -3), 1) << c.name;
        // the returning form ignores the switch
        EXPECT_FLOAT_EQ(ndcDepth(PXL::Perspective(90, 1, 1, 3), -1), -1) << c.name;
        // the multiplying form makes the projection act before what M held
        Matrix4x4 m = generalAffine();
        m.PerspectiveMul(90, 1, 1, 3);
        // The left operand acts first, so p stands on the left.
        EXPECT_EQ(m, p * generalAffine()) << c.name;
        // and a translation added after the projection acts before it
        p.Translate(Vector3D(0, 0, -1));
        // Point z = 0 is moved to -1, the near plane, before projection. This changes p, so the
        // checks that use the plain projection have to come earlier.
        EXPECT_FLOAT_EQ(ndcDepth(p, 0), c.nearDepth) << c.name;
    }
}

TEST(PxlMath, OrthoBoxMapsTheBoxOntoTheDepthRange)
{
    {
        // The inner block ends this switch before the next one is created, so the two settings do
        // not overlap.
        DepthSwitch depth(false);
        Matrix4x4 m;
        m.OrthoBox(Vector3D(-1, -1, -1), Vector3D(1, 1, 1));
        // The box already is the target volume, so nothing changes; z is not negated here, unlike
        // in Ortho.
        EXPECT_EQ(m, Matrix4x4());
    }
    DepthSwitch depth(true);
    Matrix4x4 m;
    m.OrthoBox(Vector3D(-1, -1, -1), Vector3D(1, 1, 1));
    // Depth becomes 0.5 z + 0.5, which takes -1 to 0 and 1 to 1.
    EXPECT_EQ(m.m[10], 0.5f);
    EXPECT_EQ(m.m[14], 0.5f);
}

TEST(PxlMath, ObliqueNearPlaneMovesTheNearPlaneOntoTheClipPlane)
{
    const Vector4D plane(0, 0.3f, 1, 2.5f);  // points with 0.3 y + z + 2.5 = 0
    for (bool zeroToOne : {false, true}) {
        DepthSwitch depth(zeroToOne);
        Matrix4x4 p;
        p.Perspective(60, 1.5f, 0.5f, 100);
        p.ObliqueNearPlane(plane);
        for (float y : {-1.0f, 0.0f, 2.0f}) {
            // z is solved from the plane equation: y = 2 gives -3.1, and 0.6 - 3.1 + 2.5 = 0. The
            // plane does not depend on x, so 0.7 is arbitrary.
            const Vector4D onPlane(0.7f, y, -2.5f - 0.3f * y, 1);
            const Vector4D clip = p * onPlane;
            EXPECT_NEAR(clip.z / clip.w, zeroToOne ? 0 : -1, 1e-5f) << "y " << y << (zeroToOne ? " 0..1" : " -1..1");
        }
    }
}

TEST(PxlMath, MipLevelCountOfAFullChain)
{
    struct Case {
        int w, h, levels;
    };
    // The larger side decides: 5 halves to 2 and 1, which makes 3 levels, and 1000 needs 10. A
    // side of zero gives no levels at all.
    const Case cases[] = {{256, 256, 9}, {256, 1, 9}, {1, 1, 1}, {5, 3, 3}, {0, 512, 0}, {1024, 1, 11}, {1, 1000, 10}};
    for (const Case& c : cases) EXPECT_EQ(PXL::Math::MipLevelCount(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(PxlMath, ProductLetsTheLeftOperandActFirst)
{
    const Matrix4x4 a = generalAffine();
    EXPECT_EQ(Matrix4x4() * a, a);
    EXPECT_EQ(a * Matrix4x4(), a);

    Matrix4x4 T, R;
    T.Translate(Vector3D(1, 0, 0));
    R.Rotate(90, Vector3D(0, 0, 1), false);
    // translate to (2, 0, 0), then turn to (0, 2, 0)
    const Vector4D p = (T * R) * Vector4D(1, 0, 0, 1);
    // The opposite operand order would turn first and end at (1, 1, 0).
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, 2, 1e-6f);

    Matrix4x4 square = a;
    // Source and destination are the same object, so the product must not read elements it has
    // already overwritten.
    square *= square;
    EXPECT_EQ(square, a * a);
}

TEST(PxlMath, RotateTurnsCounterClockwiseAndSkipsTinyAngles)
{
    Matrix4x4 m;
    m.Rotate(90, Vector3D(0, 0, 1), false);
    EXPECT_NEAR(m.m[0], 0, 1e-6f);
    // Sine sits at element 1 and its negative at 4, which fixes both the turning direction and the
    // column order.
    EXPECT_FLOAT_EQ(m.m[1], 1);
    EXPECT_FLOAT_EQ(m.m[4], -1);
    const Vector4D turned = m * Vector4D(1, 0, 0, 1);
    EXPECT_NEAR(turned.x, 0, 1e-6f);
    EXPECT_FLOAT_EQ(turned.y, 1);
    EXPECT_EQ(turned.w, 1);

    const Matrix4x4 a = generalAffine();
    Matrix4x4 tiny = a;
    // An angle this small must leave the matrix exactly as it was, free of rounding.
    tiny.Rotate(5e-8f, Vector3D(1, 0, 0), true);
    EXPECT_EQ(tiny, a);

    Matrix4x4 keep = a;
    keep.Rotate(30, Vector3D(0, 1, 0), true, 2);
    // A turn about y keeps the second column, here compared exactly. The translation column stays
    // too, because the rotation acts on points before the existing transform.
    for (int i = 4; i < 7; ++i) EXPECT_EQ(keep.m[i], a.m[i]) << i;
    EXPECT_NE(keep.m[0], a.m[0]);
    for (int i = 12; i < 16; ++i) EXPECT_EQ(keep.m[i], a.m[i]) << "translation " << i;
}

TEST(PxlMath, LookAtBuildsTheViewMatrix)
{
    Matrix4x4 m;
    m.LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, -1), Vector3D(0, 1, 0));
    EXPECT_EQ(m, Matrix4x4());

    m.LookAt(Vector3D(1, 2, 3), Vector3D(1, 5, 3), Vector3D(0, 1, 0));  // looking along up
    // The view direction is parallel to up, so their cross product is zero. The first two rows
    // must then be plain zeros, not NaN from a division by zero length.
    for (int i : {0, 4, 8, 12, 1, 5, 9, 13}) EXPECT_EQ(m.m[i], 0) << i;

    // the eye goes to the origin, the centre onto -z
    m.LookAt(Vector3D(4, 1, 2), Vector3D(1, 1, -2), Vector3D(0, 1, 0));
    // The centre is (-3, 0, -4) away from the eye, a distance of 5, hence z = -5 below. The
    // correct result also shows that LookAt replaces the degenerate matrix left by the previous
    // call.
    const Vector3D eye = m.TransformPoint(Vector3D(4, 1, 2));
    const Vector3D center = m.TransformPoint(Vector3D(1, 1, -2));
    EXPECT_NEAR(eye.length(), 0, 1e-5f);
    EXPECT_NEAR(center.x, 0, 1e-5f);
    EXPECT_NEAR(center.z, -5, 1e-5f);
}

TEST(PxlMath, InversesUndoTheMatrix)
{
    const Matrix4x4 a = generalAffine();
    Matrix4x4 inverse;
    ASSERT_TRUE(Matrix4x4::Invert(a, inverse));
    expectNear(a * inverse, Matrix4x4(), 1e-5f, "a * inverse");
    expectNear(Matrix4x4::AffineInverse(a), inverse, 1e-5f, "affine inverse");

    // out starts as a copy of a, so a write by the failing inversion would be noticed.
    Matrix4x4 zero, out = a;
    zero.Zero();
    EXPECT_FALSE(Matrix4x4::Invert(zero, out));
    EXPECT_EQ(out, a) << "output untouched";

    Matrix4x4 rotation;
    rotation.Rotate(70, Vector3D(1, 1, 0), true);
    ASSERT_TRUE(Matrix4x4::Invert(rotation, inverse));
    expectNear(inverse, transposed(rotation), 1e-6f, "rotation inverse");

    Matrix4x4 scale, normal;
    // A normal matrix is the inverse transpose of the upper 3x3 part: scales 2, 4, 8 become 0.5,
    // 0.25, 0.125, and the translation drops out.
    scale.Scale(Vector3D(2, 4, 8));
    scale.Translate(Vector3D(5, 5, 5));
    Matrix4x4::NormalMatrix(scale, normal);
    expectNear(normal, Matrix4x4(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1), 1e-7f, "normal matrix");
}

TEST(PxlMath, QuaternionRoundTrips)
{
    // The impossible start value proves that the angle is written. An identity rotation has no
    // axis of its own, so y is reported.
    float angle = -1;
    Vector3D axis;
    Quaternion().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis.y, 1);

    Quaternion q;
    q.FromAngleAxis(90, Vector3D(0, 0, 1));
    q.ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 90, 1e-4f);
    EXPECT_NEAR(axis.z, 1, 1e-6f);

    // ToMatrix gives the transposed rotation and touches only the rotation block
    struct Case {
        float angle;
        Vector3D axis;
    };
    const Case cases[] = {{90, {0, 0, 1}}, {-33, {1, 0, 0}}, {120, Vector3D(1, 1, 1).normalize()}, {10, Vector3D(0.2f, -1, 0.5f).normalize()}};
    for (const Case& c : cases) {
        q.FromAngleAxis(c.angle, c.axis);
        // The filler 7 reveals which elements ToMatrix writes.
        Matrix4x4 fromQuaternion(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
        q.ToMatrix(fromQuaternion);
        Matrix4x4 rotated;
        rotated.Rotate(c.angle, c.axis, false);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(fromQuaternion.m[4 * col + r], rotated.m[4 * r + col], 1e-6f) << c.angle << " " << r << col;
        for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(fromQuaternion.m[i], 7) << i;
    }
}

TEST(PxlMath, SlerpTakesTheShorterWay)
{
    Quaternion q, r, out;
    q.FromAngleAxis(40, Vector3D(0, 1, 0));
    // q and -q are the same rotation with dot product -1. Going the shorter way flips the start to
    // -q, so the result is -q whatever the fraction.
    Quaternion::Slerp(q, -q, 0.3f, out);
    EXPECT_EQ(out.w, -q.w);
    EXPECT_EQ(out.y, -q.y);

    r.FromAngleAxis(100, Vector3D(0, 1, 0));
    Quaternion::Slerp(q, r, 0, out);
    EXPECT_NEAR(Quaternion::dot(out, q), 1, 1e-6f);
    Quaternion::Slerp(q, r, 1, out);
    EXPECT_NEAR(Quaternion::dot(out, r), 1, 1e-6f);
    // Halfway between 40 and 100 degrees about the same axis is 70.
    Quaternion::Slerp(q, r, 0.5f, out);
    float angle;
    Vector3D axis;
    out.ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 70, 1e-3f);
}

TEST(PxlMath, VectorEdgeCases)
{
    // Subtraction divides by w first: (4, 6, 8, 2) is the point (2, 3, 4), and taking (1, 1, 1)
    // away leaves (1, 2, 3) with w = 1.
    EXPECT_EQ(Vector4D(4, 6, 8, 2) - Vector4D(1, 1, 1, 1), Vector4D(1, 2, 3, 1));
    Vector3D zero;
    zero.normalize();
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.z, 0);
    Vector3D v(3, 0, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    Vector3D tiny(1e-8f, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny.x, 1e-8f) << "too short to normalise";
    // Components are compared as numbers, so NaN differs from NaN; a byte comparison would call
    // the two equal.
    EXPECT_NE(Vector4D(NAN, 0, 0, 1), Vector4D(NAN, 0, 0, 1));
}

TEST(PxlMath, ReflectionAndOrientation)
{
    // mirror about the plane y = 1
    const Matrix4x4 mirror = Matrix4x4::Reflection(Vector4D(0, 1, 0, -1));
    // y = 3 lies 2 above the plane and lands 2 below it, at -1; x and z keep their values.
    const Vector3D p = mirror.TransformPoint(Vector3D(2, 3, -1));
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, -1);
    EXPECT_FLOAT_EQ(p.z, -1);

    // The direction has length 5 but the expected entries are of size 1, so it is normalised.
    const Matrix4x4 o = Matrix4x4::Orientation(Vector3D(0, 0, 5), Vector3D(0, 1, 0));
    EXPECT_FLOAT_EQ(o.m[10], -1) << "column 2 is the negated unit direction";
    EXPECT_FLOAT_EQ(o.m[5], 1);
    EXPECT_FLOAT_EQ(o.m[0], -1);
}

TEST(PxlMath, ScalarHelpers)
{
    EXPECT_EQ(PXL::Math::Sign(0.0f), 0);
    EXPECT_EQ(PXL::Math::Sign(-0.0f), 0);
    EXPECT_EQ(PXL::Math::Sign(2.5f), 1);
    EXPECT_EQ(PXL::Math::Sign(-1e-30f), -1);
    // NaN is neither above nor below zero, so it counts as 0, as both zeros do.
    EXPECT_EQ(PXL::Math::Sign(NAN), 0);
    EXPECT_TRUE(PXL::Math::IsNaN(NAN));
    const double one = 1.0, zero = 0.0, near = 1.005, eps = 0.01;
    // A difference of 0 is not below a tolerance of 0, so even equal values fail.
    EXPECT_FALSE(PXL::Math::IsNearlyEqual(one, one, zero)) << "strict";
    EXPECT_TRUE(PXL::Math::IsNearlyEqual(one, near, eps));
    EXPECT_TRUE(PXL::Math::IsNearlyEqual(near, one, eps));
    EXPECT_FLOAT_EQ(PXL::Math::Deg(PXL::Math::Rad(30)), 30);
}
