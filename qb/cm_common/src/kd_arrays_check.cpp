/*
 * Decides whether a kd-tree read from files can be walked without leaving its arrays or looping,
 * and words the first fault as text. The public check runs in stages that lean on each other:
 * array sizes and index ranges first, then the single tree, then node boxes, then ropes, and last
 * the triangle registry. The helpers index the arrays without bounds tests of their own, so each
 * may run only after the stages before it have passed. The boxes filled in by the box stage are
 * what the rope stage measures against. An empty string means no fault at every level.
 */
#include "qb/cm_common/kd_arrays_check.h"

#include <vector>

namespace qb {
namespace cm {

namespace {

// Takes an unsigned value, so ropes, ids and offsets that may be negative go through
// std::to_string directly; here -2 would print as a huge number.
std::string n(std::size_t value) { return std::to_string(value); }

// Indexed by face number, 2 * axis plus 1 for the high side: face 3 is axis 1, high, so "+y". The
// order must match the face / 2 and face % 2 arithmetic below and the rope layout.
const char* const kFaceNames[6] = {"-x", "+x", "-y", "+y", "-z", "+z"};
const char* const kAxisNames[3] = {"x", "y", "z"};

// Bounds are inclusive and lo may equal hi, since a split may lie exactly on its box's edge.
struct Box {
    float lo[3];
    float hi[3];
};

// "" when records whose children lie after them among the nodes form one tree from record 0:
// every other record the child of exactly one.
std::string parentFault(const SceneGeometry& kd)
{
    // Needs child indices already known to be in range. Record 0 needs no test of its own:
    // children come after their parent, so nothing can name it, and the last loop starts at 1.
    const std::size_t nodes = kd.kdNodePool.size();
    std::vector<std::int32_t> parent(nodes, -1);
    for (std::size_t i = 0; i < nodes; ++i) {
        const KDNode& node = kd.kdNodePool[i];
        if (node.isLeaf()) continue;
        for (std::size_t child : {std::size_t(node.index()), std::size_t(node.index()) + 1}) {
            if (parent[child] >= 0)
                return "kdnodepool.dat record " + n(child) + ": child of both record " + n(std::size_t(parent[child])) +
                       " and record " + n(i);
            parent[child] = std::int32_t(i);
        }
    }
    for (std::size_t i = 1; i < nodes; ++i)
        if (parent[i] < 0) return "kdnodepool.dat record " + n(i) + ": no node's child";
    return "";
}

// The box of every node: the scene box at the root, each child the part of its parent's on
// its side of the split. "" when every split lies inside its node's box and every leaf's
// stored box is its node's.
std::string boxFault(const SceneGeometry& kd, std::vector<Box>& boxes)
{
    const std::size_t nodes = kd.kdNodePool.size();
    // Sized once before the loop, so the references taken into it below stay valid.
    boxes.resize(nodes);
    for (int a = 0; a < 3; ++a) {
        boxes[0].lo[a] = kd.kdAABB[0].min[a];
        boxes[0].hi[a] = kd.kdAABB[0].max[a];
    }
    // One forward pass is enough because a parent's record precedes its children's, so boxes[i] is
    // final when it is read.
    for (std::size_t i = 0; i < nodes; ++i) {
        const KDNode& node = kd.kdNodePool[i];
        const Box& box = boxes[i];
        if (node.isLeaf()) {
            const float* stored = &kd.kdNodeAABBpp[6 * std::size_t(node.index())];
            // Exact equality works because bounds are only copied from the scene box and the
            // splits, never computed. Written as a negated test so that a NaN fails it too.
            for (int a = 0; a < 3; ++a)
                if (!(stored[a] == box.lo[a] && stored[3 + a] == box.hi[a]))
                    return "kdnodeAABBpp.dat leaf " + n(node.index()) + ": not the box the splits give node " + n(i);
            continue;
        }
        const int a = int(node.axis());
        if (!(box.lo[a] <= node.split && node.split <= box.hi[a]))
            return "kdnodepool.dat record " + n(i) + ": split " + std::to_string(node.split) + " outside its box along " +
                   kAxisNames[a];
        Box& left = boxes[node.index()];
        Box& right = boxes[node.index() + 1];
        // Both children start as the whole box and then differ only at the split. With x from 0 to
        // 10 split at 4, left ends at 4 and right starts at 4.
        left = right = box;
        left.hi[a] = node.split;
        right.lo[a] = node.split;
    }
    return "";
}

// Whether a node's box starts at or past a leaf's face and covers it on the other two axes.
bool beyond(const Box& leaf, const Box& other, int face)
{
    // Touching counts as past: neighbours made by one split share its plane, so their bounds there
    // are equal.
    const int a = face / 2;
    return face % 2 == 1 ? other.lo[a] >= leaf.hi[a] : other.hi[a] <= leaf.lo[a];
}

bool covers(const Box& leaf, const Box& other, int face)
{
    for (int b = 0; b < 3; ++b)
        if (b != face / 2 && !(other.lo[b] <= leaf.lo[b] && other.hi[b] >= leaf.hi[b])) return false;
    return true;
}

// For a ray that leaves boxes through the high face along the axes whose bit in `high` is
// set (the low face along the others): the position of every node in the order that takes,
// at each split, first the child on the side the ray comes from. A subtree is a run.
void walkOrder(const SceneGeometry& kd, const std::vector<std::uint32_t>& sizes, unsigned high,
               std::vector<std::uint32_t>& position)
{
    // Positions are preorder numbers. For a root with two leaves, left first gives root 0, left 1,
    // right 2; right first swaps the last two. The second child starts after the first one's whole
    // subtree, hence sizes[first].
    position.assign(kd.kdNodePool.size(), 0);
    for (std::size_t i = 0; i < kd.kdNodePool.size(); ++i) {
        const KDNode& node = kd.kdNodePool[i];
        if (node.isLeaf()) continue;
        const bool leftFirst = (high >> node.axis()) & 1u;
        const std::size_t first = node.index() + (leftFirst ? 0 : 1), second = node.index() + (leftFirst ? 1 : 0);
        position[first] = position[i] + 1;
        position[second] = position[i] + 1 + sizes[first];
    }
}

// Common start of the rope faults; callers append the reason.
std::string ropeText(std::size_t entry, std::size_t node, int face, std::int32_t rope)
{
    return "kdnoderope.dat entry " + n(entry) + ": the rope of node " + n(node) + " on face " + kFaceNames[face] +
           " names node " + std::to_string(rope);
}

// Every rope -1 or a node across its face: past the face in space, and in every order a ray
// leaving through that face walks the leaves in, after the leaf.
std::string ropeFault(const SceneGeometry& kd, const std::vector<Box>& boxes)
{
    const std::size_t nodes = kd.kdNodePool.size();
    for (std::size_t i = 0; i < nodes; ++i) {
        if (!kd.kdNodePool[i].isLeaf()) continue;
        for (int face = 0; face < 6; ++face) {
            const std::size_t entry = 6 * std::size_t(kd.kdNodePool[i].index()) + std::size_t(face);
            const std::int32_t rope = kd.kdNodeRope[entry];
            if (rope < 0) continue;
            // A zero-width leaf would pass both box tests against itself, so this case is refused
            // by name.
            if (std::size_t(rope) == i) return ropeText(entry, i, face, rope) + ", the node itself";
            const Box& other = boxes[std::size_t(rope)];
            if (!beyond(boxes[i], other, face))
                return ropeText(entry, i, face, rope) + ", whose box does not start at or past that face";
            if (!covers(boxes[i], other, face))
                return ropeText(entry, i, face, rope) + ", whose box does not cover that face";
        }
    }
    std::vector<std::uint32_t> sizes(nodes, 1), position;
    // Runs backwards so that both children's subtree sizes are complete before the parent adds
    // them.
    for (std::size_t i = nodes; i-- > 0;)
        if (!kd.kdNodePool[i].isLeaf()) sizes[i] += sizes[kd.kdNodePool[i].index()] + sizes[kd.kdNodePool[i].index() + 1];
    // Each face is tested in the four orders that share its side. If the split separating leaf and
    // target were along another axis, two of those orders would place them oppositely and one
    // would fail here.
    for (unsigned high = 0; high < 8; ++high) {
        walkOrder(kd, sizes, high, position);
        for (std::size_t i = 0; i < nodes; ++i) {
            if (!kd.kdNodePool[i].isLeaf()) continue;
            for (int a = 0; a < 3; ++a) {
                // For high = 5 (x and z set) the faces are 1, 2 and 5.
                const int face = 2 * a + int((high >> a) & 1u);
                const std::size_t entry = 6 * std::size_t(kd.kdNodePool[i].index()) + std::size_t(face);
                const std::int32_t rope = kd.kdNodeRope[entry];
                // An ancestor always precedes the leaf, so it is refused too. A target that comes
                // later has its whole subtree later, so any descent from it ends at a later leaf.
                if (rope >= 0 && position[std::size_t(rope)] <= position[i])
                    return ropeText(entry, i, face, rope) + ", which is not on the far side of a split along " +
                           kAxisNames[a] + " from it";
            }
        }
    }
    return "";
}

}  // namespace

std::string checkKdTreeArrays(const SceneGeometry& kd)
{
    if (kd.kdAABB.size() != 1) return "kdaabb.dat holds " + n(kd.kdAABB.size()) + " boxes, not 1";
    if (kd.tris.size() % 12 != 0)
        return "tris.dat holds " + n(kd.tris.size()) + " floats, not a whole number of triangles (12 floats each)";
    const std::size_t nodes = kd.kdNodePool.size();
    const std::size_t leaves = kd.kdNodeTriId.size();
    const std::size_t registry = kd.kdTriRegistry.size();
    const std::size_t triangles = kd.tris.size() / 12;
    if (nodes == 0) return "kdnodepool.dat holds no nodes";
    if (kd.kdNodeAABBpp.size() != 6 * leaves)
        return "kdnodeAABBpp.dat holds " + n(kd.kdNodeAABBpp.size()) + " floats for " + n(leaves) + " leaves (6 each)";
    if (kd.kdNodeRope.size() != 6 * leaves)
        return "kdnoderope.dat holds " + n(kd.kdNodeRope.size()) + " ropes for " + n(leaves) + " leaves (6 each)";
    // Maps leaf number to node record, -1 while unclaimed; it catches a number used twice here and
    // one never used further down.
    std::vector<std::int32_t> leafNode(leaves, -1);
    for (std::size_t i = 0; i < nodes; ++i) {
        const KDNode& node = kd.kdNodePool[i];
        const std::size_t index = node.index();
        if (node.isLeaf()) {
            if (index >= leaves)
                return "kdnodepool.dat record " + n(i) + ": leaf number " + n(index) + " past the " + n(leaves) + " leaves";
            if (leafNode[index] >= 0)
                return "kdnodepool.dat record " + n(i) + ": leaf number " + n(index) + " already used by record " +
                       n(std::size_t(leafNode[index]));
            leafNode[index] = std::int32_t(i);
        } else if (index <= i || index + 1 >= nodes) {
            return "kdnodepool.dat record " + n(i) + ": children " + n(index) + " and " + n(index + 1) +
                   " not after it among the " + n(nodes) + " nodes";
        }
    }
    const std::string tree = parentFault(kd);
    if (!tree.empty()) return tree;
    for (std::size_t leaf = 0; leaf < leaves; ++leaf)
        if (leafNode[leaf] < 0) return "kdnodetriid.dat entry " + n(leaf) + ": a leaf no node record names";
    for (std::size_t i = 0; i < kd.kdNodeRope.size(); ++i) {
        const std::int32_t rope = kd.kdNodeRope[i];
        // The node count is made signed for the comparison; otherwise -1 would convert to a huge
        // unsigned value and be refused.
        if (rope < -1 || rope >= std::int64_t(nodes))
            return "kdnoderope.dat entry " + n(i) + ": node " + std::to_string(rope) + " outside the " + n(nodes) + " nodes";
    }
    std::vector<Box> boxes;
    const std::string box = boxFault(kd, boxes);
    if (!box.empty()) return box;
    const std::string rope = ropeFault(kd, boxes);
    if (!rope.empty()) return rope;
    // The closing -1 guarantees that reading forward from any offset inside the registry meets a
    // -1 before the array ends.
    if (registry == 0 || kd.kdTriRegistry.back() != -1) return "kdtriregistry.dat does not end with -1";
    for (std::size_t i = 0; i < registry; ++i) {
        const std::int32_t id = kd.kdTriRegistry[i];
        if (id < -1 || id >= std::int64_t(triangles))
            return "kdtriregistry.dat entry " + n(i) + ": triangle " + std::to_string(id) + " outside the " +
                   n(triangles) + " triangles";
    }
    // Offsets need not differ: leaves may share a list, and one pointing straight at a -1 has no
    // triangles.
    for (std::size_t i = 0; i < leaves; ++i) {
        const std::int32_t offset = kd.kdNodeTriId[i];
        if (offset < 0 || std::size_t(offset) >= registry)
            return "kdnodetriid.dat entry " + n(i) + ": offset " + std::to_string(offset) + " outside the " +
                   n(registry) + " registry entries";
    }
    return "";
}

}  // namespace cm
}  // namespace qb
