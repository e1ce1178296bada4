// The check of kd-tree arrays: a built tree passes, and each kind of fault in it is found
// and named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kdtree_reference/soup.h"
#include "qb/cm_common/kd_arrays_check.h"
#include "sss/kdtree_builder.h"

namespace {

// A tree of a few dozen nodes, as the test hosts build it.
qb::SceneGeometry builtTree()
{
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(kdtree_reference::randomSoup(120, 0.2f, 3), 100, desc, geometry);
    sss::buildKdTree(desc, geometry);
    return geometry;
}

std::size_t firstInterior(const qb::SceneGeometry& kd)
{
    for (std::size_t i = 0; i < kd.kdNodePool.size(); ++i)
        if (!kd.kdNodePool[i].isLeaf()) return i;
    return 0;
}

std::size_t lastLeaf(const qb::SceneGeometry& kd)
{
    for (std::size_t i = kd.kdNodePool.size(); i-- > 0;)
        if (kd.kdNodePool[i].isLeaf()) return i;
    return 0;
}

struct FaultCase {
    const char* name;
    std::function<void(qb::SceneGeometry&)> damage;
    const char* expected;  // a part of the message
};

TEST(KdTreeArraysCheck, ABuiltTreePasses)
{
    const qb::SceneGeometry kd = builtTree();
    ASSERT_GT(kd.kdNodePool.size(), 10u);
    EXPECT_EQ(qb::cm::checkKdTreeArrays(kd), "");
}

TEST(KdTreeArraysCheck, EachFaultIsNamed)
{
    using G = qb::SceneGeometry;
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
             n.word = n.axis();
         },
         "children 0 and 1 not after it"},
        {"children past the nodes",
         [](G& g) {
             qb::KDNode& n = g.kdNodePool[firstInterior(g)];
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
        qb::SceneGeometry kd = good;
        c.damage(kd);
        const std::string message = qb::cm::checkKdTreeArrays(kd);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": \"" << message << "\"";
    }
}

}  // namespace
