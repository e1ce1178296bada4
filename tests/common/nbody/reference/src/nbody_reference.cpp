/*
 * Computes gravitational accelerations either through an octree or by summing over all pairs, with
 * one shared force routine so that the two differ only in which masses they combine. The tree
 * constructor sorts the bodies by interleaved cell key, which makes every node a contiguous range,
 * and then builds the nodes recursively. Walks afterwards only read the tree, and each body's
 * result goes to its own output slot, so ranges can run on several threads without locks. The
 * remaining functions advance bodies by one time step and measure the error between two sets of
 * accelerations.
 */
#include "nbody_reference/nbody_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <thread>

namespace nbody_reference {

namespace {

// Runs body(first, end) over [0, count) split into one slice per thread, threads started here.
RangeRunner threadsPerCall(unsigned threads)
{
    return [threads](std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
        // hardware_concurrency may return 0, which would divide by zero below.
        const unsigned used = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
        // Rounded up so that the slices cover everything: 10 bodies on 4 threads give slices of 3,
        // 3, 3 and 1. A count of 0 gives slice 0, but the loop then never starts.
        const std::size_t slice = (count + used - 1) / used;
        std::vector<std::thread> workers;
        for (std::size_t first = 0; first < count; first += slice)
            workers.emplace_back(body, first, std::min(count, first + slice));
        // Joining before the return keeps the caller's captured references valid while the workers
        // run.
        for (std::thread& w : workers) w.join();
    };
}

// Adds the pull of a mass at q on a body at p to a, so the caller must zero a first. A positive
// softening2 keeps the distance term above zero even when both points coincide.
void attract(const float* p, const float* q, float mass, float softening2, float* a)
{
    const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    const float r2 = dx * dx + dy * dy + dz * dz + softening2;
    const float inv = 1.0f / std::sqrt(r2);
    const float s = mass * inv * inv * inv;
    a[0] += dx * s;
    a[1] += dy * s;
    a[2] += dz * s;
}

// Moves bit b of v to bit 3b, leaving room for two other axes: 5 (binary 101) becomes 65 (binary
// 1000001). With 10 levels the combined key takes 30 of the 32 bits.
std::uint32_t spread(std::uint32_t v, int levels)
{
    std::uint32_t r = 0;
    for (int bit = 0; bit < levels; ++bit) r |= ((v >> bit) & 1u) << (3 * bit);
    return r;
}

// Children lie next to each other in the node array, so the first index and a count describe them.
// A count of 0 marks a leaf.
struct Node {
    float centre[4] = {0, 0, 0, 0};  // centre of mass, mass
    int first = 0, end = 0;          // bodies, in key order
    int level = 0;
    int firstChild = -1, children = 0;
};

}  // namespace

int cellOf(float v, float low, float edge, int cells)
{
    // With low 0, edge 2 and 4 cells, 1.1 scales to 2.2 and lands in cell 2, while 2.0 scales to 4
    // and is held at cell 3.
    const float f = (v - low) / edge * static_cast<float>(cells);
    const float top = static_cast<float>(cells - 1);
    // not a number fails both comparisons
    return static_cast<int>(f >= top ? top : f > 0.0f ? f : 0.0f);
}

struct Octree::Tree {
    Tree(const std::vector<float>& bodies, const TreeParameters& parameters) : parameters_(parameters)
    {
        const std::size_t n = bodies.size() / 4;
        float low[3], high[3];
        for (int c = 0; c < 3; ++c) {
            // Without bodies the box collapses to the origin and nothing is read from the empty
            // array.
            low[c] = high[c] = n ? bodies[c] : 0.0f;
            for (std::size_t i = 0; i < n; ++i) {
                low[c] = std::min(low[c], bodies[4 * i + c]);
                high[c] = std::max(high[c], bodies[4 * i + c]);
            }
        }
        // One edge serves all three axes. The small enlargement keeps the edge above zero when all
        // bodies share one point, which cellOf needs for its division.
        edge_ = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]}) * 1.0001f + 1e-6f;
        const int cells = 1 << parameters.levels;
        std::vector<std::uint32_t> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t q[3];
            for (int c = 0; c < 3; ++c) {
                q[c] = static_cast<std::uint32_t>(cellOf(bodies[4 * i + c], low[c], edge_, cells));
            }
            // Each level contributes three bits, x highest, and the coarsest level comes first.
            // With 2 levels, cell (2, 1, 3) gives 32 + 2 + 9 = 43, binary 101 011: child 5 of the
            // root, then child 3 of that.
            keys[i] = spread(q[0], parameters.levels) << 2 | spread(q[1], parameters.levels) << 1 |
                      spread(q[2], parameters.levels);
        }
        order_.resize(n);
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        // A stable sort keeps bodies with equal keys in input order, so the layout is
        // reproducible.
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        sorted_.resize(bodies.size());
        sortedKeys_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::copy_n(&bodies[4 * order_[i]], 4, &sorted_[4 * i]);
            sortedKeys_[i] = keys[order_[i]];
        }
        // The root covers all bodies, and build relies on the sorted arrays being complete by now.
        nodes_.push_back(Node{});
        nodes_[0].end = static_cast<int>(n);
        build(0);
    }

    void accelerations(std::vector<float>& out, const RangeRunner& runner) const
    {
        const std::size_t n = order_.size();
        // The zeros are needed because attract accumulates.
        out.assign(4 * n, 0.0f);
        runner(n, [&](std::size_t first, std::size_t end) {
            std::vector<int> stack;
            // The walk uses sorted positions, while order_ leads back to the caller's index. It is
            // a permutation, so no two walks write to the same slot.
            for (std::size_t i = first; i < end; ++i) walk(static_cast<int>(i), stack, &out[4 * order_[i]]);
        });
    }

    // Children (level by level, as the device makes them) and the centre of mass of node k.
    void build(int k)
    {
        // A copy, since push_back below may reallocate the array and invalidate a reference.
        const Node node = nodes_[k];
        // The deepest level stays a leaf however many bodies it holds, because the key has no more
        // bits to split on.
        if (node.end - node.first > parameters_.leafBodies && node.level < parameters_.levels) {
            // Leaves the key bits down to the children's level: with 10 levels the root shifts by
            // 27 and keeps three bits, while a node at level 9 shifts by 0 and compares whole
            // keys.
            const int shift = 3 * (parameters_.levels - node.level - 1);
            const int firstChild = static_cast<int>(nodes_.size());
            // Each run of equal prefixes becomes one child, so empty cells get no node.
            for (int b = node.first; b < node.end;) {
                const std::uint32_t prefix = sortedKeys_[b] >> shift;
                int e = b;
                while (e < node.end && (sortedKeys_[e] >> shift) == prefix) ++e;
                Node child;
                child.first = b;
                child.end = e;
                child.level = node.level + 1;
                nodes_.push_back(child);
                b = e;
            }
            // Counted before the recursion, which appends grandchildren to the same array.
            const int children = static_cast<int>(nodes_.size()) - firstChild;
            for (int c = firstChild; c < firstChild + children; ++c) build(c);
            nodes_[k].firstChild = firstChild;
            nodes_[k].children = children;
        }
        // Sums run in double to limit rounding over many bodies. A node without mass gets the
        // origin as its centre instead of a division by zero.
        double x = 0, y = 0, z = 0, m = 0;
        for (int b = node.first; b < node.end; ++b) {
            const float* p = &sorted_[4 * b];
            x += p[0] * p[3];
            y += p[1] * p[3];
            z += p[2] * p[3];
            m += p[3];
        }
        Node& n = nodes_[k];
        n.centre[0] = m > 0 ? static_cast<float>(x / m) : 0.0f;
        n.centre[1] = m > 0 ? static_cast<float>(y / m) : 0.0f;
        n.centre[2] = m > 0 ? static_cast<float>(z / m) : 0.0f;
        n.centre[3] = static_cast<float>(m);
    }

    void walk(int i, std::vector<int>& stack, float* a) const
    {
        const float* p = &sorted_[4 * i];
        const float theta2 = parameters_.theta * parameters_.theta;
        // The stack is reused between bodies and restarts at the root each time.
        stack.assign(1, 0);
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            const Node& node = nodes_[k];
            const float edge = edge_ / static_cast<float>(1 << node.level);
            const float dx = node.centre[0] - p[0], dy = node.centre[1] - p[1], dz = node.centre[2] - p[2];
            // Squaring both sides saves a square root. With theta 0.5, a node of edge 1 is used
            // whole beyond distance 2. The root is never used whole.
            if (k != 0 && edge * edge < theta2 * (dx * dx + dy * dy + dz * dz)) {
                attract(p, node.centre, node.centre[3], parameters_.softening2, a);
            } else if (node.children == 0) {
                // Both indices are sorted positions, so the test leaves out exactly the body
                // itself.
                for (int b = node.first; b < node.end; ++b)
                    if (b != i) attract(p, &sorted_[4 * b], sorted_[4 * b + 3], parameters_.softening2, a);
            } else {
                for (int c = 0; c < node.children; ++c) stack.push_back(node.firstChild + c);
            }
        }
    }

    TreeParameters parameters_;
    float edge_ = 0.0f;
    // Maps a sorted position to the caller's body index.
    std::vector<std::size_t> order_;
    std::vector<float> sorted_;
    std::vector<std::uint32_t> sortedKeys_;
    std::vector<Node> nodes_;
};

Octree::Octree(const std::vector<float>& bodies, const TreeParameters& parameters)
    : tree_(std::make_unique<Tree>(bodies, parameters))
{
}

Octree::~Octree() = default;

std::vector<float> Octree::accelerations(unsigned threads) const { return accelerations(threadsPerCall(threads)); }

std::vector<float> Octree::accelerations(const RangeRunner& runner) const
{
    std::vector<float> out;
    tree_->accelerations(out, runner);
    return out;
}

// The root counts too, so even an empty set of bodies gives 1.
std::size_t Octree::nodeCount() const { return tree_->nodes_.size(); }

std::vector<float> directAccelerations(const std::vector<float>& bodies, float softening2, unsigned threads)
{
    return directAccelerations(bodies, softening2, threadsPerCall(threads));
}

std::vector<float> directAccelerations(const std::vector<float>& bodies, float softening2, const RangeRunner& runner)
{
    const std::size_t n = bodies.size() / 4;
    std::vector<float> out(4 * n, 0.0f);
    // Visits every ordered pair instead of sharing the force between two bodies, so a range writes
    // only its own slots.
    runner(n, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
            for (std::size_t j = 0; j < n; ++j)
                if (j != i) attract(&bodies[4 * i], &bodies[4 * j], bodies[4 * j + 3], softening2, &out[4 * i]);
    });
    return out;
}

std::vector<float> octreeAccelerations(const std::vector<float>& bodies, const TreeParameters& parameters,
                                       unsigned threads)
{
    return Octree(bodies, parameters).accelerations(threads);
}

void kickDrift(std::vector<float>& positions, std::vector<float>& velocities, const std::vector<float>& accelerations,
               float dt)
{
    // Written as i + 3 < size so that an empty array does not wrap the unsigned arithmetic.
    for (std::size_t i = 0; i + 3 < positions.size(); i += 4)
        for (int c = 0; c < 3; ++c) {
            velocities[i + c] += accelerations[i + c] * dt;
            // Uses the velocity just updated: from v = 1, a = 2 and dt = 0.5, v becomes 2 and the
            // position moves by 1, not 0.5.
            positions[i + c] += velocities[i + c] * dt;
        }
}

// The reference sets the body count, so accelerations must be at least as long.
Errors relativeErrors(const std::vector<float>& accelerations, const std::vector<float>& reference)
{
    Errors e;
    const std::size_t n = reference.size() / 4;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double diff = 0.0, size = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double d = static_cast<double>(accelerations[4 * i + c]) - reference[4 * i + c];
            diff += d * d;
            size += static_cast<double>(reference[4 * i + c]) * reference[4 * i + c];
        }
        // Falls back to the absolute error where the reference is zero. For reference (3, 4, 0)
        // and result (3, 4.5, 0) the error is sqrt(0.25 / 25) = 0.1.
        const double r = size > 0.0 ? std::sqrt(diff / size) : std::sqrt(diff);
        sum += r * r;
        e.max = std::max(e.max, r);
    }
    e.rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    return e;
}

}  // namespace nbody_reference
