/*
 * Checks the axis-aligned box: merging points and boxes, the strict containment test, and the
 * conversions to half extent, centre and corners. Expected values are compared exactly, which
 * works because the inputs are small numbers that floats hold without rounding or are carried
 * through unchanged.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "pxl/pxl_aabb.h"

using PXL::AABB;
using PXL::Vector3D;

namespace {

void expectBox(const AABB& box, const Vector3D& min, const Vector3D& max, const char* what)
{
    EXPECT_EQ(box.min.x, min.x) << what;
    EXPECT_EQ(box.min.y, min.y) << what;
    EXPECT_EQ(box.min.z, min.z) << what;
    EXPECT_EQ(box.max.x, max.x) << what;
    EXPECT_EQ(box.max.y, max.y) << what;
    EXPECT_EQ(box.max.z, max.z) << what;
}

// An empty box is inside out, so the first point merged replaces both bounds on each axis.
const Vector3D kEmptyMin(FLT_MAX, FLT_MAX, FLT_MAX);
const Vector3D kEmptyMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);

}  // namespace

TEST(PxlAabb, MergingPointsAndBoxes)
{
    AABB box;
    expectBox(box, kEmptyMin, kEmptyMax, "default is empty");
    box.Merge(Vector3D(1, 2, 3));
    expectBox(box, {1, 2, 3}, {1, 2, 3}, "one point");
    EXPECT_FALSE(box.Contains(Vector3D(1, 2, 3))) << "a degenerate box contains nothing";

    // Only x is NaN and must be ignored; y still raises the maximum to 5 and z lowers the minimum
    // to 0.
    box.Merge(Vector3D(NAN, 5, 0));
    expectBox(box, {1, 2, 0}, {1, 5, 3}, "a NaN axis stays");

    AABB other({-1, 0, 0}, {0.5f, 9, 1});
    AABB merged = box;
    merged.Merge(other);
    expectBox(merged, {-1, 0, 0}, {1, 9, 3}, "box into box");

    merged.Merge(AABB());
    expectBox(merged, {-1, 0, 0}, {1, 9, 3}, "empty box merged in");
    AABB empty;
    empty.Merge(other);
    expectBox(empty, {-1, 0, 0}, {0.5f, 9, 1}, "box into empty box");

    merged.Reset();
    expectBox(merged, kEmptyMin, kEmptyMax, "reset");
}

TEST(PxlAabb, ContainsIsStrict)
{
    const AABB box({0, 0, 0}, {2, 2, 2});
    struct Case {
        Vector3D p;
        bool inside;
    };
    // The second and third points lie exactly on a face and count as outside.
    const Case cases[] = {{{1, 1, 1}, true}, {{0, 1, 1}, false}, {{2, 1, 1}, false}, {{1, 1, 2.5f}, false}, {{1, -0.1f, 1}, false}};
    for (const Case& c : cases) EXPECT_EQ(box.Contains(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(PxlAabb, HalfExtentCentreAndCorners)
{
    AABB box({0, 0, 0}, {2, 2, 2});
    Vector3D half, center;
    box.CalculateHalfExtentCenter(half, center);
    EXPECT_EQ(half.x, 1);
    EXPECT_EQ(center.z, 1);
    box.Reset();
    box.SetHalfExtentCenter(half, center);
    expectBox(box, {0, 0, 0}, {2, 2, 2}, "restored");

    PXL::Vector4D corners[8];
    AABB({0, 0, 0}, {1, 2, 3}).CalculateVertices(corners);
    // Bit 0 of the corner number picks x, bit 1 z and bit 2 y: corner 6 is binary 110, so x is 0,
    // z is 3 and y is 2.
    const PXL::Vector4D expected[8] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 3, 1}, {1, 0, 3, 1},
                                       {0, 2, 0, 1}, {1, 2, 0, 1}, {0, 2, 3, 1}, {1, 2, 3, 1}};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(corners[k], expected[k]) << "corner " << k;
}
