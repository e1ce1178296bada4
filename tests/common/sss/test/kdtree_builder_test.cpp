// The kd-tree builder: the files of small scenes, the ropes, the split choices, and a walk
// of the written files along the ropes against brute force on random triangle soups.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kdtree_reference/ray_cast.h"
#include "kdtree_reference/soup.h"
#include "qb/cm_common/kd_arrays_check.h"
#include "sss/kdtree_builder.h"

namespace {

namespace fs = std::filesystem;
using kdtree_reference::Triangle3;
using sss::KDTreeBuilder;
using sss::KDTreeNode;

// The parameters the test hosts build with.
std::unique_ptr<KDTreeBuilder> hostBuilder(std::int32_t mode = KDTreeBuilder::kSurfaceAreaHeuristic)
{
    // The first argument is the depth limit, which TheDepthLimitEndsTheRecursion varies. With the
    // default mode these are the values buildKdTreeFiles() uses, and they have to change together
    // for the tests to cover the same trees.
    return std::make_unique<KDTreeBuilder>(1024, 8, 1, 1, 0.0f, mode);
}

// Gives a test its own path under the system's temporary folder and deletes it afterwards. The
// process id and test name keep parallel runs apart. Two objects alive in the same test would
// share one path, so the loops below let each die before the next is made. It must be constructed
// inside a running test, whose name it reads.
class TempFolder {
public:
    TempFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() / ("calcuvia-kdtree-" + std::to_string(::getpid()) + "-" + info->name());
        // Clears leftovers but creates nothing, so the builder has to make the folder itself.
        fs::remove_all(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    // The default ends in a slash because file names are appended to the result directly, as in
    // folder() + "tris.dat".
    std::string folder(const std::string& sub = "kdtree/") const { return (path_ / sub).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Builds the soup's tree as the host does and writes it into the folder.
std::unique_ptr<KDTreeBuilder> buildSoup(const std::vector<Triangle3>& soup, const std::string& folder,
                                         std::int32_t mode = KDTreeBuilder::kSurfaceAreaHeuristic,
                                         std::size_t perMesh = 1000)
{
    // The scene lives only as long as this call, while the returned builder is still asked for
    // nodes and even writes again. The builder also owns the nodes that root() and breadthFirst()
    // point to, so tests must keep it while they use them.
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(soup, perMesh, desc, geometry);
    auto builder = hostBuilder(mode);
    builder->addTriangles(desc, geometry);
    builder->buildAndWrite(folder);
    return builder;
}

qb::SceneGeometry readKd(const std::string& folder)
{
    // The tests look at what was read back from disk, so writing and loading are both covered.
    qb::SceneGeometry kd;
    qb::loadKdTreeDat(kd, folder);
    return kd;
}

// Throws if the file is missing, so a size of 0 proves that an empty file was written.
std::uintmax_t fileSize(const std::string& path) { return fs::file_size(path); }

float planeAt(const std::vector<float>& tris, std::size_t record, const float* p)
{
    // A record is four floats, a normal and an offset, so record 5 starts at float 20. The result
    // is 0 for a point on the plane.
    const float* plane = &tris[4 * record];
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

TEST(KDTreeFiles, AFewTrianglesGiveOneLeafHoldingThemAll)
{
    TempFolder temp;
    const std::vector<Triangle3> soup = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {{{0, 0, 1}, {2, 0, 1}, {0, 2, 1}}},
        {{{-1, -1, -1}, {-1, 1, -1}, {1, -1, 0.5f}}},
    };
    buildSoup(soup, temp.folder());
    const qb::SceneGeometry kd = readKd(temp.folder());

    ASSERT_EQ(kd.kdNodePool.size(), 1u);
    EXPECT_EQ(kd.kdNodePool[0].split, 0.0f);
    // A lone leaf has the word 3 whatever it holds; the empty scene below expects the same.
    EXPECT_EQ(kd.kdNodePool[0].word, 3u);
    EXPECT_EQ(kd.kdNodeTriId, std::vector<std::int32_t>({1}));
    // The leaf's list starts at entry 1, as kdNodeTriId says, and runs to the closing -1. The -1
    // at entry 0 is an empty list, which the leaf of an empty scene points to.
    EXPECT_EQ(kd.kdTriRegistry, std::vector<std::int32_t>({-1, 0, 1, 2, -1}));
    // One rope for each of the six faces; with a single leaf there is no neighbour, so all are -1.
    EXPECT_EQ(kd.kdNodeRope, std::vector<std::int32_t>(6, -1));
    ASSERT_EQ(kd.kdAABB.size(), 1u);
    // The minimum comes from the third triangle and the maximum from the second. The written box
    // is wider by 0.00001 on each side.
    const float lo[3] = {-1, -1, -1}, hi[3] = {2, 2, 1};
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(kd.kdAABB[0].min[a], lo[a] - 0.00001f);
        EXPECT_FLOAT_EQ(kd.kdAABB[0].max[a], hi[a] + 0.00001f);
        // The leaf's box is stored as three minimums followed by three maximums, without the
        // fourth component that kdAABB carries.
        EXPECT_EQ(kd.kdNodeAABBpp[std::size_t(a)], kd.kdAABB[0].min[a]);
        EXPECT_EQ(kd.kdNodeAABBpp[std::size_t(3 + a)], kd.kdAABB[0].max[a]);
    }
    EXPECT_EQ(kd.kdAABB[0].min[3], 1.0f);
    EXPECT_EQ(kd.kdAABB[0].max[3], 1.0f);

    // Three plane records per triangle: the plane holds the corners; U is 1 at the second
    // corner and 0 at the others, V is 1 at the third.
    ASSERT_EQ(kd.tris.size(), 36u);
    // Three triangles with three records of four floats make the 36 values. Triangle t owns
    // records 3t to 3t + 2: the plane, then U, then V.
    for (std::size_t t = 0; t < soup.size(); ++t) {
        const auto& p = soup[t].p;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(planeAt(kd.tris, 3 * t, p[c]), 0.0f, 1e-5f) << t;
        EXPECT_NEAR(planeAt(kd.tris, 3 * t + 1, p[0]), 0.0f, 1e-5f);
        EXPECT_NEAR(planeAt(kd.tris, 3 * t + 1, p[1]), 1.0f, 1e-5f);
        EXPECT_NEAR(planeAt(kd.tris, 3 * t + 1, p[2]), 0.0f, 1e-5f);
        EXPECT_NEAR(planeAt(kd.tris, 3 * t + 2, p[0]), 0.0f, 1e-5f);
        EXPECT_NEAR(planeAt(kd.tris, 3 * t + 2, p[1]), 0.0f, 1e-5f);
        EXPECT_NEAR(planeAt(kd.tris, 3 * t + 2, p[2]), 1.0f, 1e-5f);
    }
    EXPECT_TRUE(qb::cm::checkKdTreeArrays(kd).empty()) << qb::cm::checkKdTreeArrays(kd);
}

TEST(KDTreeFiles, AnEmptySceneGivesOneEmptyLeafAndEmptyFiles)
{
    TempFolder temp;
    buildSoup({}, temp.folder());
    const qb::SceneGeometry kd = readKd(temp.folder());
    ASSERT_EQ(kd.kdNodePool.size(), 1u);
    EXPECT_EQ(kd.kdNodePool[0].word, 3u);
    // The leaf points at entry 0, the -1 that ends a list at once.
    EXPECT_EQ(kd.kdNodeTriId, std::vector<std::int32_t>({0}));
    EXPECT_EQ(kd.kdTriRegistry, std::vector<std::int32_t>({-1}));
    EXPECT_EQ(kd.kdNodeRope, std::vector<std::int32_t>(6, -1));
    EXPECT_EQ(fileSize(temp.folder() + "tris.dat"), 0u);
    // One leaf box is still written: six floats of 4 bytes.
    EXPECT_EQ(fileSize(temp.folder() + "kdnodeAABBpp.dat"), 24u);
    EXPECT_TRUE(qb::cm::checkKdTreeArrays(kd).empty()) << qb::cm::checkKdTreeArrays(kd);
}

TEST(KDTreeFiles, TheFolderIsCreatedAndWritingTwiceGivesTheSameFiles)
{
    TempFolder temp;
    // Several levels deep and not yet present, so the builder must create the parent folders as
    // well.
    const std::string folder = temp.folder("media/20/sss/kdtree/");
    auto builder = buildSoup(kdtree_reference::randomSoup(60, 0.3f, 5), folder);
    const qb::SceneGeometry first = readKd(folder);
    // Goes over the files of the first build. If writing appended instead of replacing, the arrays
    // read back would be longer than before.
    builder->writeFiles(folder, builder->sceneBox());
    const qb::SceneGeometry second = readKd(folder);
    // Makes sure the tree has really split, as a single leaf would leave little to compare.
    EXPECT_GT(first.kdNodePool.size(), 1u);
    EXPECT_EQ(second.kdNodeTriId, first.kdNodeTriId);
    EXPECT_EQ(second.kdNodeRope, first.kdNodeRope);
    EXPECT_EQ(second.kdNodeAABBpp, first.kdNodeAABBpp);
    EXPECT_EQ(second.kdAABB.size(), 1u);
    ASSERT_EQ(second.kdNodePool.size(), first.kdNodePool.size());
    for (std::size_t i = 0; i < first.kdNodePool.size(); ++i) EXPECT_EQ(second.kdNodePool[i].word, first.kdNodePool[i].word);
}

TEST(KDTreeFiles, AFileThatCannotBeWrittenIsAnError)
{
    TempFolder temp;
    fs::create_directories(temp.path());
    // A regular file takes the place of the folder, so creating the folder fails whatever rights
    // the user has.
    std::ofstream(temp.path() / "blocker") << "a file where the folder should be";
    auto builder = hostBuilder();
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(kdtree_reference::randomSoup(3, 0.5f, 1), 10, desc, geometry);
    builder->addTriangles(desc, geometry);
    try {
        // FAIL() returns from the test instead of throwing, so the handler below does not catch
        // it.
        builder->buildAndWrite((temp.path() / "blocker").string() + "/");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Finding the text at position 0 is a prefix test: the message must begin with the path of
        // the first file, and may go on with more detail.
        EXPECT_EQ(std::string(e.what()).rfind("Could not save " + (temp.path() / "blocker").string() + "/kdaabb.dat", 0),
                  0u)
            << e.what();
    }
}

TEST(KDTreeBuilder, IndicesOutsideTheArraysAreAnError)
{
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(kdtree_reference::randomSoup(4, 0.5f, 2), 10, desc, geometry);
    // Four triangles have at most twelve corners, so index 40 points past them.
    geometry.vertexIndices[5] = 40;
    auto builder = hostBuilder();
    EXPECT_THROW(builder->addTriangles(desc, geometry), std::runtime_error);
    desc.meshes[0].vertexKey.indicesCount = 30;
    EXPECT_THROW(hostBuilder()->addTriangles(desc, geometry), std::runtime_error);
}

// Parent of every node, by walking the tree.
void collectParents(const KDTreeNode* node, std::map<const KDTreeNode*, const KDTreeNode*>& parents)
{
    // The root is nobody's child and gets no entry, so looking it up with [] yields a null
    // pointer. An inner node is expected to have both children.
    if (node->isLeaf()) return;
    parents[node->left.get()] = node;
    parents[node->right.get()] = node;
    collectParents(node->left.get(), parents);
    collectParents(node->right.get(), parents);
}

// The parameter is the split mode, so each test below runs once for either way of building.
class KDTreeRopes : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(KDTreeRopes, EachLeafRopeAcrossItsParentsSplitNamesItsSibling)
{
    TempFolder temp;
    auto builder = buildSoup(kdtree_reference::randomSoup(300, 0.25f, 11), temp.folder(), GetParam());
    std::map<const KDTreeNode*, const KDTreeNode*> parents;
    collectParents(builder->root(), parents);
    const qb::SceneGeometry kd = readKd(temp.folder());
    int leaves = 0, interiorSiblings = 0;
    for (const KDTreeNode* node : builder->breadthFirst()) {
        if (!node->isLeaf()) continue;
        // A node's id is its position in the node pool. For a leaf, index() gives the leaf number,
        // which picks its group of six ropes.
        const std::size_t leaf = kd.kdNodePool[std::size_t(node->id)].index();
        ++leaves;
        const KDTreeNode* parent = parents[node];
        // Null here would mean that the root itself is a leaf and the soup was never split.
        ASSERT_NE(parent, nullptr);
        const bool isLeft = parent->left.get() == node;
        const KDTreeNode* sibling = isLeft ? parent->right.get() : parent->left.get();
        // Faces are numbered 2 * axis for the low side and one more for the high side. The left
        // child lies below the split and meets its sibling at its high side: split on y, it uses
        // face 3 and the right child face 2.
        const int face = 2 * parent->axis + (isLeft ? 1 : 0);
        // The rope names the sibling even when that is an inner node, not one of the leaves
        // beneath it.
        EXPECT_EQ(kd.kdNodeRope[6 * leaf + std::size_t(face)], sibling->id) << "leaf node " << node->id;
        if (!sibling->isLeaf()) ++interiorSiblings;
    }
    // These two guards keep the loop from passing on a tree too small to test anything, or one
    // where no sibling is an inner node.
    EXPECT_GT(leaves, 10);
    EXPECT_GT(interiorSiblings, 0);
}

TEST_P(KDTreeRopes, EveryRopeNamesANodeAcrossThatFaceOrNoneAtTheSceneBorder)
{
    TempFolder temp;
    auto builder = buildSoup(kdtree_reference::randomSoup(300, 0.25f, 12), temp.folder(), GetParam());
    const qb::SceneGeometry kd = readKd(temp.folder());
    // Breadth-first order matches the node ids, so a rope can index this list directly.
    const std::vector<KDTreeNode*>& nodes = builder->breadthFirst();
    const qb::math::AABB& scene = builder->sceneBox();
    for (const KDTreeNode* node : nodes) {
        if (!node->isLeaf()) continue;
        const std::size_t leaf = kd.kdNodePool[std::size_t(node->id)].index();
        for (int face = 0; face < 6; ++face) {
            const int a = face / 2;
            const bool high = face % 2 == 1;
            const float side = high ? node->box.max[a] : node->box.min[a];
            const std::int32_t rope = kd.kdNodeRope[6 * leaf + std::size_t(face)];
            // The exact comparison works because a child box takes over its parent's sides
            // unchanged, so an outer face still holds the very value of the scene box.
            if (side == (high ? scene.max[a] : scene.min[a])) {
                EXPECT_EQ(rope, -1) << "leaf node " << node->id << " face " << face;
                continue;
            }
            ASSERT_GE(rope, 0) << "leaf node " << node->id << " face " << face;
            const qb::math::AABB& other = nodes[std::size_t(rope)]->box;
            // The neighbour must begin exactly where this leaf ends: its low side equals this
            // leaf's high side, or the reverse.
            EXPECT_EQ(high ? other.min[a] : other.max[a], side) << "leaf node " << node->id << " face " << face;
            // the neighbour covers the whole face
            for (int b = 0; b < 3; ++b) {
                // A ray may leave through any point of the face, so the neighbour has to reach at
                // least as far on the other two axes. If it were smaller, the walk could enter a
                // node that does not contain the ray.
                if (b == a) continue;
                EXPECT_LE(other.min[b], node->box.min[b]);
                EXPECT_GE(other.max[b], node->box.max[b]);
            }
        }
    }
}

TEST_P(KDTreeRopes, AWalkOfTheWrittenFilesFindsWhatBruteForceFinds)
{
    const std::uint32_t seeds[] = {21, 22, 23};
    // small to large triangles (the median split refines without end where many triangles meet)
    const float sizes[] = {0.15f, 0.3f, 0.45f};
    for (int s = 0; s < 3; ++s) {
        TempFolder temp;
        const std::vector<Triangle3> soup = kdtree_reference::randomSoup(400, sizes[s], seeds[s]);
        buildSoup(soup, temp.folder(), GetParam(), 150);
        const qb::SceneGeometry kd = readKd(temp.folder());
        // Stops the test here, since walking broken ropes or lists could read outside the arrays
        // or go round without end.
        ASSERT_EQ(qb::cm::checkKdTreeArrays(kd), "");
        ASSERT_GT(kd.kdNodePool.size(), 15u);
        const auto rays = kdtree_reference::randomRays(1500, seeds[s] + 100);
        int compared = 0, hits = 0;
        for (std::size_t i = 0; i < rays.size(); ++i) {
            // Rays that closeCall() picks out within the tolerance are left out, and the count
            // below allows at most 99 of the 1500 to be skipped.
            if (kdtree_reference::closeCall(kd.tris, soup.size(), rays[i], 1e-4f)) continue;
            const auto expected = kdtree_reference::castBruteForce(kd.tris, soup.size(), rays[i]);
            const auto walked = kdtree_reference::castRopes(kd, rays[i]);
            ++compared;
            if (expected.triangle >= 0) ++hits;
            EXPECT_EQ(walked.triangle, expected.triangle) << "soup " << s << " ray " << i;
            // Exact equality is asked for, not a tolerance: both casts work from the same plane
            // records, so the same hit should give the same distance.
            EXPECT_EQ(walked.t, expected.t) << "soup " << s << " ray " << i;
        }
        EXPECT_GT(compared, 1400) << "soup " << s;
        // Without enough real hits, two casts that both miss everything would agree as well.
        EXPECT_GT(hits, 150) << "soup " << s;
    }
}

// The naming function takes 0 to be the median split, so the test names depend on the value of
// that constant.
INSTANTIATE_TEST_SUITE_P(BothModes, KDTreeRopes,
                         ::testing::Values(KDTreeBuilder::kSurfaceAreaHeuristic, KDTreeBuilder::kMedianSplit),
                         [](const auto& info) { return info.param == 0 ? "MedianSplit" : "SurfaceArea"; });

// Two clusters of triangles apart along one axis: the surface area heuristic splits between
// them on that axis.
std::vector<Triangle3> twoClusters(int axis)
{
    // Gives 18 triangles, ids 0 to 8 in the low cluster and 9 to 17 in the high one. Each cluster
    // is a 3 by 3 grid in x and y, and only the shift along the chosen axis separates the two.
    std::vector<Triangle3> soup;
    for (int cluster = 0; cluster < 2; ++cluster)
        for (int i = 0; i < 9; ++i) {
            Triangle3 t{};
            for (int c = 0; c < 3; ++c) {
                float p[3] = {0.1f * float(i % 3) + 0.05f * float(c), 0.1f * float(i / 3) + 0.07f * float(c == 2),
                              0.01f * float(c)};
                // For axis 0 the clusters cover x from -2 to -1.7 and from 2 to 2.3, leaving a
                // wide empty gap between them.
                p[axis] += cluster == 0 ? -2.0f : 2.0f;
                for (int a = 0; a < 3; ++a) t.p[c][a] = p[a];
            }
            soup.push_back(t);
        }
    return soup;
}

TEST(KDTreeBuilder, TheSurfaceAreaHeuristicSplitsBetweenSeparateClusters)
{
    for (int axis = 0; axis < 3; ++axis) {
        TempFolder temp;
        auto builder = buildSoup(twoClusters(axis), temp.folder());
        const KDTreeNode* root = builder->root();
        // A leaf has no split to look at, so the checks below need this one to hold.
        ASSERT_FALSE(root->isLeaf()) << "axis " << axis;
        EXPECT_EQ(root->axis, axis);
        // The bounds accept any plane in the gap, including one right at the inner edge of the low
        // cluster.
        EXPECT_GT(root->split, -2.0f);
        EXPECT_LT(root->split, 2.0f);
    }
}

TEST(KDTreeBuilder, OfEqualCostSplitsTheLowestAxisWins)
{
    // Four clusters at (+-2, +-2), each the same under swapping x and y: splitting on x and
    // on y cost the same, and x wins.
    std::vector<Triangle3> soup;
    for (float cx : {-2.0f, 2.0f})
        for (float cy : {-2.0f, 2.0f})
            for (int i = 0; i < 5; ++i) {
                const float z = 0.05f * float(i);
                // The second corner moves by the same amount in x and y. Unequal steps would break
                // the symmetry and with it the tie.
                soup.push_back({{{cx, cy, z}, {cx + 0.1f, cy + 0.1f, z}, {cx, cy, z + 0.1f}}});
            }
    TempFolder temp;
    auto builder = buildSoup(soup, temp.folder());
    ASSERT_FALSE(builder->root()->isLeaf());
    EXPECT_EQ(builder->root()->axis, 0);
}

TEST(KDTreeBuilder, TrianglesSpanningTheWholeBoxStayInOneLeaf)
{
    // Twelve triangles across the whole box: no split is cheaper than testing them all.
    std::vector<Triangle3> soup;
    // Each triangle has both (-1, -1, -1) and (1, 1, 1) as corners, so its box is the whole scene
    // box. Any split would leave all twelve on both sides and save nothing.
    for (int i = 0; i < 12; ++i) soup.push_back({{{-1, -1, -1}, {1, 1, 1}, {1, -1, float(i) / 12.0f}}});
    TempFolder temp;
    auto builder = buildSoup(soup, temp.folder());
    EXPECT_TRUE(builder->root()->isLeaf());
    EXPECT_EQ(builder->root()->triangles.size(), 12u);
}

TEST(KDTreeBuilder, TheDepthLimitEndsTheRecursion)
{
    const std::vector<Triangle3> soup = kdtree_reference::randomSoup(200, 0.1f, 31);
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    kdtree_reference::soupScene(soup, 500, desc, geometry);
    for (std::int32_t depth : {0, 1, 3}) {
        KDTreeBuilder builder(depth, 8, 1, 1, 0.0f, KDTreeBuilder::kSurfaceAreaHeuristic);
        builder.addTriangles(desc, geometry);
        // The tree is built in memory without writing files: build() starts at the root with all
        // triangles, finalize() follows, and only then are the nodes read.
        builder.build(builder.root(), builder.allIds(), builder.triangleBoxes(), 0);
        builder.finalize();
        // A full binary tree of that depth has 2^(depth + 1) - 1 nodes, so the limits are 1, 3 and
        // 15.
        EXPECT_LE(builder.breadthFirst().size(), std::size_t((2 << depth) - 1)) << "depth " << depth;
        std::size_t registered = 0;
        for (const KDTreeNode* node : builder.breadthFirst()) registered += node->triangles.size();
        // A triangle that straddles a split is registered on both sides, so the total may exceed
        // 200 but must not fall below it.
        EXPECT_GE(registered, soup.size()) << "depth " << depth;
    }
}

TEST(KDTreeBuilder, ATriangleInTheSplitPlaneGoesToOneSide)
{
    // Nine triangles left of x = 0 and nine right of it, and one lying in the plane x = 0:
    // its box starts and ends at the split, so it lands on exactly one side.
    std::vector<Triangle3> soup = twoClusters(0);
    // Moves the clusters together by 1.7 each, so the left one covers x from -0.3 to about 0 and
    // the right one from 0.3 to 0.6.
    for (Triangle3& t : soup)
        for (auto& c : t.p) c[0] = c[0] < 0 ? c[0] + 1.7f : c[0] - 1.7f;
    // Added after the 18 cluster triangles, so its id is 18, the one counted below. All its
    // corners have x = 0, which makes its box flat on that axis.
    soup.push_back({{{0, 0.001f, 0.001f}, {0, 0.002f, 0.001f}, {0, 0.001f, 0.002f}}});
    TempFolder temp;
    auto builder = buildSoup(soup, temp.folder());
    const KDTreeNode* root = builder->root();
    ASSERT_FALSE(root->isLeaf());
    // The lambda calls itself, which needs a named std::function captured by reference.
    std::function<int(const KDTreeNode*)> count = [&](const KDTreeNode* n) -> int {
        if (n->isLeaf()) return int(std::count(n->triangles.begin(), n->triangles.end(), 18u));
        return count(n->left.get()) + count(n->right.get());
    };
    // A count of 0 would mean that the triangle was lost, and 2 that it went to both sides.
    EXPECT_EQ(count(root), 1);
}

struct OverlapCase {
    const char* name;
    Triangle3 triangle;
    bool overlaps;
};

TEST(KDTreeBuilder, TriangleBoxOverlap)
{
    // Touching counts as overlap. In the plane case the plane rises only to z = -0.025 at y = 1,
    // still below the box, though the triangle's own box reaches z = 0.05. In the edge axis case
    // each corner has x + y of at least 2.2, while the unit box reaches only 2.
    const OverlapCase cases[] = {
        {"inside", {{{0.2f, 0.2f, 0.5f}, {0.8f, 0.2f, 0.5f}, {0.2f, 0.8f, 0.5f}}}, true},
        {"boxes apart", {{{2, 2, 2}, {3, 2, 2}, {2, 3, 2}}}, false},
        {"touching the face", {{{1, 0.2f, 0.2f}, {1, 0.8f, 0.2f}, {1, 0.2f, 0.8f}}}, true},
        // boxes overlap, but the plane passes below the whole box
        {"box wholly in front of the plane", {{{-1, -1, -0.1f}, {3, -1, -0.1f}, {-1, 3, 0.05f}}}, false},
        // a corner-cutting triangle whose box overlaps the unit box but which misses it
        {"separated by an edge axis", {{{1.5f, 0.7f, 0.5f}, {0.7f, 1.5f, 0.5f}, {1.5f, 1.5f, 0.6f}}}, false},
        {"crossing the box", {{{-1, 0.5f, -1}, {2, 0.5f, -1}, {0.5f, 0.5f, 2}}}, true},
    };
    qb::math::AABB unit;
    unit.min = qb::math::Vector4(0, 0, 0, 1);
    unit.max = qb::math::Vector4(1, 1, 1, 1);
    for (const OverlapCase& c : cases) {
        sss::KDTriangle t;
        const auto& p = c.triangle.p;
        t.p0 = qb::math::Vector4(p[0][0], p[0][1], p[0][2], 1);
        t.p1 = qb::math::Vector4(p[1][0], p[1][1], p[1][2], 1);
        t.p2 = qb::math::Vector4(p[2][0], p[2][1], p[2][2], 1);
        // Computed from the corners, so it has to follow them; the plane case can be told apart
        // only by this value.
        t.plane = qb::math::planeFromPoints(t.p0, t.p1, t.p2);
        // Starting from the empty box makes the result fit the three corners tightly, with no
        // other point included.
        qb::math::AABB box = sss::emptyBox();
        sss::expandBox(box, t.p0);
        sss::expandBox(box, t.p1);
        sss::expandBox(box, t.p2);
        EXPECT_EQ(sss::triangleOverlapsBox(t, box, unit), c.overlaps) << c.name;
    }
}

}  // namespace
