#pragma once

// The n-body baselines on the host, as fast as plain C++ on the thread pool gets: the device's
// octree built the device's way (bounds, Morton keys, key sort, nodes level by level, centres of
// mass from the deepest level up) into the device's node layout; the forces by the device's walk
// of it, each leaf's bodies taken in vectors; and the direct O(n^2) sum, targets in vectors.
// Bodies are 4 floats each (x, y, z, mass), accelerations (ax, ay, az, 0) per body.
#include <cstdint>
#include <vector>

#include "bench/thread_pool.h"
#include "nbody_reference/nbody_reference.h"

namespace swarm_bench {

// A node as the device lays it out: centre of mass and mass, then the first body (in key order;
// once the centres are known the root's holds its cube's edge as float bits, when it has
// children), the body count, the first child (kNoChild for none) and level x 16 + children.
struct TreeNode {
    float centre[4];
    std::int32_t first, bodies, firstChild, levelChildren;
};
static_assert(sizeof(TreeNode) == 32, "the device's node is a float4 and an int4");
constexpr std::int32_t kNoChild = 0x7fffffff;

// The tree over one set of bodies; built again by each build(). Not for concurrent use.
class HostOctree {
public:
    explicit HostOctree(const nbody_reference::TreeParameters& parameters = {});

    // The tree over `bodies`, on the pool's threads.
    void build(const std::vector<float>& bodies, bench::ThreadPool& pool);
    // The acceleration of each body in key order (that of sortedBodies()) by the walk, on the
    // pool's threads, ranges of `grain` bodies taken as threads come free.
    void accelerations(std::vector<float>& out, bench::ThreadPool& pool, std::size_t grain) const;

    const std::vector<TreeNode>& nodes() const { return nodes_; }
    // The bodies in key order (a stable sort: bodies of one key keep their order).
    const std::vector<float>& sortedBodies() const { return sorted_; }

private:
    void findCube(const std::vector<float>& bodies, bench::ThreadPool& pool);
    void sortByKey(const std::vector<float>& bodies, bench::ThreadPool& pool);
    void buildLevels(bench::ThreadPool& pool);
    void centresOfMass(bench::ThreadPool& pool);

    nbody_reference::TreeParameters parameters_;
    float low_[3] = {0, 0, 0};
    float edge_ = 0.0f;
    std::vector<std::uint64_t> pairs_, scratch_;  // key << 32 | body
    std::vector<std::uint32_t> keys_;             // in key order
    std::vector<float> sorted_;
    std::vector<float> x_, y_, z_, mass_;  // the sorted bodies, a coordinate per array
    std::vector<TreeNode> nodes_;
    std::vector<std::size_t> levelBegin_;  // first node of each level, and the end of the last
};

// The direct sum over every pair, in the bodies' order, on the pool's threads.
void directAccelerations(const std::vector<float>& bodies, float softening2, std::vector<float>& out,
                         bench::ThreadPool& pool);

}  // namespace swarm_bench
