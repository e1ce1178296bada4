// The CPU references: the direct sum against the force law, the octree against the direct
// sum (exact when every node is opened, within its error for the opening angle used), and
// the integration step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "nbody/bodies.h"
#include "nbody_reference/nbody_reference.h"

namespace {

using nbody_reference::Errors;
using nbody_reference::TreeParameters;

TEST(NBodyReference, TheDirectSumFollowsTheSoftenedInverseSquareLaw)
{
    // body 1 of mass 2 at distance 3 along x, body 2 of mass 0.5 at distance 4 along y
    const std::vector<float> bodies = {0, 0, 0, 1, 3, 0, 0, 2, 0, 4, 0, 0.5f};
    const float e2 = 0.01f;
    const std::vector<float> a = nbody_reference::directAccelerations(bodies, e2, 2);
    EXPECT_NEAR(a[0], 2.0 * 3.0 / std::pow(9.0 + e2, 1.5), 1e-6);
    EXPECT_NEAR(a[1], 0.5 * 4.0 / std::pow(16.0 + e2, 1.5), 1e-6);
    EXPECT_EQ(a[2], 0.0f);
    EXPECT_NEAR(a[4], -1.0 * 3.0 / std::pow(9.0 + e2, 1.5) - 0.5 * 3.0 / std::pow(25.0 + e2, 1.5), 1e-6);
}

TEST(NBodyReference, TheOctreeMatchesTheDirectSumWithinItsOpeningAngle)
{
    const nbody::Galaxy galaxy = nbody::makeDiskGalaxy(4096, 11);
    const std::vector<float> direct = nbody_reference::directAccelerations(galaxy.positions, 0.01f);
    struct Case {
        const char* name;
        float theta;
        double rms, max;
    } cases[] = {
        {"every node opened", 0.0f, 1e-5, 1e-4},
        {"opening angle 0.5", 0.5f, 0.01, 0.1},
    };
    for (const Case& c : cases) {
        TreeParameters parameters;
        parameters.theta = c.theta;
        const Errors e = nbody_reference::relativeErrors(
            nbody_reference::octreeAccelerations(galaxy.positions, parameters), direct);
        EXPECT_LT(e.rms, c.rms) << c.name;
        EXPECT_LT(e.max, c.max) << c.name;
    }
    TreeParameters coarse;
    coarse.theta = 1.5f;
    const Errors e = nbody_reference::relativeErrors(
        nbody_reference::octreeAccelerations(galaxy.positions, coarse), direct);
    EXPECT_GT(e.rms, 0.01) << "a wide opening angle is visibly coarser: the angle takes effect";
}

// A runner's split of the bodies does not change any body's sum: small ranges, last first,
// give the very results of one slice per thread, and every body is computed.
TEST(NBodyReference, ARangeRunnerGivesTheSameAccelerations)
{
    const nbody::Galaxy galaxy = nbody::makeDiskGalaxy(1000, 3);
    std::size_t ranges = 0;
    const nbody_reference::RangeRunner backwards =
        [&](std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
            for (std::size_t end = count; end > 0; end -= std::min<std::size_t>(end, 7)) {
                body(end - std::min<std::size_t>(end, 7), end);
                ++ranges;
            }
        };
    const nbody_reference::Octree tree(galaxy.positions, TreeParameters{});
    EXPECT_EQ(tree.accelerations(backwards), tree.accelerations(4u));
    EXPECT_EQ(nbody_reference::directAccelerations(galaxy.positions, 0.01f, backwards),
              nbody_reference::directAccelerations(galaxy.positions, 0.01f, 4u));
    EXPECT_EQ(ranges, 2u * 143u);
}

// A coordinate far outside the cube (finite but huge), infinite or not a number takes an end
// cell; it is clamped as a float, so the conversion to a cell is defined for every value.
TEST(NBodyReference, CellsOfCoordinatesOutsideTheCubeAreClamped)
{
    constexpr int kCells = 1024;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float v;
        int cell;
    } cases[] = {
        {"low corner", 0.0f, 0},         {"middle", 0.5f, 512},          {"last cell", 0.9999f, 1023},
        {"high corner", 1.0f, 1023},     {"just outside", 1.5f, 1023},   {"far outside", 1e30f, 1023},
        {"largest float", std::numeric_limits<float>::max(), 1023},      {"far below", -1e30f, 0},
        {"infinite", inf, 1023},         {"minus infinite", -inf, 0},    {"not a number", nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(nbody_reference::cellOf(c.v, 0.0f, 1.0f, kCells), c.cell) << c.name;
}

// Bodies at both ends of the float range: the cube's edge overflows to infinity, and the far
// body's (infinity / infinity) is not a number; every body still gets cell 0 on each axis,
// so the tree is one chain down to the deepest level.
TEST(NBodyReference, BodiesSpanningTheFloatRangeGetCells)
{
    std::vector<float> bodies = nbody::makeDiskGalaxy(100, 2).positions;
    for (const float x : {-3e38f, 3e38f}) bodies.insert(bodies.end(), {x, x, x, 1e-3f});
    const TreeParameters parameters;
    const nbody_reference::Octree tree(bodies, parameters);
    EXPECT_EQ(tree.nodeCount(), std::size_t(parameters.levels) + 1);
}

TEST(NBodyReference, TheStepKicksThenDrifts)
{
    std::vector<float> p = {1, 2, 3, 0.5f};
    std::vector<float> v = {0.1f, 0, -0.1f, 1};
    const std::vector<float> a = {1, -2, 0, 0};
    nbody_reference::kickDrift(p, v, a, 0.5f);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], -1.0f);
    EXPECT_FLOAT_EQ(v[2], -0.1f);
    EXPECT_FLOAT_EQ(p[0], 1.3f);
    EXPECT_FLOAT_EQ(p[1], 1.5f);
    EXPECT_FLOAT_EQ(p[2], 2.95f);
    EXPECT_EQ(p[3], 0.5f) << "mass kept";
    EXPECT_EQ(v[3], 1.0f) << "mark kept";
}

}  // namespace
