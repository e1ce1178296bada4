// The CUDA subdivision calculator on the executing test driver (the PTX module's CUDA C
// source run as CUDA) against the processor's subdivision of the same mesh set.
#include <gtest/gtest.h>

#include <cmath>

#include "cu_facet_calculator.h"
#include "cudaw/cudaw.h"
#include "facet_staged_set.h"
#include "qb/cu/environment.h"
#include "qb/cu/memory.h"
#include "qb/resources.h"
#include "subdiv_fixtures.h"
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
    ~CuFacetExecTest() override { release(); }

    // A new calculator over the mesh set, through one step of every mesh (host copies).
    void subdivide(CCSubdivScene& scene, const qb::Image& displacement, const float* bones)
    {
        calculator = std::make_unique<CU_CCSubdivCalculator>();
        calculator->setMeshInfos(&scene.params());
        calculator->setMeshTables(&scene.meshTablesList());
        calculator->setDisplacementMap(&displacement);
        calculator->setGraphicsBuffers(false, nullptr, nullptr, nullptr, nullptr, nullptr);
        qb::cu::Environment::instance()->createContexts();
        qb::cu::Environment::instance()->setCurrentDevice(0);  // as the CUDA test base does
        calculator->init();
        calculator->createResourceBuffers();
        calculator->createComputeBuffers();
        if (bones) calculator->uploadBoneMatrices(bones, 0);
        calculator->subdivide();
        calculator->synchronize();
    }
    void release()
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

// The first count elements of a device buffer.
template <typename T>
std::vector<T> download(const qb::cu::Buffer* b, std::size_t count)
{
    std::vector<T> out(count);
    EXPECT_LE(count * sizeof(T), b->size);
    EXPECT_EQ(cudaw::cuMemcpyDtoH(out.data(), b->devicePointer, std::min<std::size_t>(count * sizeof(T), b->size)),
              CUDA_SUCCESS);
    return out;
}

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
        subdivide(set.scene, set.scene.controlMesh(0).texture(SubDivMesh::Displacement), set.bones.data());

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
        release();
    }
}

// Creases from the corner weights of a cube of eight shared corners (corner i at x = -1 when
// bit 0 of i is clear, y by bit 1, z by bit 2), the cube as both meshes, at levels 1 to 3:
// the device's points equal the processor's, and the last mesh's final tables carry the same
// sharpness, sharp counts and sharp edges.
TEST_F(CuFacetExecTest, CreasedMeshesSubdivideAsTheProcessorDoes)
{
    struct Case {
        const char* name;
        float weights[8];
        bool flatBottom;   // the z = -1 face inside its crease stays flat
        bool fixedCorner;  // corner 0 keeps its place
    };
    const Case cases[] = {
        // the bottom face's edges of sharpness 2, the top face's of -1 (midpoint rule, no sharp count)
        {"weights 2 and 2, negative sharpness", {2, 2, 2, 2, -2, -2, -2, -2}, true, false},
        // means of 0.95 truncate to sharpness 0: all smooth
        {"weights 1.5 and 0.4", {1.5f, 0.4f, 0.4f, 1.5f, 0, 0, 0, 0}, false, false},
        // three sharp edges at corner 0
        {"a corner of three sharp edges", {2, 2, 2, -1, 2, -1, -1, -1}, false, true},
    };
    for (const Case& c : cases)
        for (int level = 1; level <= 3; ++level) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            CCIndexTable cube = subdivtest::Table(subdivtest::Cube(false));
            for (int i = 0; i < 8; ++i) cube.position[i].w = c.weights[i];
            CCSubdivScene scene;
            scene.meshTables(0) = cube;
            scene.meshTables(1) = cube;
            for (CCSubdivParams& p : scene.params()) p.level = level;
            CCSubdivTableBuilder builder;
            builder.setScene(&scene);
            builder.countElements();
            builder.buildTables();
            builder.computeLevelSizes();
            const qb::Image displacement(64, 64, qb::Image::GREY8);
            subdivide(scene, displacement, nullptr);

            const CCSubdivParams& last = scene.params()[1];
            const int V = last.vertexBase + last.levelVertexCount;
            std::vector<Vector4> positions(V), normals(V), tangents(V);
            std::vector<PXL::Vector2D> uvs(V);
            std::vector<std::int32_t> indices(6 * std::size_t(last.faceBase + last.levelFaceCount));
            calculator->readResults(positions.data(), normals.data(), tangents.data(), uvs.data(), indices.data());
            const subdiv_reference::MeshSetResult r = subdiv_reference::subdivideMeshSet(
                scene.meshTablesList(), scene.params(), nullptr, &calculator->displacementValues());
            EXPECT_EQ(indices, r.indices);
            // a level-1 mesh makes fewer vertices than its place in the shared buffers holds
            float worst = 0;
            for (int i = 0; i < 2; ++i)
                for (int v = 0; v < r.finalVertexCount[i]; ++v) {
                    const std::size_t at = std::size_t(scene.params()[i].vertexBase + v);
                    worst = std::max(worst, distance(positions[at], r.positions[at]));
                }
            EXPECT_LT(worst, kTolerance) << "positions";

            // a creased face keeps to its plane, the fixed corner to its place
            int onBottom = 0, atCorner = 0;
            for (int v = 0; v < r.finalVertexCount[1]; ++v) {
                const Vector4& p = positions[std::size_t(last.vertexBase + v)];
                onBottom += std::fabs(p.z + 1.0f) < 1e-5f;
                atCorner += distance(Vector4(p.x, p.y, p.z, 0), Vector4(-1, -1, -1, 0)) < 1e-5f;
            }
            if (c.flatBottom) EXPECT_EQ(onBottom, ((1 << level) + 1) * ((1 << level) + 1)) << "vertices at z = -1";
            EXPECT_EQ(atCorner, c.fixedCorner ? 1 : 0) << "the corner of three sharp edges";

            CCIndexTable cur = scene.meshTables(1), next;
            for (int j = 0; j < level; ++j) {
                CCSubdivTableBuilder::levelStep(cur, next);
                std::swap(cur, next);
            }
            const CU_CCSubdivCalculator::Set& out = *calculator->output();
            EXPECT_EQ(download<float>(out.slot[EdgeSharpness], cur.edgeSharpness.size()), cur.edgeSharpness);
            EXPECT_EQ(download<std::int32_t>(out.slot[VertexSharpCount], cur.vertexSharpCount.size()),
                      cur.vertexSharpCount);
            std::vector<std::int32_t> sharpEdges;
            for (const subdiv_int::int2& e : cur.vertexSharpEdges) sharpEdges.insert(sharpEdges.end(), {e.x, e.y});
            EXPECT_EQ(download<std::int32_t>(out.slot[VertexSharpEdges], sharpEdges.size()), sharpEdges);

            release();
        }
}
