/*
 * Checks the vector, matrix and plane arithmetic of qb::math against values worked out by hand and
 * against identities such as the inverse of an inverse. In the geometric tests points carry w 1
 * and directions w 0, and a plane (a, b, c, d) holds the points whose dot product with it is 0.
 * Table-driven tests print the case name with a failed check, so the broken row can be found. The
 * tests share only the constant matrix kIrregular, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qb/math/geometry.h"
#include "qb/math/matrix44.h"

using qb::math::AABB;
using qb::math::Matrix44;
using qb::math::Ray;
using qb::math::Vector4;

namespace {

// An eps of 0 demands equal values, though -0 still matches 0.
void expectNear(const Vector4& actual, const Vector4& expected, float eps, const char* name)
{
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], eps) << name << " component " << i;
}

void expectNear(const Matrix44& actual, const Matrix44& expected, float eps, const char* name)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], eps) << name << " element " << i;
}

// A regular matrix without structure.
const Matrix44 kIrregular(2, 1, 0, 0.5f, -1, 3, 2, 0, 0, 1, 4, 1, 3, -2, 1, 1);

}  // namespace

// Sums, differences and scaling treat w like the other components, so a point minus a direction
// keeps w 1. Negation and the cross product are the exceptions the table pins down.
TEST(Vector4, ComponentRules)
{
    const Vector4 a(1, 2, 3, 1), b(4, -5, 6, 0);
    struct Case {
        const char* name;
        Vector4 actual;
        Vector4 expected;
    } cases[] = {
        {"negation keeps w", -a, {-1, -2, -3, 1}},
        {"sum of all four", a + b, {5, -3, 9, 1}},
        {"difference of all four", a - b, {-3, 7, -3, 1}},
        {"scaled right", a * 2.0f, {2, 4, 6, 2}},
        {"scaled left", 2.0f * a, {2, 4, 6, 2}},
        {"divided", a / 2.0f, {0.5f, 1, 1.5f, 0.5f}},
        {"cross has w 0", qb::math::cross(Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1)), {0, 0, 1, 0}},
        {"normalize of all four", qb::math::normalized(Vector4(0, 0, 0, 2)), {0, 0, 0, 1}},
    };
    // Tolerance 0 works because binary floats hold the inputs and results of these rows exactly.
    for (const Case& c : cases) expectNear(c.actual, c.expected, 0.0f, c.name);
    Vector4 c = a;
    c += b;
    c /= 5.0f;
    // (5, -3, 9, 1) / 5 gives -0.6, 1.8 and 0.2, which have no exact float, hence the tolerance.
    expectNear(c, {1, -0.6f, 1.8f, 0.2f}, 1e-6f, "in place");
    EXPECT_FLOAT_EQ(qb::math::length(Vector4(3, 0, 4, 0)), 5.0f);
    EXPECT_FLOAT_EQ(qb::math::dot(a, b), 4 - 10 + 18 + 0);
    EXPECT_FLOAT_EQ(qb::math::radians(180.0f), 3.1415926f);
}

TEST(Vector4, IndexOutOfRangeFailsTheAssertion)
{
    Vector4 v(1, 2, 3, 4);
    EXPECT_EQ(v[3], 4.0f);
    v[2] = 7.0f;
    EXPECT_EQ(v.z, 7.0f);
#ifndef NDEBUG
    // The pattern is matched against the text of the failed assertion, so rewording the condition
    // in the operator breaks this test. With NDEBUG the assertions vanish, and with them the two
    // checks.
    EXPECT_DEATH(v[4] = 1.0f, "i >= 0 && i <= 3");
    EXPECT_DEATH((void)Matrix44()[16], "i >= 0 && i <= 15");
#endif
}

TEST(Matrix44, TransformsPointsAndDirections)
{
    const Matrix44 t = Matrix44::translation(1, 2, 3);
    expectNear(t * Vector4(0, 0, 0, 1), {1, 2, 3, 1}, 0.0f, "point moves");
    expectNear(t * Vector4(1, 0, 0, 0), {1, 0, 0, 0}, 0.0f, "direction stays");
    // The angle is in degrees. The tolerance absorbs the cosine of 90 degrees, which does not come
    // out as exactly 0 in floating point.
    expectNear(Matrix44::rotation(90, 0, 0, 1) * Vector4(1, 0, 0, 0), {0, 1, 0, 0}, 1e-6f, "x turns to y");
    // Translate first, then rotate.
    const Matrix44 m = Matrix44::translation(1, 0, 0) * Matrix44::rotation(90, 0, 0, 1);
    // The origin moves to (1, 0, 0) and then turns to (0, 1, 0). Applied the other way round, the
    // rotation would leave the origin alone and the result would be (1, 0, 0).
    expectNear(m * Vector4(0, 0, 0, 1), {0, 1, 0, 1}, 1e-6f, "translate then rotate");
}

TEST(Matrix44, ProductAppliesTheLeftFactorFirst)
{
    const Matrix44 a = kIrregular;
    const Matrix44 b = Matrix44::rotation(30, 0, 1, 0) * Matrix44::translation(0, 5, -2);
    const Vector4 v(0.5f, -1, 2, 1);
    // The irregular left factor makes the two orders differ, so a swapped product cannot pass by
    // symmetry.
    expectNear((a * b) * v, b * (a * v), 1e-5f, "A * B");
    expectNear(Matrix44::transpose(Matrix44::transpose(a)), a, 0.0f, "transpose twice");
    // Elements 1 and 4 mirror each other across the diagonal, as do 14 and 11: index = 4 * i + j
    // becomes 4 * j + i.
    EXPECT_EQ(Matrix44::transpose(a)[1], a[4]);
    EXPECT_EQ(Matrix44::transpose(a)[14], a[11]);
}

TEST(Matrix44, PerspectiveTable)
{
    struct Case {
        const char* name;
        bool zeroToOne;
        float e10;
        float e14;
    } cases[] = {
        {"depth 0..1", true, -1.0033445f, -1.0033445f},
        {"depth -1..1", false, -1.0066890f, -2.0066891f},
    };
    for (const Case& c : cases) {
        // With the planes at 1 and 300, depth 0..1 gives -300 / 299 for both elements, while depth
        // -1..1 gives -301 / 299 and -600 / 299.
        const Matrix44 p = Matrix44::perspective(90, 2.0f, 1, 300, c.zeroToOne);
        EXPECT_NEAR(p[10], c.e10, 1e-6f) << c.name;
        EXPECT_NEAR(p[14], c.e14, 1e-6f) << c.name;
        EXPECT_EQ(p[11], -1.0f) << c.name;
        EXPECT_EQ(p[15], 0.0f) << c.name;
        EXPECT_NEAR(p[5], 1.0f, 1e-6f) << c.name;   // 1 / tan 45
        EXPECT_NEAR(p[0], 0.5f, 1e-6f) << c.name;   // / aspect
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13}) EXPECT_EQ(p[i], 0.0f) << c.name << " element " << i;
    }
}

TEST(Matrix44, LookAtAlongMinusZIsATranslation)
{
    Matrix44 expected;
    // Elements 12 to 14 hold the translation, so an eye at z = 5 shifts the world by -5.
    expected[14] = -5;
    expectNear(Matrix44::lookAt({0, 0, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}), expected, 1e-6f, "lookAt");
    // The eye maps to the origin, the target onto the -z axis.
    const Matrix44 v = Matrix44::lookAt({3, 4, 5, 1}, {-1, 2, 0, 1}, {0, 1, 0, 0});
    expectNear(v * Vector4(3, 4, 5, 1), {0, 0, 0, 1}, 1e-5f, "eye");
    const Vector4 t = v * Vector4(-1, 2, 0, 1);
    EXPECT_NEAR(t.x, 0, 1e-5f);
    EXPECT_NEAR(t.y, 0, 1e-5f);
    // Eye and target differ by (4, 2, 5), so the target lands sqrt(45), about 6.708, down the -z
    // axis.
    EXPECT_NEAR(t.z, -std::sqrt(16.0f + 4 + 25), 1e-5f);
}

TEST(Matrix44, InverseAndDeterminant)
{
    // The matrix is triangular, so its determinant is the product of the diagonal: 2 * 3 * 4 * 1 =
    // 24.
    EXPECT_NEAR(Matrix44::determinant(Matrix44(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1)), 24.0f, 1e-5f);
    EXPECT_NEAR(Matrix44::determinant(kIrregular), -7.5f, 1e-5f);
    expectNear(Matrix44::inverse(Matrix44::zero()), Matrix44::zero(), 0.0f, "singular stays");
    // The second row is twice the first, so no inverse exists. The input must come back unchanged,
    // which means a caller cannot tell failure from the result alone.
    const Matrix44 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 6, 7, 8);
    expectNear(Matrix44::inverse(singular), singular, 0.0f, "singular rows");
    expectNear(Matrix44::inverse(Matrix44::inverse(kIrregular)), kIrregular, 1e-5f, "inverse twice");
    expectNear(kIrregular * Matrix44::inverse(kIrregular), Matrix44(), 1e-5f, "m * inverse");
    expectNear(Matrix44::inverse(Matrix44::translation(1, 2, 3)), Matrix44::translation(-1, -2, -3), 0.0f, "translation");
}

TEST(Planes, RayIntersection)
{
    const Vector4 plane(0, 0, 1, 0);
    // The value -7 is a marker: a miss must leave the output as it was.
    float t = -7;
    EXPECT_TRUE(qb::math::intersectRayPlane(plane, Ray({0, 0, 2, 1}, {0, 0, -1, 0}), &t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    t = -7;
    EXPECT_FALSE(qb::math::intersectRayPlane(plane, Ray({0, 0, 2, 1}, {0, 0, 1, 0}), &t));
    EXPECT_EQ(t, -7.0f);
    EXPECT_FALSE(qb::math::intersectRayPlane(plane, Ray({0, 0, 2, 1}, {1, 0, 0, 0}), &t));
    // Origin behind the plane: a negative distance.
    EXPECT_TRUE(qb::math::intersectRayPlane(plane, Ray({0, 0, -3, 1}, {0, 0, -2, 0}), &t));
    // The distance counts lengths of the direction as given, without normalising it: -3 + (-1.5) *
    // (-2) = 0 lies on the plane.
    EXPECT_FLOAT_EQ(t, -1.5f);
    // The distance pointer may be left out when only the hit matters.
    EXPECT_TRUE(qb::math::intersectRayPlane(plane, Ray({0, 0, 1, 1}, {0, 0, -1, 0})));
    const Ray ray;
    expectNear(ray.origin, {0, 0, 0, 1}, 0, "default origin");
    expectNear(ray.direction, {0, 1, 0, 0}, 0, "default direction");
}

TEST(Planes, ConstructionAndClassification)
{
    // The normal is scaled to length 1 first, then d = -(0 * 5 + 0 * 5 + 1 * 3) = -3.
    const Vector4 fromNormal = qb::math::planeFromNormal({0, 0, 2, 0}, {5, 5, 3, 1});
    expectNear(fromNormal, {0, 0, 1, -3}, 1e-6f, "planeFromNormal");
    const Vector4 fromPoints = qb::math::planeFromPoints({0, 0, 3, 1}, {1, 0, 3, 1}, {0, 1, 3, 1});
    expectNear(fromPoints, {0, 0, 1, -3}, 1e-6f, "planeFromPoints (counter-clockwise faces +z)");

    const Vector4 plane(0, 0, 1, 0);
    struct PointCase {
        const char* name;
        Vector4 point;
        int side;
    } points[] = {
        {"on", {0, 0, 0, 1}, qb::math::kOnPlane},
        {"front", {0, 0, 0.5f, 1}, qb::math::kInFront},
        {"behind", {3, 3, -0.5f, 1}, qb::math::kBehind},
    };
    for (const PointCase& c : points) {
        EXPECT_EQ(qb::math::classifyPoint(plane, c.point), c.side) << c.name;
        EXPECT_EQ(qb::math::pointNotInFront(plane, c.point), c.side != qb::math::kInFront) << c.name;
    }

    // boxNotInFront asks whether the nearest corner is not strictly in front.
    struct BoxCase {
        const char* name;
        Vector4 normalPlane;
        AABB box;
        // A straddling box counts as behind, since its nearest corner is.
        int side;
        bool notInFront;
    } boxes[] = {
        {"strictly in front", plane, {{-1, -1, 1, 1}, {1, 1, 2, 1}}, qb::math::kInFront, false},
        {"straddling", plane, {{-1, -1, -1, 1}, {1, 1, 1, 1}}, qb::math::kBehind, true},
        {"touching from the front", plane, {{-1, -1, 0, 1}, {1, 1, 1, 1}}, qb::math::kInFront, true},
        {"flat on the plane", plane, {{-1, -1, 0, 1}, {1, 1, 0, 1}}, qb::math::kOnPlane, true},
        {"flipped normal picks max as nearest", {0, 0, -1, 0}, {{-1, -1, -2, 1}, {1, 1, -1, 1}}, qb::math::kInFront,
         false},
        {"flipped normal straddling", {0, 0, -1, 0}, {{-1, -1, -2, 1}, {1, 1, 0.5f, 1}}, qb::math::kBehind, true},
    };
    for (const BoxCase& c : boxes) {
        // The two functions part ways for a box that touches the plane from the front: it
        // classifies as kInFront, yet boxNotInFront is true because the nearest corner has
        // distance 0.
        EXPECT_EQ(qb::math::classifyBox(c.normalPlane, c.box), c.side) << c.name;
        EXPECT_EQ(qb::math::boxNotInFront(c.normalPlane, c.box), c.notInFront) << c.name;
    }

    // The centre's distance minus the radius decides: 3 - 2 = 1 is in front, 2 - 2 = 0 is on the
    // plane, and 1 - 2 = -1 is behind although the centre itself is in front.
    EXPECT_EQ(qb::math::classifySphere(plane, {0, 0, 3, 1}, 2), qb::math::kInFront);
    EXPECT_EQ(qb::math::classifySphere(plane, {0, 0, 2, 1}, 2), qb::math::kOnPlane);
    EXPECT_EQ(qb::math::classifySphere(plane, {0, 0, 1, 1}, 2), qb::math::kBehind);
    EXPECT_FALSE(qb::math::sphereNotInFront(plane, {0, 0, 3, 1}, 2));
    EXPECT_TRUE(qb::math::sphereNotInFront(plane, {0, 0, 2, 1}, 2));
}
