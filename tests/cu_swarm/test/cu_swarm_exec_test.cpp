// The CUDA n-body back end on the executing test driver (its kernels run as CUDA), on a small
// galaxy: the tree-walk forces against the direct O(n^2) sum and
// against the same octree method on the CPU, and one whole step against a host step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

#include "nbody_reference/nbody_reference.h"
#include "swarm_exec_fixture.h"

namespace {

using swarm_exec::CuSwarmExecTest;
using swarm_exec::kBodies;
using swarm_exec::readDevice;

constexpr float kDt = 0.3f;
constexpr float kSoftening2 = 0.01f;

// The tree over the bodies in key order, the forces on them: within the opening angle's
// error of the direct sum (0.5: root-mean-square relative error below 1 %, every body
// below 10 %), and equal to the CPU's run of the same method up to rounding.
TEST_F(CuSwarmExecTest, TreeForcesAgreeWithTheDirectSumWithinTheOpeningAnglesError)
{
    calculator->buildTree();
    calculator->calculateForces();
    const std::vector<float> sorted = readDevice<float>(calculator->positions());
    const std::vector<float> forces = readDevice<float>(calculator->forces());
    const std::vector<float> direct = nbody_reference::directAccelerations(sorted, kSoftening2);
    const nbody_reference::Errors vsDirect = nbody_reference::relativeErrors(forces, direct);
    const nbody_reference::Errors vsTree =
        nbody_reference::relativeErrors(forces, nbody_reference::octreeAccelerations(sorted));
    std::printf("tree forces against the direct sum (opening angle 0.5): rms %.5f, max %.5f\n", vsDirect.rms,
                vsDirect.max);
    std::printf("tree forces against the CPU octree: rms %.2e, max %.2e\n", vsTree.rms, vsTree.max);
    EXPECT_LT(vsDirect.rms, 0.01);
    EXPECT_LT(vsDirect.max, 0.1);
    EXPECT_LT(vsTree.rms, 1e-4);
    EXPECT_LT(vsTree.max, 1e-3);

    // the bodies are the initial ones, reordered: every mass is still there
    double mass = 0.0, sortedMass = 0.0;
    for (std::size_t i = 3; i < sorted.size(); i += 4) {
        mass += galaxy.positions[i];
        sortedMass += sorted[i];
    }
    EXPECT_NEAR(sortedMass, mass, 1e-5);
    std::vector<std::int32_t> table = readDevice<std::int32_t>(calculator->levelTable());
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 1) << "one root";
    const std::int32_t nodes = readDevice<std::int32_t>(calculator->counterB())[0];
    EXPECT_EQ(nodes, table[20] + table[21]) << "the counter holds the nodes of all levels";
    EXPECT_LT(nodes, calculator->nodeCapacity());
}

// The tree as the sorted keys define it: each node the whole run of bodies of its key prefix,
// a level's nodes in key order, the parent the node of the level above that holds it, the
// children runs of the next level's prefixes that tile it; a node of more than 40 bodies
// above the deepest level has children, the others are the leaves the leaf counter counts.
TEST_F(CuSwarmExecTest, TheTreeIsTheRunsOfTheSortedKeysPrefixes)
{
    calculator->buildTree();
    const std::vector<std::int32_t> keys = readDevice<std::int32_t>(calculator->mortonKeys());
    const std::vector<std::int32_t> info = readDevice<std::int32_t>(calculator->nodes());
    const std::vector<std::int32_t> links = readDevice<std::int32_t>(calculator->nodeLinks());
    const std::vector<std::int32_t> table = readDevice<std::int32_t>(calculator->levelTable());
    const std::int32_t count = readDevice<std::int32_t>(calculator->counterB())[0];
    const auto prefix = [&](std::int32_t body, std::int32_t level) {
        return keys[2 * std::size_t(body)] >> (3 * (10 - level));
    };
    // the root's first-body field holds its edge
    const auto first = [&](std::int32_t k) { return k == 0 ? 0 : info[8 * std::size_t(k) + 4]; };
    const auto end = [&](std::int32_t k) { return first(k) + info[8 * std::size_t(k) + 5]; };
    std::int32_t leaves = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::size_t i = std::size_t(k);
        const std::int32_t level = info[8 * i + 7] >> 4, children = info[8 * i + 7] & 15, child = info[8 * i + 6];
        ASSERT_EQ(links[3 * i + 1], level) << "node " << k;
        ASSERT_GE(k, table[2 * std::size_t(level)]) << "node " << k;
        ASSERT_LT(k, table[2 * std::size_t(level)] + table[2 * std::size_t(level) + 1]) << "node " << k;
        EXPECT_EQ(links[3 * i + 2], prefix(first(k), level)) << "node " << k;
        for (std::int32_t b = first(k); b < end(k); ++b) ASSERT_EQ(prefix(b, level), links[3 * i + 2]) << "node " << k;
        EXPECT_TRUE(first(k) == 0 || prefix(first(k) - 1, level) != links[3 * i + 2]) << "node " << k;
        EXPECT_TRUE(end(k) == kBodies || prefix(end(k), level) != links[3 * i + 2]) << "node " << k;
        if (k > table[2 * std::size_t(level)]) {
            EXPECT_GE(first(k), end(k - 1)) << "node " << k;
        }
        if (level > 0) {
            const std::int32_t parent = links[3 * i];
            ASSERT_TRUE(parent >= 0 && parent < count) << "node " << k;
            const std::int32_t parentChild = info[8 * std::size_t(parent) + 6];
            EXPECT_TRUE(first(parent) <= first(k) && end(k) <= end(parent)) << "node " << k;
            EXPECT_TRUE(parentChild <= k && k < parentChild + (info[8 * std::size_t(parent) + 7] & 15)) << "node " << k;
        } else {
            EXPECT_EQ(links[3 * i], -1);
        }
        const bool splits = end(k) - first(k) > 40 && level < 10;
        EXPECT_EQ(children > 0, splits) << "node " << k;
        if (children == 0) {
            ++leaves;
            EXPECT_EQ(child, 0x7fffffff) << "node " << k;
            continue;
        }
        std::int32_t covered = first(k);
        for (std::int32_t c = child; c < child + children; ++c) {
            EXPECT_EQ(first(c), covered) << "child " << c << " of node " << k;
            EXPECT_EQ(info[8 * std::size_t(c) + 7] >> 4, level + 1) << "child " << c << " of node " << k;
            covered = end(c);
        }
        EXPECT_EQ(covered, end(k)) << "node " << k;
    }
    EXPECT_EQ(readDevice<std::int32_t>(calculator->counterA())[0], leaves);
}

// One step: each body's velocity changes by its tree force times dt and its position by
// the new velocity times dt, from the initial body its key sort put there.
TEST_F(CuSwarmExecTest, OneStepKicksAndDriftsEveryBodyAsTheHostDoes)
{
    calculator->step(kDt);
    const std::vector<float> p = readDevice<float>(calculator->positions());
    const std::vector<float> v = readDevice<float>(calculator->velocities());
    // after the sort, each (key, index) pair names the initial body now at its place
    const std::vector<std::int32_t> keys = readDevice<std::int32_t>(calculator->mortonKeys());
    std::vector<float> p0(p.size()), v0(v.size());
    for (std::size_t i = 0; i < kBodies; ++i) {
        const std::size_t from = static_cast<std::size_t>(keys[2 * i + 1]);
        ASSERT_LT(from, static_cast<std::size_t>(kBodies));
        for (int c = 0; c < 4; ++c) {
            p0[4 * i + c] = galaxy.positions[4 * from + c];
            v0[4 * i + c] = galaxy.velocities[4 * from + c];
        }
    }
    std::vector<float> a = nbody_reference::octreeAccelerations(p0);
    std::vector<float> hostP = p0, hostV = v0;
    nbody_reference::kickDrift(hostP, hostV, a, kDt);
    std::size_t off = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const bool close = std::fabs(p[i] - hostP[i]) <= 1e-5f * (1.0f + std::fabs(hostP[i])) &&
                           std::fabs(v[i] - hostV[i]) <= 1e-5f * (1.0f + std::fabs(hostV[i]));
        if (!close && ++off < 5) ADD_FAILURE() << "component " << i << ": " << p[i] << " / " << hostP[i];
    }
    EXPECT_EQ(off, 0u);
    // the focus is the marked central body
    const qb::math::Vector4 focus = calculator->readResults();
    for (std::size_t i = 0; i < kBodies; ++i)
        if (hostV[4 * i + 3] > 0.5f) {
            EXPECT_NEAR(focus.x, hostP[4 * i], 1e-5f);
            EXPECT_NEAR(focus.y, hostP[4 * i + 1], 1e-5f);
            EXPECT_NEAR(focus.z, hostP[4 * i + 2], 1e-5f);
        }
    EXPECT_EQ(focus.w, 1.0f);
    // without interop the host arrays follow
    EXPECT_EQ(calculator->hostPositions(), p);
}

}  // namespace
