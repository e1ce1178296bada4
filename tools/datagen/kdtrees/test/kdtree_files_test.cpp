// The staged kd-tree files of the ray-cast scenes: they belong to the scene the loader
// gives (one triangle record per static triangle), pass the kd-tree check, and a walk
// along their ropes finds what brute force finds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "kdtree_reference/ray_cast.h"
#include "kdtree_reference/soup.h"
#include "qb/cm_common/kd_arrays_check.h"
#include "qb/scene/scene_loader.h"

namespace {

class StagedKdTree : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        cache_ = std::filesystem::temp_directory_path() / ("calcuvia-kdtree-files-" + std::to_string(::getpid()));
        loader.selectScene(GetParam());
        loader.setPaths(KDTREE_DATA_DIR, cache_.string() + "/");
        loader.loadScene(qb::kFlatScene);
        loader.loadKdTree();
    }
    void TearDown() override { std::filesystem::remove_all(cache_); }

    std::filesystem::path cache_;
    qb::SceneLoader loader;
};

TEST_P(StagedKdTree, FilesHoldTheScenesStaticTrianglesAndPassTheCheck)
{
    const qb::SceneDesc& desc = loader.meshInfo();
    std::size_t triangles = 0;
    for (int m = 0; m < desc.meshCountStatic; ++m) triangles += std::size_t(desc.meshes[std::size_t(m)].vertexKey.indicesCount / 3);
    const qb::SceneGeometry& kd = loader.geometry();
    EXPECT_GT(triangles, 100u);
    EXPECT_EQ(kd.tris.size(), 12 * triangles);
    EXPECT_EQ(qb::cm::checkKdTreeArrays(kd), "");
    EXPECT_GT(kd.kdNodePool.size(), 100u);
}

TEST_P(StagedKdTree, RopeWalksFindWhatBruteForceFinds)
{
    const qb::SceneGeometry& kd = loader.geometry();
    const std::size_t triangles = kd.tris.size() / 12;
    // random rays of the unit cube stretched over the scene box
    auto rays = kdtree_reference::randomRays(1000, 41);
    const qb::KDAABB& box = kd.kdAABB[0];
    for (auto& r : rays)
        for (int a = 0; a < 3; ++a) {
            const float c = 0.5f * (box.min[a] + box.max[a]), h = 0.5f * (box.max[a] - box.min[a]);
            r.origin[a] = c + h * r.origin[a];
            r.direction[a] *= h;
        }
    int compared = 0, hits = 0;
    for (std::size_t i = 0; i < rays.size(); ++i) {
        if (kdtree_reference::closeCall(kd.tris, triangles, rays[i], 1e-4f)) continue;
        const auto expected = kdtree_reference::castBruteForce(kd.tris, triangles, rays[i]);
        const auto walked = kdtree_reference::castRopes(kd, rays[i]);
        ++compared;
        if (expected.triangle >= 0) ++hits;
        EXPECT_EQ(walked.triangle, expected.triangle) << "ray " << i;
    }
    EXPECT_GT(compared, 800);  // rays through the edges meshes share are close calls
    EXPECT_GT(hits, 100);
}

INSTANTIATE_TEST_SUITE_P(RayCastScenes, StagedKdTree, ::testing::Values(qb::PXLMEDIA_BEAR, qb::PXLMEDIA_MARTINI),
                         [](const auto& info) { return info.param == qb::PXLMEDIA_BEAR ? "Bear" : "Martini"; });

}  // namespace
