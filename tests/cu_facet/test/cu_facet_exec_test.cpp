// The CUDA subdivision calculator on the executing test driver (the PTX module's CUDA C
// source run as CUDA) against the processor's subdivision of the same mesh set.
#include <gtest/gtest.h>

#include <cmath>

#include "cu_facet_calculator.h"
#include "facet_staged_set.h"
#include "qb/cu/environment.h"
#include "qb/resources.h"
#include "subdiv_reference/cc_reference.h"

using qb::math::Vector4;

namespace {

// Positions differ from the reference only by the order of float operations (the device may
// fuse multiply-adds): well below the scene's 1e-2 detail at a scale of about 10.
constexpr float kTolerance = 2e-4f;

using facet_exec::StagedSet;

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
