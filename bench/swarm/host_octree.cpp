/*
 * Builds an octree over a set of bodies and walks it to approximate the gravitational pull on each
 * one. Control runs through build(), whose four steps must keep their order: the cube gives the
 * Morton keys their scale, the sorted keys give the nodes their body ranges, and the finished
 * levels are then filled with masses from the bottom up. The steps hand their results on through
 * the members, so accelerations() needs a completed build() and then just reads them. Work is cut
 * into ranges for the pool so that tasks write to separate elements and need no locks.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "host_nbody.h"

namespace swarm_bench {

namespace {

// Keys of 3 x levels bits take that many bits / 10 passes, rounded up: 10 levels make 30 bits and
// three passes.
constexpr int kDigitBits = 10;  // a radix pass sorts by 10 key bits
constexpr std::size_t kDigits = std::size_t(1) << kDigitBits;
// Opening a node pops one entry and pushes at most eight, a net gain of 7 per level, so a tree 10
// levels deep needs at most 1 + 7 x 10 = 71 entries.
constexpr int kStack = 96;           // the device's walk stack
constexpr std::size_t kNodeGrain = 32;  // nodes per range on the pool

// body(slice, begin, end) over `slices` contiguous slices of [0, n), one per pool task.
template <typename Body>
void forSlices(bench::ThreadPool& pool, std::size_t n, std::size_t slices, const Body& body)
{
    // Neighbouring slices share a boundary, so no item is missed or taken twice: 10 items in 4
    // slices are cut at 0, 2, 5, 7, 10. The cuts depend on n and slices alone, so repeated calls
    // give a slice the same items, which the radix sort relies on. With more slices than items,
    // some are empty.
    pool.parallelFor(
        slices,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t s = first; s < last; ++s) body(s, n * s / slices, n * (s + 1) / slices);
        },
        1);
}

// Ranges of [0, n) of `grain` items on the pool; few items on the calling thread alone.
template <typename Body>
void forNodes(bench::ThreadPool& pool, std::size_t n, const Body& body)
{
    if (n <= kNodeGrain)
        body(std::size_t(0), n);
    else
        pool.parallelFor(n, body, kNodeGrain);
}

// The 10 bits of v spread to every third bit.
std::uint32_t spread(std::uint32_t v)
{
    // The input must be below 1024, as higher bits would be lost or mixed in. Bit k moves to bit
    // 3k: 5 (bits 0 and 2) becomes 65 (bits 0 and 6).
    v = (v | v << 16) & 0x030000FFu;
    v = (v | v << 8) & 0x0300F00Fu;
    v = (v | v << 4) & 0x030C30C3u;
    return (v | v << 2) & 0x09249249u;
}

// The number of key bits below a level's prefix. With 10 levels, level 1 gives 27, leaving one
// octal digit of a 30-bit key; the deepest level gives 0.
int shiftOf(int level, int levels) { return 3 * (levels - level); }

// The pull of a mass at (dx, dy, dz) from the body, added to a.
inline void attract(float dx, float dy, float dz, float mass, float softening2, float& ax, float& ay, float& az)
{
    // softening2 must be above zero for a body at zero distance to add nothing: the factor stays
    // finite and is multiplied by offsets of 0, where 0 times infinity would give NaN.
    const float r2 = dx * dx + dy * dy + dz * dz + softening2;
    const float inv = 1.0f / std::sqrt(r2);
    const float s = mass * inv * inv * inv;
    ax += dx * s;
    ay += dy * s;
    az += dz * s;
}

// The pull of the bodies [first, end) on the body at p, in vectors. The body itself among them
// adds nothing (its offsets are 0), so it is not skipped.
inline void attractLeaf(const float* __restrict x, const float* __restrict y, const float* __restrict z,
                        const float* __restrict mass, int first, int end, const float* p, float softening2,
                        float& ax, float& ay, float& az)
{
    // Local sums let the reduction keep partial sums per vector lane. That changes the order of
    // the additions, so the last bits may differ from a one-by-one sum.
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
#pragma omp simd reduction(+ : sx, sy, sz)
    for (int b = first; b < end; ++b) {
        const float dx = x[b] - p[0], dy = y[b] - p[1], dz = z[b] - p[2];
        const float r2 = dx * dx + dy * dy + dz * dz + softening2;
        const float inv = 1.0f / std::sqrt(r2);
        const float s = mass[b] * inv * inv * inv;
        sx += dx * s;
        sy += dy * s;
        sz += dz * s;
    }
    ax += sx;
    ay += sy;
    az += sz;
}

}  // namespace

HostOctree::HostOctree(const nbody_reference::TreeParameters& parameters) : parameters_(parameters) {}

void HostOctree::build(const std::vector<float>& bodies, bench::ThreadPool& pool)
{
    findCube(bodies, pool);
    sortByKey(bodies, pool);
    buildLevels(pool);
    centresOfMass(pool);
}

// The lower corner and edge of the cube around the bodies' bounding box, as the device's.
void HostOctree::findCube(const std::vector<float>& bodies, bench::ThreadPool& pool)
{
    const std::size_t n = bodies.size() / 4, slices = pool.threads();
    std::vector<std::array<float, 6>> bounds(slices);
    forSlices(pool, n, slices, [&](std::size_t slice, std::size_t begin, std::size_t end) {
        std::array<float, 6> b;
        for (int c = 0; c < 3; ++c) {
            // Starting from an inverted, infinite box means a slice without bodies leaves the
            // merged bounds unchanged.
            b[c] = std::numeric_limits<float>::infinity();
            b[3 + c] = -std::numeric_limits<float>::infinity();
        }
        for (std::size_t i = begin; i < end; ++i)
            for (int c = 0; c < 3; ++c) {
                b[c] = std::min(b[c], bodies[4 * i + c]);
                b[3 + c] = std::max(b[3 + c], bodies[4 * i + c]);
            }
        bounds[slice] = b;
    });
    float high[3];
    for (int c = 0; c < 3; ++c) {
        low_[c] = bounds[0][c];
        high[c] = bounds[0][3 + c];
        for (const auto& b : bounds) {
            low_[c] = std::min(low_[c], b[c]);
            high[c] = std::max(high[c], b[3 + c]);
        }
    }
    // The longest side serves all three axes, so cells are cubes. The factor keeps the highest
    // coordinate short of the far face, and the added constant keeps the edge above zero when all
    // bodies share one point.
    edge_ = std::max({high[0] - low_[0], high[1] - low_[1], high[2] - low_[2]}) * 1.0001f + 1e-6f;
}

// The Morton keys, a stable radix sort of (key, body) by key over slices of the pool, and the
// bodies in that order.
void HostOctree::sortByKey(const std::vector<float>& bodies, bench::ThreadPool& pool)
{
    const std::size_t n = bodies.size() / 4, slices = pool.threads();
    // Cells per axis; 10 levels give 1024, the most that spread() can take.
    const int cells = 1 << parameters_.levels;
    pairs_.resize(n);
    scratch_.resize(n);
    forSlices(pool, n, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The axes' bits are interleaved with x highest, so each group of three bits names an
            // octant: cell (1, 0, 1) gives 4 + 1 = 5.
            std::uint32_t key = 0;
            for (int c = 0; c < 3; ++c)
                key |= spread(static_cast<std::uint32_t>(nbody_reference::cellOf(bodies[4 * i + c], low_[c], edge_,
                                                                                  cells)))
                       << (2 - c);
            // The body's index fills the low 32 bits, so it travels with its key through the sort
            // and must fit there.
            pairs_[i] = std::uint64_t(key) << 32 | i;
        }
    });
    std::vector<std::size_t> counts(slices * kDigits);
    // Passes go from the lowest key digit to the highest, starting at bit 32 to skip the body
    // index. Each pass must be stable, or it would undo the order set by the earlier ones.
    for (int shift = 32; shift < 32 + 3 * parameters_.levels; shift += kDigitBits) {
        const auto digit = [shift](std::uint64_t pair) { return (pair >> shift) & (kDigits - 1); };
        forSlices(pool, n, slices, [&](std::size_t slice, std::size_t begin, std::size_t end) {
            std::size_t* count = &counts[slice * kDigits];
            std::fill(count, count + kDigits, std::size_t(0));
            for (std::size_t i = begin; i < end; ++i) ++count[digit(pairs_[i])];
        });
        // each slice's first place for each digit: digit by digit, slice by slice
        std::size_t place = 0;
        // Turns counts into start places. If two slices hold 2 and 3 pairs of digit 0, and 1 and 4
        // of digit 1, the starts are 0 and 2, then 5 and 6. The ranges are disjoint, so slices can
        // scatter at the same time, and earlier slices come first, which keeps the sort stable.
        for (std::size_t d = 0; d < kDigits; ++d)
            for (std::size_t slice = 0; slice < slices; ++slice) {
                const std::size_t count = counts[slice * kDigits + d];
                counts[slice * kDigits + d] = place;
                place += count;
            }
        forSlices(pool, n, slices, [&](std::size_t slice, std::size_t begin, std::size_t end) {
            std::size_t* next = &counts[slice * kDigits];
            for (std::size_t i = begin; i < end; ++i) scratch_[next[digit(pairs_[i])]++] = pairs_[i];
        });
        // After the swap pairs_ holds the newest order, whether the number of passes is odd or
        // even.
        pairs_.swap(scratch_);
    }
    keys_.resize(n);
    sorted_.resize(4 * n);
    for (std::vector<float>* v : {&x_, &y_, &z_, &mass_}) v->resize(n);
    forSlices(pool, n, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            keys_[i] = static_cast<std::uint32_t>(pairs_[i] >> 32);
            const float* p = &bodies[4 * (pairs_[i] & 0xffffffffu)];
            std::copy_n(p, 4, &sorted_[4 * i]);
            x_[i] = p[0];
            y_[i] = p[1];
            z_[i] = p[2];
            mass_[i] = p[3];
        }
    });
}

// Level by level from the root: a node with more bodies than a leaf holds (above the deepest
// level) gets a child per run of one key prefix among its bodies, found by binary searches.
void HostOctree::buildLevels(bench::ThreadPool& pool)
{
    // Eight entries are enough: a node's bodies share a key prefix, and the next three bits have
    // eight values. The end is exclusive.
    struct Children {
        int count = 0;
        std::int32_t first[8], end[8];
    };
    const int levels = parameters_.levels;
    nodes_.assign(1, TreeNode{{0, 0, 0, 0}, 0, static_cast<std::int32_t>(keys_.size()), kNoChild, 0});
    // Level L occupies nodes levelBegin_[L] up to, but not including, levelBegin_[L + 1].
    levelBegin_.assign({0, 1});
    std::vector<Children> children;
    for (int level = 0; level < levels; ++level) {
        const std::size_t begin = levelBegin_[level], count = levelBegin_[level + 1] - begin;
        const int shift = shiftOf(level + 1, levels);
        // One slot per parent lets the parallel search write without sharing; a count left at 0
        // marks a leaf.
        children.assign(count, Children{});
        forNodes(pool, count, [&](std::size_t first, std::size_t last) {
            for (std::size_t j = first; j < last; ++j) {
                const TreeNode& node = nodes_[begin + j];
                if (node.bodies <= parameters_.leafBodies) continue;
                Children& c = children[j];
                const std::uint32_t* keys = keys_.data();
                for (std::int32_t b = node.first, end = node.first + node.bodies; b < end; ++c.count) {
                    // The first key beyond this child's prefix: with shift 27 and octant 3 it is 4
                    // << 27. It is above keys[b], so the range found is never empty and the loop
                    // advances; octants without bodies get no child.
                    const std::uint32_t next = ((keys[b] >> shift) + 1) << shift;
                    const std::int32_t e = static_cast<std::int32_t>(std::lower_bound(keys + b, keys + end, next) - keys);
                    c.first[c.count] = b;
                    c.end[c.count] = e;
                    b = e;
                }
            }
        });
        // Appending stays on one thread because push_back may move nodes_. It also keeps siblings
        // contiguous and in key order, as firstChild plus a count requires.
        for (std::size_t j = 0; j < count; ++j) {
            const Children& c = children[j];
            if (c.count == 0) continue;
            // This reference may dangle after the first push_back, so both parent fields are set
            // before the children are appended.
            TreeNode& parent = nodes_[begin + j];
            parent.firstChild = static_cast<std::int32_t>(nodes_.size());
            // The low four bits hold the child count, at most 8, and never carry into the level:
            // level 2 with 5 children is 37.
            parent.levelChildren += c.count;
            for (int k = 0; k < c.count; ++k)
                nodes_.push_back(TreeNode{{0, 0, 0, 0}, c.first[k], c.end[k] - c.first[k], kNoChild, (level + 1) * 16});
        }
        // No node was split, so the tree ends here without recording an empty level.
        if (nodes_.size() == levelBegin_.back()) break;
        levelBegin_.push_back(nodes_.size());
    }
}

// From the deepest level up: a leaf's centre from its bodies, a parent's from its children.
void HostOctree::centresOfMass(bench::ThreadPool& pool)
{
    // The test decrements first, so the body sees the deepest level first and the root last, and
    // the unsigned index is not used after wrapping. Parents read their children's centres, so a
    // level must be finished before the one above.
    for (std::size_t level = levelBegin_.size() - 1; level-- > 0;) {
        const std::size_t begin = levelBegin_[level];
        forNodes(pool, levelBegin_[level + 1] - begin, [&](std::size_t first, std::size_t last) {
            for (std::size_t k = begin + first; k < begin + last; ++k) {
                TreeNode& node = nodes_[k];
                const int children = node.levelChildren & 15;
                const bool leaf = children == 0;
                const std::int32_t from = leaf ? node.first : node.firstChild;
                const std::int32_t to = leaf ? node.first + node.bodies : node.firstChild + children;
                float x = 0.0f, y = 0.0f, z = 0.0f, m = 0.0f;
                for (std::int32_t i = from; i < to; ++i) {
                    // Bodies and node centres both store position and then mass, so one weighted
                    // sum serves leaves and parents.
                    const float* p = leaf ? &sorted_[4 * i] : nodes_[i].centre;
                    x += p[0] * p[3];
                    y += p[1] * p[3];
                    z += p[2] * p[3];
                    m += p[3];
                }
                // A node without mass gets a zero centre and mass instead of a division by zero.
                const float inv = m > 0.0f ? 1.0f / m : 0.0f;
                node.centre[0] = x * inv;
                node.centre[1] = y * inv;
                node.centre[2] = z * inv;
                node.centre[3] = m;
            }
        });
    }
    // Done last, and just for a root with children: a root that is a leaf still needs its first
    // body, while the walk reaches an inner root's children through firstChild.
    if (nodes_[0].levelChildren & 15) std::memcpy(&nodes_[0].first, &edge_, sizeof edge_);
}

void HostOctree::accelerations(std::vector<float>& out, bench::ThreadPool& pool, std::size_t grain) const
{
    const std::size_t n = keys_.size();
    out.assign(4 * n, 0.0f);
    const float theta2 = parameters_.theta * parameters_.theta, softening2 = parameters_.softening2;
    pool.parallelFor(
        n,
        [&](std::size_t first, std::size_t last) {
            int stack[kStack];
            for (std::size_t i = first; i < last; ++i) {
                const float p[3] = {x_[i], y_[i], z_[i]};
                float ax = 0.0f, ay = 0.0f, az = 0.0f;
                int top = 0;
                stack[top++] = 0;
                while (top > 0) {
                    const int k = stack[--top];
                    const TreeNode& node = nodes_[k];
                    const int children = node.levelChildren & 15;
                    // The edge halves with each level: a cube of edge 8 has nodes of edge 1 at
                    // level 3.
                    const float edge = edge_ / static_cast<float>(1 << (node.levelChildren >> 4));
                    const float dx = node.centre[0] - p[0], dy = node.centre[1] - p[1], dz = node.centre[2] - p[2];
                    // Comparing squares tests edge / distance < theta without a root. With theta
                    // 0.5 and edge 1, a node 3 away passes (1 < 2.25) and counts as one mass,
                    // while at 1.5 it fails (1 > 0.5625) and is opened or summed by body. The root
                    // is never taken as one mass.
                    if (k != 0 && edge * edge < theta2 * (dx * dx + dy * dy + dz * dz))
                        attract(dx, dy, dz, node.centre[3], softening2, ax, ay, az);
                    else if (children == 0)
                        attractLeaf(x_.data(), y_.data(), z_.data(), mass_.data(), node.first, node.first + node.bodies,
                                    p, softening2, ax, ay, az);
                    else
                        for (int c = 0; c < children && top < kStack; ++c) stack[top++] = node.firstChild + c;
                }
                // Results follow key order, and the fourth float keeps the 0 from assign().
                out[4 * i] = ax;
                out[4 * i + 1] = ay;
                out[4 * i + 2] = az;
            }
        },
        grain);
}

}  // namespace swarm_bench
