/*
 * Runs the same table building, subdivision and cache code on the staged media, and checks it
 * against the animated scene that the snake mesh belongs to. StagedMeshes loads the mesh set from
 * SUBDIV_STAGE_DATA and builds its tables, with a temporary folder for output so that the staged
 * data is not written to. The tests then attach skinning data to those tables, or refine them and
 * pass them through the cache.
 */
#include <gtest/gtest.h>

#include "pxl/pxl_mesh3.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/temp_folder.h"
#include "subdiv/cc_skinning.h"
#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"
#include "subdiv_fixtures.h"

namespace {

// The staged mesh set with its tables built, as a first run builds them.
struct StagedMeshes {
    qb::testing::TempFolder write{"subdiv media"};
    CCSubdivScene scene;
    CCSubdivTableBuilder builder;

    StagedMeshes()
    {
        qb::Resources::instance().setReadPath(SUBDIV_STAGE_DATA);
        // Both meshes get level 2, which the sizes compared with subdivideCpu(2) below depend on.
        scene.load(SUBDIV_STAGE_DATA, write.path() + "/", 2, 2);
        scene.loadControlMeshes();
        builder.setScene(&scene);
        builder.countElements();
        builder.buildTables();
        builder.computeLevelSizes();
    }
};

}  // namespace

TEST(SubdivMedia, SnakeControlVerticesAreTheSkinnedSceneVertices)
{
    StagedMeshes m;
    qb::SceneLoader loader;
    loader.selectScene(qb::PXLMEDIA_SNAKE);
    loader.setPaths(SUBDIV_STAGE_DATA, m.write.path() + "/");
    ASSERT_TRUE(loader.loadScene(qb::kFullScene));
    ASSERT_NE(loader.scene(), nullptr);
    ASSERT_FALSE(loader.scene()->m_mesh3s.empty());
    const PXL::Mesh3& skinned = *loader.scene()->m_mesh3s.front();
    CCIndexTable& snake = m.scene.meshTables(0);
    ASSERT_NO_THROW(subdiv::appendSkinning(snake, skinned));
    ASSERT_EQ(snake.boneWeight.size(), snake.position.size());
    ASSERT_EQ(snake.boneIndex.size(), 4 * snake.position.size());
    int moving = 0;
    for (std::size_t j = 0; j < snake.position.size(); ++j) {
        const PXL::Vector4D& w = snake.boneWeight[j];
        EXPECT_FLOAT_EQ(w.x + w.y + w.z + w.w, 1.0f) << "vertex " << j;
        // Index 31 is what appendStaticSkinning assigns to a mesh that does not move, so the bones
        // of the animated mesh have to stay below it.
        for (int b = 0; b < 4; ++b) EXPECT_LT(snake.boneIndex[4 * j + b], 31) << "vertex " << j;
        moving += snake.boneIndex[4 * j] > 0;
    }
    EXPECT_GT(moving, 0) << "the snake follows more than its first bone";

    // a control vertex the scene does not hold is refused, not skipped
    CCIndexTable moved = m.scene.meshTables(1);
    // Both arrays start empty, so the size check further down is not affected by earlier skinning
    // entries.
    moved.boneWeight.clear();
    moved.boneIndex.clear();
    EXPECT_THROW(subdiv::appendSkinning(moved, skinned), std::runtime_error);
    subdiv::appendStaticSkinning(moved);
    ASSERT_EQ(moved.boneIndex.size(), 4 * moved.position.size());
    EXPECT_EQ(moved.boneIndex.front(), 31);
    EXPECT_EQ(moved.boneWeight.back().x, 1.0f);
}

TEST(SubdivMedia, ControlMeshesAreClosedAndSubdivide)
{
    StagedMeshes m;
    const char* names[] = {"snake", "trunk"};
    for (int i = 0; i < 2; ++i) {
        const CCIndexTable& t = m.scene.meshTables(i);
        const CCSubdivParams& p = m.scene.params()[i];
        ASSERT_GT(p.faceCount, 0) << names[i];
        EXPECT_EQ(t.faceEdge.size(), t.faceVertex.size()) << names[i] << ": every side has its edge";
        // An edge takes two entries in this list and closes two face sides, so the list is as long
        // as the number of corners only if the mesh has no open border. For a cube that is 2 * 12
        // = 24.
        EXPECT_EQ(int(t.edgeVertexList.size()), p.cornerCount) << names[i] << ": every side is paired once";
        subdivtest::expectConsistent(t, t.position, names[i]);
        // A separate builder works on a copy of the tables and needs no scene for the CPU step.
        // The tables in the scene stay at level 0, which is what writeTableCache has to store
        // later.
        CCSubdivTableBuilder builder;
        builder.tableA() = t;
        builder.subdivideCpu(2);
        const CCIndexTable& out = builder.tableA();
        EXPECT_EQ(int(out.position.size()), p.levelVertexCount) << names[i];
        EXPECT_EQ(int(out.faceOffset.size()), p.levelFaceCount) << names[i];
        subdivtest::expectConsistent(out, out.position, std::string(names[i]) + " level 2");
    }
    EXPECT_EQ(m.scene.params()[1].vertexBase, m.scene.params()[0].levelVertexCount);
    m.scene.writeTableCache();
    // A new scene is used so that the read starts from the files just written and from the staged
    // control meshes, without tables left in memory.
    CCSubdivScene cached;
    cached.setPaths(SUBDIV_STAGE_DATA, m.write.path() + "/");
    EXPECT_NO_THROW(cached.readTableCache()) << "the tables pass the cache reader's check";
    EXPECT_FALSE(m.scene.skydomeTables().triangleIndex.empty());
    EXPECT_EQ(m.scene.skydome().texture(0).format(), qb::Image::RGB8);
    EXPECT_EQ(m.scene.controlMesh(0).texture(SubDivMesh::Displacement).format(), qb::Image::GREY8);
}
