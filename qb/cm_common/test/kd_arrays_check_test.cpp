// The check of kd-tree arrays: a built tree passes, each kind of fault in it is found and
// named, and only ropes that lead a walk onward pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "kdtree_reference/soup.h"
#include "qb/cm_common/kd_arrays_check.h"
#include "sss/kdtree_builder.h"

namespace {

using sss::KDTreeNode;

// A tree of a few dozen nodes, as the test hosts build it.
qb::SceneGeometry builtTree()
{
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(kdtree_reference::randomSoup(120, 0.2f, 3), 100, desc, geometry);
    sss::buildKdTree(desc, geometry);
    return geometry;
}

// Falls back to 0 when all nodes are leaves, so callers need a tree that has a split.
std::size_t firstInterior(const qb::SceneGeometry& kd)
{
    for (std::size_t i = 0; i < kd.kdNodePool.size(); ++i)
        if (!kd.kdNodePool[i].isLeaf()) return i;
    return 0;
}

std::size_t lastLeaf(const qb::SceneGeometry& kd)
{
    // The index is unsigned, so it is tested before the decrement; the loop visits record 0 last
    // and then stops.
    for (std::size_t i = kd.kdNodePool.size(); i-- > 0;)
        if (kd.kdNodePool[i].isLeaf()) return i;
    return 0;
}

// A tree of the given shape over the unit cube, numbered and roped by the builder.
qb::SceneGeometry shapedTree(const std::function<void(KDTreeNode*)>& shape)
{
    sss::KDTreeBuilder builder(1024, 8, 1, 1, 0.0f, sss::KDTreeBuilder::kSurfaceAreaHeuristic);
    // With an empty scene the builder adds no triangles, and the shape comes from the callback
    // alone.
    builder.addTriangles(qb::SceneDesc{}, qb::SceneGeometry{});
    KDTreeNode* root = builder.root();
    // The box has to be set before the shape is made, because split copies it into the children.
    root->box.min = qb::math::Vector4(0, 0, 0, 1);
    root->box.max = qb::math::Vector4(1, 1, 1, 1);
    shape(root);
    // The nodes are numbered before the ropes are built, since ropes name nodes by their record
    // number.
    builder.finalize();
    // The root has no neighbour on any face, so the ropes on the outside of the cube lead nowhere.
    KDTreeNode* const none[sss::kFaceCount] = {};
    builder.buildRopes(root, none);
    builder.completeArrays(root->box);
    return builder.arrays();
}

// Cuts a node in two at a plane. Both children start with the parent's box and are then clipped on
// one side, so they share the plane exactly; a cut at the box's own border gives a child of no
// width.
void split(KDTreeNode* node, int axis, float at)
{
    node->axis = axis;
    node->split = at;
    node->left = std::make_unique<KDTreeNode>(node->box);
    node->right = std::make_unique<KDTreeNode>(node->box);
    node->left->box.max[axis] = at;
    node->right->box.min[axis] = at;
}

// Records 0 (split along x), 1 and 2 (its halves, split along y), leaves 3 and 4 (low x)
// and 5 and 6 (high x), low y first.
qb::SceneGeometry quarters()
{
    // The root is split first, which creates the two halves that the next calls split in turn.
    return shapedTree([](KDTreeNode* root) {
        split(root, 0, 0.5f);
        split(root->left.get(), 1, 0.5f);
        split(root->right.get(), 1, 0.5f);
    });
}

// Records 0 to 2 split along x at 0.5, so that leaves 4 and 5 have no width: leaves 3
// [0, 0.5], 4 [0.5, 0.5] (below the root's split), 5 [0.5, 0.5] and 6 [0.5, 1] (above it).
qb::SceneGeometry zeroWidthLeaves()
{
    // The left half is [0, 0.5], so cutting it at 0.5 leaves [0, 0.5] and [0.5, 0.5]; the right
    // half mirrors this.
    return shapedTree([](KDTreeNode* root) {
        split(root, 0, 0.5f);
        split(root->left.get(), 0, 0.5f);
        split(root->right.get(), 0, 0.5f);
    });
}

// The rope of a leaf record on a face.
std::int32_t& rope(qb::SceneGeometry& kd, std::size_t record, int face)
{
    // A leaf has six ropes in a row, found by its leaf number and not its record number. In
    // quarters, record 3 is leaf 0, so its +x rope is entry 1. The record has to be a leaf,
    // because in an interior node the same bits number the children.
    return kd.kdNodeRope[6 * kd.kdNodePool[record].index() + std::size_t(face)];
}

// A median-split fan of twelve triangles around one corner: the boxes around the corner
// are halved until they have no width.
qb::SceneGeometry medianFan()
{
    std::vector<kdtree_reference::Triangle3> fan;
    for (int k = 0; k < 12; ++k) {
        // 0.5236 is about a twelfth of a full turn in radians, so the twelve triangles go once
        // around.
        const float a = 0.5236f * float(k), b = a + 0.5236f;
        fan.push_back({{{0.1f, 0.2f, 0.3f}, {std::cos(a), std::sin(a), 0.25f}, {std::cos(b), std::sin(b), -0.25f}}});
    }
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(fan, 100, desc, geometry);
    // The median rule is chosen here in place of the surface area heuristic used by shapedTree, to
    // get boxes of no width from real triangles.
    sss::KDTreeBuilder builder(1024, 8, 1, 1, 0.0f, sss::KDTreeBuilder::kMedianSplit);
    builder.addTriangles(desc, geometry);
    builder.buildArrays();
    return builder.arrays();
}

bool someLeafHasNoWidth(const qb::SceneGeometry& kd)
{
    // A leaf box is six floats, the three minima and then the three maxima. Exact comparison is
    // intended: both sides of a box without width come from the same plane.
    for (std::size_t leaf = 0; leaf < kd.kdNodeTriId.size(); ++leaf)
        for (int a = 0; a < 3; ++a)
            if (kd.kdNodeAABBpp[6 * leaf + std::size_t(a)] == kd.kdNodeAABBpp[6 * leaf + 3 + std::size_t(a)]) return true;
    return false;
}

// One way to break a sound tree, with text the resulting message has to contain.
struct FaultCase {
    const char* name;
    std::function<void(qb::SceneGeometry&)> damage;
    const char* expected;  // a part of the message
};

TEST(KdTreeArraysCheck, ABuiltTreePasses)
{
    const qb::SceneGeometry kd = builtTree();
    // Makes sure the tree has real structure; a lone leaf would pass the check while showing
    // little.
    ASSERT_GT(kd.kdNodePool.size(), 10u);
    EXPECT_EQ(qb::cm::checkKdTreeArrays(kd), "");
}

TEST(KdTreeArraysCheck, EachFaultIsNamed)
{
    using G = qb::SceneGeometry;
    // Offsets and ids are set to the first value past the end where possible: triangles take 12
    // floats, so tris.size() / 12 is one past the last id. When kdNodeTriId loses an entry, the
    // message names kdnodeAABBpp.dat, the array that no longer matches it in length.
    const FaultCase cases[] = {
        {"no box", [](G& g) { g.kdAABB.clear(); }, "kdaabb.dat holds 0 boxes"},
        {"two boxes", [](G& g) { g.kdAABB.push_back(g.kdAABB[0]); }, "kdaabb.dat holds 2 boxes"},
        {"a torn triangle", [](G& g) { g.tris.pop_back(); }, "tris.dat holds"},
        {"no nodes", [](G& g) { g.kdNodePool.clear(); }, "kdnodepool.dat holds no nodes"},
        {"a leaf box short", [](G& g) { g.kdNodeAABBpp.pop_back(); }, "kdnodeAABBpp.dat holds"},
        {"a rope short", [](G& g) { g.kdNodeRope.pop_back(); }, "kdnoderope.dat holds"},
        {"a registry offset short", [](G& g) { g.kdNodeTriId.pop_back(); }, "kdnodeAABBpp.dat holds"},
        {"children before their parent",
         [](G& g) {
             qb::KDNode& n = g.kdNodePool[firstInterior(g)];
             // A node word keeps an index in the upper bits and the axis in the lowest two, where
             // 3 means a leaf. Leaving just the axis makes the children 0 and 1, so the node
             // points back to the start.
             n.word = n.axis();
         },
         "children 0 and 1 not after it"},
        {"children past the nodes",
         [](G& g) {
             qb::KDNode& n = g.kdNodePool[firstInterior(g)];
             // The first child is the last record, which exists; the second is the one after it,
             // which does not. This tests that both children are bounded.
             n.word = (std::uint32_t(g.kdNodePool.size() - 1) << 2) | n.axis();
         },
         "not after it among the"},
        {"a leaf number past the leaves",
         [](G& g) { g.kdNodePool[lastLeaf(g)].word = (std::uint32_t(g.kdNodeTriId.size()) << 2) | 3u; },
         "past the"},
        {"a rope past the nodes", [](G& g) { g.kdNodeRope[7] = std::int32_t(g.kdNodePool.size()); }, "kdnoderope.dat entry 7"},
        {"a rope below -1", [](G& g) { g.kdNodeRope[3] = -2; }, "kdnoderope.dat entry 3: node -2"},
        {"a registry without its last -1", [](G& g) { g.kdTriRegistry.back() = 0; }, "does not end with -1"},
        {"a triangle id past the triangles",
         [](G& g) { g.kdTriRegistry[1] = std::int32_t(g.tris.size() / 12); },
         "kdtriregistry.dat entry 1: triangle"},
        {"a negative triangle id", [](G& g) { g.kdTriRegistry[2] = -7; }, "kdtriregistry.dat entry 2: triangle -7"},
        {"an offset past the registry",
         [](G& g) { g.kdNodeTriId[0] = std::int32_t(g.kdTriRegistry.size()); },
         "kdnodetriid.dat entry 0: offset"},
        {"a negative offset", [](G& g) { g.kdNodeTriId[1] = -1; }, "kdnodetriid.dat entry 1: offset -1"},
    };
    const qb::SceneGeometry good = builtTree();
    for (const FaultCase& c : cases) {
        // A fresh copy per case, so that one fault cannot hide or cause another.
        qb::SceneGeometry kd = good;
        c.damage(kd);
        const std::string message = qb::cm::checkKdTreeArrays(kd);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": \"" << message << "\"";
    }
}

TEST(KdTreeArraysCheck, TheTreeShapeAndTheLeafBoxesAreChecked)
{
    using G = qb::SceneGeometry;
    // These cases rely on the fixed numbering of quarters: seven records, with children 3 and 4
    // under record 1 and 5 and 6 under record 2. Giving record 2 the first child 3 therefore makes
    // nodes 3 and 4 shared and leaves 5 and 6 without a parent.
    const FaultCase cases[] = {
        {"a node two nodes' child", [](G& g) { g.kdNodePool[2].word = (3u << 2) | g.kdNodePool[2].axis(); },
         "kdnodepool.dat record 3: child of both record 1 and record 2"},
        {"a stray node",
         [](G& g) {
             // The new leaf takes the next free number, 4, read before kdNodeTriId grows. The
             // other per-leaf arrays grow along with it, so the sizes agree and the missing parent
             // is the fault left to find.
             g.kdNodePool.push_back({0.0f, (std::uint32_t(g.kdNodeTriId.size()) << 2) | 3u});
             g.kdNodeTriId.push_back(0);
             g.kdNodeAABBpp.insert(g.kdNodeAABBpp.end(), 6, 0.0f);
             g.kdNodeRope.insert(g.kdNodeRope.end(), 6, -1);
         },
         "kdnodepool.dat record 7: no node's child"},
        {"a leaf number used twice", [](G& g) { g.kdNodePool[6].word = g.kdNodePool[3].word; },
         "kdnodepool.dat record 6: leaf number 0 already used by record 3"},
        {"a leaf box moved behind the ray", [](G& g) { g.kdNodeAABBpp[0] = -2.0f; },
         "kdnodeAABBpp.dat leaf 0: not the box the splits give node 3"},
        {"a split outside its box", [](G& g) { g.kdNodePool[2].split = 1.5f; }, "record 2: split 1.500000 outside its box along y"},
    };
    const qb::SceneGeometry good = quarters();
    // If the undamaged tree already failed, the messages below would prove nothing.
    ASSERT_EQ(qb::cm::checkKdTreeArrays(good), "");
    for (const FaultCase& c : cases) {
        qb::SceneGeometry kd = good;
        c.damage(kd);
        const std::string message = qb::cm::checkKdTreeArrays(kd);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": \"" << message << "\"";
    }
}

// Each case starts from a tree and changes its ropes; "" expects the tree to pass.
struct RopeCase {
    // Printed when a case fails, to tell the cases apart.
    const char* name;
    std::function<qb::SceneGeometry()> tree;
    // May also just assert something about the tree, to prove that the case covers what its name
    // says. A failed ASSERT leaves this function but not the loop over the cases.
    std::function<void(qb::SceneGeometry&)> change;
    const char* expected;
};

TEST(KdTreeArraysCheck, OnlyRopesThatLeadAcrossTheirFacePass)
{
    using G = qb::SceneGeometry;
    constexpr int minX = sss::kFaceMinX, maxX = sss::kFaceMaxX, maxY = sss::kFaceMaxY;
    // In quarters, leaf 3 covers y from 0 to 0.5. Its +x rope may name record 2, the whole high-x
    // half, or leaf 5, which has the same y range, but not leaf 6, which starts at y = 0.5. In the
    // last case leaves 4 and 5 are both [0.5, 0.5] along x, so their boxes alone cannot tell
    // forward from back. With 4 roped to 5 and 5 back to 4 on +x, a walk would circle, so the side
    // of the split has to decide.
    const RopeCase cases[] = {
        {"the builder's ropes, to interior nodes among them", quarters,
         [](G& g) {
             // The rope leads to the interior node across the face, from which a walk still has to
             // descend to a leaf.
             ASSERT_EQ(rope(g, 3, maxX), 2);
             ASSERT_FALSE(g.kdNodePool[2].isLeaf());
         },
         ""},
        {"a rope to the leaf just across the face", quarters, [](G& g) { rope(g, 3, maxX) = 5; }, ""},
        {"the builder's ropes around leaves of no width", zeroWidthLeaves,
         [](G& g) {
             // The two leaves without width point at each other on opposite faces, which is right:
             // each lies on the far side of the root's split from the other.
             ASSERT_EQ(rope(g, 4, maxX), 5);
             ASSERT_EQ(rope(g, 5, minX), 4);
         },
         ""},
        {"a median-split tree down to leaves of no width", medianFan, [](G& g) { ASSERT_TRUE(someLeafHasNoWidth(g)); }, ""},
        {"a rope naming its own leaf", quarters, [](G& g) { rope(g, 3, maxX) = 3; },
         "kdnoderope.dat entry 1: the rope of node 3 on face +x names node 3, the node itself"},
        {"a leaf of a built tree roped to itself", builtTree,
         [](G& g) {
             const std::size_t leaf = lastLeaf(g);
             // All six faces are turned, so a walk that enters this leaf could not leave it,
             // whatever its direction.
             for (int face = 0; face < 6; ++face) rope(g, leaf, face) = std::int32_t(leaf);
         },
         "the node itself"},
        {"a rope to the leaf behind the face", quarters, [](G& g) { rope(g, 4, maxY) = 3; },
         "the rope of node 4 on face +y names node 3, whose box does not start at or past that face"},
        {"a rope to the root", quarters, [](G& g) { rope(g, 5, minX) = 0; }, "whose box does not start at or past that face"},
        {"a rope of a built tree turned back", builtTree,
         [](G& g) {
             for (std::size_t i = 0; i < g.kdNodePool.size(); ++i)
                 if (g.kdNodePool[i].isLeaf() && rope(g, i, minX) >= 0 && rope(g, i, maxX) >= 0) {
                     // The +x rope now names the neighbour on the low side. Both ropes had to be
                     // real for this, since copying a -1 would only end the walk there.
                     rope(g, i, maxX) = rope(g, i, minX);
                     return;
                 }
             // Reached if no leaf qualified; without it the unchanged tree would fail later with a
             // less clear message.
             FAIL() << "no leaf with neighbours on both sides along x";
         },
         "whose box does not start at or past that face"},
        {"a rope to a leaf across part of the face", quarters, [](G& g) { rope(g, 3, maxX) = 6; },
         "the rope of node 3 on face +x names node 6, whose box does not cover that face"},
        {"a rope from a leaf of no width back across the split it lies on", zeroWidthLeaves,
         [](G& g) { rope(g, 5, maxX) = 4; },
         "the rope of node 5 on face +x names node 4, which is not on the far side of a split along x from it"},
    };
    for (const RopeCase& c : cases) {
        qb::SceneGeometry kd = c.tree();
        c.change(kd);
        const std::string message = qb::cm::checkKdTreeArrays(kd);
        // The empty text needs its own comparison: find with an empty string succeeds in any
        // message, so the other branch would accept a fault.
        if (*c.expected == '\0')
            EXPECT_EQ(message, "") << c.name;
        else
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": \"" << message << "\"";
    }
}

}  // namespace
