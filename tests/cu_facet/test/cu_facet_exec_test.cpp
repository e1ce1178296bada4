// The CUDA subdivision calculator on the executing test driver (the PTX module's kernels run
// as OpenCL C on PoCL) against the processor's subdivision of the same mesh set.
#include <gtest/gtest.h>

#include <cmath>

#include "cu_facet_calculator.h"
#include "pxl/pxl_mesh3.h"
#include "qb/cu/environment.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/temp_folder.h"
#include "subdiv/cc_skinning.h"
#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"
#include "subdiv_reference/cc_reference.h"

using qb::math::Vector4;

namespace {

// Positions differ from the reference only by the order of float operations (the device may
// fuse multiply-adds): well below the scene's 1e-2 detail at a scale of about 10.
constexpr float kTolerance = 2e-4f;

// The staged snake and trunk with their tables and the snake's skinning from the scene, as
// the host prepares them, and 32 bone matrices that bend and move the snake.
struct StagedSet {
    qb::testing::TempFolder write{"facet exec"};
    CCSubdivScene scene;
    CCSubdivTableBuilder builder;
    std::vector<float> bones;

    StagedSet(int snakeLevel, int trunkLevel)
    {
        scene.load(FACET_DATA_DIR, write.path() + "/", snakeLevel, trunkLevel);
        scene.loadControlMeshes();
        builder.setScene(&scene);
        builder.countElements();
        builder.buildTables();
        builder.computeLevelSizes();
        qb::SceneLoader loader;
        loader.selectScene(qb::PXLMEDIA_SNAKE);
        loader.setPaths(FACET_DATA_DIR, write.path() + "/");
        loader.loadScene(qb::kFullScene);
        subdiv::appendSkinning(scene.meshTables(0), *loader.scene()->m_mesh3s.front());
        subdiv::appendStaticSkinning(scene.meshTables(1));
        bones.assign(16 * 32, 0.0f);
        for (int b = 0; b < 32; ++b) {
            const float a = 0.05f * float(b % 7);  // a turn about y and a lift per bone
            float* m = &bones[16 * b];
            m[0] = std::cos(a), m[2] = -std::sin(a), m[5] = 1, m[8] = std::sin(a), m[10] = std::cos(a), m[15] = 1;
            m[13] = 0.03f * float(b);
        }
    }
};

class CuFacetExecTest : public ::testing::Test {
protected:
    CuFacetExecTest() { qb::Resources::instance().setReadPath(FACET_DATA_DIR); }
    ~CuFacetExecTest() override
    {
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
    }
    std::unique_ptr<CU_CCSubdivCalculator> calculator;
};

float distance(const Vector4& a, const Vector4& b) { return qb::math::length(a - b); }

}  // namespace

TEST_F(CuFacetExecTest, SubdividedVerticesEqualTheProcessorsAtEveryLevelTheDescriptorsUse)
{
    struct Case {
        const char* name;
        int snake, trunk;
    };
    // the default levels (4, 2), the two descriptors' (3, 3) and (5, 5), and levels of
    // different parity (3, 2)
    const Case cases[] = {{"snake 4, trunk 2", 4, 2}, {"snake 3, trunk 3", 3, 3}, {"snake 5, trunk 5", 5, 5},
                          {"snake 3, trunk 2", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagedSet set(c.snake, c.trunk);
        calculator = std::make_unique<CU_CCSubdivCalculator>();
        calculator->setMeshInfos(&set.scene.params());
        calculator->setMeshTables(&set.scene.meshTablesList());
        calculator->setDisplacementMap(&set.scene.controlMesh(0).texture(SubDivMesh::Displacement));
        calculator->setGraphicsBuffers(false, nullptr, nullptr, nullptr, nullptr, nullptr);
        qb::cu::Environment::instance()->createContexts();
        qb::cu::Environment::instance()->setCurrentDevice(0);  // as the CUDA test base does
        calculator->init();
        calculator->createResourceBuffers();
        calculator->createComputeBuffers();
        calculator->uploadBoneMatrices(set.bones.data(), 0);
        calculator->subdivide();
        calculator->synchronize();

        int V = 0, F = 0;
        for (const CCSubdivParams& p : set.scene.params()) V += p.levelVertexCount, F += p.levelFaceCount;
        std::vector<Vector4> positions(V), normals(V), tangents(V);
        std::vector<PXL::Vector2D> uvs(V);
        std::vector<std::int32_t> indices(6 * std::size_t(F));
        calculator->readResults(positions.data(), normals.data(), tangents.data(), uvs.data(), indices.data());

        const subdiv_reference::MeshSetResult r = subdiv_reference::subdivideMeshSet(
            set.scene.meshTablesList(), set.scene.params(), set.bones.data(), &calculator->displacementValues());
        EXPECT_EQ(indices, r.indices) << "the triangle lists of both meshes";
        for (int i = 0; i < 2; ++i) {
            const CCSubdivParams& p = set.scene.params()[i];
            float worst = 0, worstNormal = 0, worstUv = 0;
            for (int v = p.vertexBase; v < p.vertexBase + r.finalVertexCount[i]; ++v) {
                worst = std::max(worst, distance(positions[v], r.positions[v]));
                worstNormal = std::max(worstNormal, std::max(distance(normals[v], r.normals[v]), distance(tangents[v], r.tangents[v])));
                worstUv = std::max(worstUv, std::fabs(uvs[v].x - r.texCoords[v].x) + std::fabs(uvs[v].y - r.texCoords[v].y));
            }
            EXPECT_LT(worst, kTolerance) << "mesh " << i << " positions";
            EXPECT_LT(worstNormal, kTolerance) << "mesh " << i << " normals and tangents";
            EXPECT_LT(worstUv, kTolerance) << "mesh " << i << " texture coordinates";
        }
        calculator.reset();
        qb::cu::Environment::instance()->releaseContexts();
        qb::cu::Environment::release();
    }
}
