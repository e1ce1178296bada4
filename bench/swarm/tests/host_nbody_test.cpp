// The bench's host n-body code against the scalar reference: the same tree, the same forces and
// the same direct sum, whatever the pool's size.
#include "host_nbody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nbody/bodies.h"
#include "nbody_reference/nbody_reference.h"

namespace {

using swarm_bench::HostOctree;
using swarm_bench::TreeNode;

constexpr float kSoftening2 = 0.01f;

struct BodySet {
    const char* name;
    std::vector<float> bodies;
    // false where every force is 0 but for rounding (the centres are float sums here, double
    // sums in the reference), so relative errors say nothing
    bool forces;
};

std::vector<BodySet> bodySets()
{
    std::vector<float> onePoint;
    for (int i = 0; i < 200; ++i) onePoint.insert(onePoint.end(), {1.0f, 2.0f, 3.0f, 1.0f / 200});
    return {
        {"disk galaxy, 4096 bodies", nbody::makeDiskGalaxy(4096, 5).positions, true},
        {"disk galaxy, 1001 bodies (uneven slices)", nbody::makeDiskGalaxy(1001, 9).positions, true},
        {"200 bodies on one point (a node on every level)", onePoint, false},
        {"one body", {0.5f, -0.5f, 2.0f, 1.0f}, true},
    };
}

int children(const TreeNode& node) { return node.levelChildren & 15; }
int level(const TreeNode& node) { return node.levelChildren >> 4; }

// Each parent's children cover its bodies in turn, one level down; the leaves hold every body.
std::string layoutFault(const std::vector<TreeNode>& nodes, std::size_t bodies)
{
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const TreeNode& node = nodes[k];
        const std::int32_t first = k == 0 ? 0 : node.first;  // the root's holds the edge
        if (children(node) == 0) {
            if (node.firstChild != swarm_bench::kNoChild) return "leaf " + std::to_string(k) + " has a child";
            continue;
        }
        std::int32_t body = first;
        for (int c = 0; c < children(node); ++c) {
            const TreeNode& child = nodes[node.firstChild + c];
            if (child.first != body || level(child) != level(node) + 1)
                return "child " + std::to_string(c) + " of node " + std::to_string(k) + " is out of place";
            body += child.bodies;
        }
        if (body != first + node.bodies) return "the children of node " + std::to_string(k) + " miss bodies";
    }
    std::size_t inLeaves = 0;
    for (const TreeNode& node : nodes)
        if (children(node) == 0) inLeaves += static_cast<std::size_t>(node.bodies);
    return inLeaves == bodies ? "" : "the leaves hold " + std::to_string(inLeaves) + " bodies";
}

// The reference's tree over the bodies in the host's key order, walked: the host's walk gives
// the same forces and the reference has as many nodes.
TEST(HostOctree, HasTheReferencesNodesAndForces)
{
    bench::ThreadPool pool(4);
    for (const BodySet& set : bodySets()) {
        HostOctree tree;
        tree.build(set.bodies, pool);
        std::vector<float> forces;
        tree.accelerations(forces, pool, 64);
        const nbody_reference::Octree reference(tree.sortedBodies(), nbody_reference::TreeParameters{});
        EXPECT_EQ(tree.nodes().size(), reference.nodeCount()) << set.name;
        EXPECT_EQ(layoutFault(tree.nodes(), set.bodies.size() / 4), "") << set.name;
        const nbody_reference::Errors e = nbody_reference::relativeErrors(forces, reference.accelerations(2u));
        if (set.forces) EXPECT_LT(e.max, 1e-4) << set.name << ": rms " << e.rms;
        double mass = 0.0;
        for (std::size_t i = 3; i < set.bodies.size(); i += 4) mass += set.bodies[i];
        EXPECT_NEAR(tree.nodes()[0].centre[3], mass, 1e-5 * mass) << set.name;
    }
}

// The slices of the key sort and the ranges of the levels change with the pool; the tree does not.
TEST(HostOctree, IsTheSameOnPoolsOfAnySize)
{
    const std::vector<float> bodies = nbody::makeDiskGalaxy(4096, 3).positions;
    bench::ThreadPool one(1);
    HostOctree single;
    single.build(bodies, one);
    for (unsigned threads : {2u, 3u, 8u}) {
        bench::ThreadPool pool(threads);
        HostOctree tree;
        tree.build(bodies, pool);
        EXPECT_EQ(tree.sortedBodies(), single.sortedBodies()) << threads << " threads";
        ASSERT_EQ(tree.nodes().size(), single.nodes().size()) << threads << " threads";
        EXPECT_EQ(std::memcmp(tree.nodes().data(), single.nodes().data(), tree.nodes().size() * sizeof(TreeNode)), 0)
            << threads << " threads";
    }
}

// Targets in blocks of 32 over ranges of 256: counts that fill neither still get every sum.
TEST(HostDirectSum, IsTheReferencesSum)
{
    bench::ThreadPool pool(3);
    for (std::size_t count : {std::size_t(1), std::size_t(31), std::size_t(1001)}) {
        const std::vector<float> bodies = nbody::makeDiskGalaxy(count, 11).positions;
        std::vector<float> sum;
        swarm_bench::directAccelerations(bodies, kSoftening2, sum, pool);
        const nbody_reference::Errors e =
            nbody_reference::relativeErrors(sum, nbody_reference::directAccelerations(bodies, kSoftening2, 2u));
        EXPECT_LT(e.max, 1e-5) << count << " bodies: rms " << e.rms;
        EXPECT_EQ(sum.size(), bodies.size()) << count << " bodies";
    }
}

}  // namespace
