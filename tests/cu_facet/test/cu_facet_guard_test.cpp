// Every subdivision kernel that writes device memory, launched as the calculator launches it
// (its grids and blocks, its argument order) for the snake's step from level 0 to level 1,
// on outputs of exactly what the kernel writes: the level-0 tables for the copies, and for
// each rule and table kernel the part of the level-1 arrays it fills (the face rule the face
// points, the edge rule up to the edge points, ...). A write past them reaches the test
// driver's guard zone and fails the launch. Inputs are the calculator's own step over the
// snake alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cu_facet_calculator.h"
#include "cudaw/cudaw.h"
#include "facet_staged_set.h"
#include "qb/cu/context.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/exec_fixture.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/resources.h"

namespace {

using qb::cu::Buffer;
using qb::cu::KernelArgs;

using Slot = CCTableSlot;
// Floats per vertex of the four attributes, from Position on.
constexpr std::array<std::uint64_t, 4> kAttributeFloats = {4, 2, 4, 4};

// Elements after the inputs of the copies, a guard zone's worth.
constexpr std::size_t kTail = 16;

// The calculator's kernel groups, as it picks their block sizes.
enum Group { Copy, Others, Subdivision, Table };

// Public for the case table.
class FacetGuardCases : public exec_fixture::ExecDriverTest {
public:
    FacetGuardCases() : ExecDriverTest(FACET_DATA_DIR) {}
    using ExecDriverTest::upload;

    void SetUp() override
    {
        ExecDriverTest::SetUp();
        if (HasFatalFailure()) return;
        set = std::make_unique<facet_exec::StagedSet>(1, 1);
        params = {set->scene.params()[0]};
        tables = {set->scene.meshTables(0)};
        calculator = std::make_unique<CU_CCSubdivCalculator>();
        calculator->setMeshInfos(&params);
        calculator->setMeshTables(&tables);
        calculator->setDisplacementMap(&set->scene.controlMesh(0).texture(SubDivMesh::Displacement));
        calculator->setGraphicsBuffers(false, nullptr, nullptr, nullptr, nullptr, nullptr);
        calculator->init();
        calculator->createResourceBuffers();
        calculator->createComputeBuffers();
        calculator->uploadBoneMatrices(set->bones.data(), 0);
        calculator->subdivide();
        calculator->synchronize();
        const CCIndexTable& t = tables[0];
        F = std::int32_t(t.faceOffset.size());
        C = std::int32_t(t.faceVertex.size());
        E = std::int32_t(t.edgeVertices.size());
        V = std::int32_t(t.position.size());
        A = std::int32_t(t.vertexAdjacency.size());
        edgesAndFaces = E + F;
        V1 = F + E + V;
    }
    void TearDown() override
    {
        calculator.reset();
        ExecDriverTest::TearDown();
    }

    // The kernel over `threads` as the calculator launches it: blocks of its group's chosen
    // size, one block more than the threads fill.
    void launch(const char* name, std::int32_t threads, Group group)
    {
        const int chosen[] = {calculator->copyChoice(), calculator->othersChoice(), calculator->subdivChoice(),
                              calculator->tableChoice()};
        const std::uint64_t local = calculator->workSizeCandidates().at(std::size_t(chosen[group])).x();
        const std::uint64_t global = (std::uint64_t(threads) / local + 1) * local;
        EXPECT_EQ(stream->launch(kernel(name), qb::WorkSize(global), qb::WorkSize(local)), CUDA_SUCCESS) << name;
    }
    qb::cu::Kernel* kernel(const char* name) { return context->findProgram("subdiv")->getKernel(name); }

    // The level-0 set (the copies' output, the rules' input) and the level-1 set the step made.
    Buffer* level0(Slot s) const { return calculator->workSet(0).slot[s]; }
    Buffer* level1(Slot s) const { return calculator->workSet(1).slot[s]; }

    // A buffer of `bytes` holding the first bytes of the source.
    Buffer* prefix(Buffer* source, std::uint64_t bytes)
    {
        Buffer* b = qb::cu::createDeviceOnlyBuffer(list, bytes);
        EXPECT_EQ(cudaw::cuMemcpyDtoD(b->devicePointer, source->devicePointer, bytes), CUDA_SUCCESS);
        return b;
    }
    // Four-byte elements: ints or floats.
    Buffer* ints(Buffer* source, std::int64_t count) { return prefix(source, 4 * std::uint64_t(count)); }
    // The four attributes of `vertices` vertices, from the source set's.
    std::array<Buffer*, 4> attributes(Buffer* const* source, std::int64_t vertices)
    {
        std::array<Buffer*, 4> out{};
        for (int a = 0; a < 4; ++a) out[a] = prefix(source[a], 4 * kAttributeFloats[a] * std::uint64_t(vertices));
        return out;
    }
    std::array<Buffer*, 4> level1Attributes(std::int64_t vertices)
    {
        return attributes(&calculator->workSet(1).slot[Position], vertices);
    }

    // The snake's level-0 array as the calculator uploads it, zeros after it: a kernel that
    // copies past its end writes zeros past its output's, not the driver's guard bytes.
    template <typename T>
    Buffer* mesh(std::vector<T> values)
    {
        values.resize(values.size() + kTail);
        return upload(values);
    }

    // The attribute pairs (current, next) of the rule kernels.
    void bindAttributes(KernelArgs& a, const std::array<Buffer*, 4>& next)
    {
        for (int s = 0; s < 4; ++s) a.arg(level0(Slot(Position + s))).arg(next[s]);
    }

    // The staged file of the calculator's module, as the driver reads it.
    std::vector<std::string> modules() const
    {
        return {qb::cu::ptxFilePath(CU_CCSubdivCalculator::kModule, qb::Resources::instance().readPath(),
                                    context->capability)};
    }

    std::unique_ptr<facet_exec::StagedSet> set;  // the snake at level 1
    std::vector<CCSubdivParams> params;
    std::vector<CCIndexTable> tables;
    std::unique_ptr<CU_CCSubdivCalculator> calculator;
    // The snake's level-0 faces, corners, edges, vertices and adjacency entries; its level-1
    // vertices (a point per face, edge and vertex; its level-1 faces are the corners).
    std::int32_t F = 0, C = 0, E = 0, V = 0, A = 0, edgesAndFaces = 0, V1 = 0;
    std::int32_t off = 0, faceBase = 0;  // the snake's first vertex and face
};

using GuardCase = qb_cu_testing::CuGuardCase<FacetGuardCases>;

// The launches of CU_CCSubdivCalculator::subdivideMesh for one level, one case each.
const std::vector<GuardCase>& guardCases()
{
    using T = FacetGuardCases;
    static const std::vector<GuardCase> cases = {
        {"copyFaceNum",
         [](T& t) {
             const CCIndexTable& m = t.tables[0];
             KernelArgs(t.kernel("copyFaceNum"))
                 .arg(t.mesh(m.faceOffset)).arg(t.mesh(m.faceValence)).arg(t.mesh(m.faceVertex)).arg(t.mesh(m.faceEdge))
                 .arg(t.ints(t.level0(FaceOffset), t.F)).arg(t.ints(t.level0(FaceValence), t.F))
                 .arg(t.ints(t.level0(FaceVertex), t.C)).arg(t.ints(t.level0(FaceEdge), t.C)).arg(&t.F);
             t.launch("copyFaceNum", t.F, Copy);
         }},
        {"copyEdgeNum",
         [](T& t) {
             const CCIndexTable& m = t.tables[0];
             KernelArgs(t.kernel("copyEdgeNum"))
                 .arg(t.mesh(m.edgeVertices)).arg(t.mesh(m.edgeFaces)).arg(t.mesh(m.edgeSharpness))
                 .arg(t.ints(t.level0(EdgeVertices), 2 * t.E)).arg(t.ints(t.level0(EdgeFaces), 2 * t.E))
                 .arg(t.ints(t.level0(EdgeSharpness), t.E)).arg(&t.E);
             t.launch("copyEdgeNum", t.E, Copy);
         }},
        {"copyVertexIndexNum",
         [](T& t) {
             KernelArgs(t.kernel("copyVertexIndexNum"))
                 .arg(t.mesh(t.tables[0].vertexAdjacency)).arg(t.ints(t.level0(VertexAdjacency), t.A)).arg(&t.A);
             t.launch("copyVertexIndexNum", t.A, Copy);
         }},
        {"copyVertexNum",
         [](T& t) {
             const CCIndexTable& m = t.tables[0];
             const auto out = t.attributes(&t.calculator->workSet(0).slot[Position], t.V);
             KernelArgs(t.kernel("copyVertexNum"))
                 .arg(t.mesh(m.vertexOffset)).arg(t.mesh(m.vertexValence)).arg(t.mesh(m.vertexSharpEdges))
                 .arg(t.mesh(m.vertexSharpCount))
                 .arg(t.ints(t.level0(VertexOffset), t.V)).arg(t.ints(t.level0(VertexValence), t.V))
                 .arg(t.ints(t.level0(VertexSharpEdges), 2 * t.V)).arg(t.ints(t.level0(VertexSharpCount), t.V))
                 .arg(t.mesh(m.position)).arg(t.mesh(m.texCoord)).arg(t.mesh(m.normal)).arg(t.mesh(m.tangent))
                 .arg(out[0]).arg(out[1]).arg(out[2]).arg(out[3]).arg(&t.off).arg(&t.V);
             t.launch("copyVertexNum", t.V, Copy);
         }},
        {"transform",
         [](T& t) {
             const CCIndexTable& m = t.tables[0];
             const auto out = t.attributes(&t.calculator->workSet(0).slot[Position], t.V);
             KernelArgs(t.kernel("transform"))
                 .arg(&t.off).arg(t.mesh(m.boneIndex)).arg(t.mesh(m.boneWeight)).arg(t.upload(t.set->bones))
                 .arg(t.mesh(m.position)).arg(t.mesh(m.normal)).arg(t.mesh(m.tangent))
                 .arg(out[0]).arg(out[2]).arg(out[3]).arg(&t.V);
             t.launch("transform", t.V, Others);
         }},
        {"ccFaceRule",
         [](T& t) {
             KernelArgs a(t.kernel("ccFaceRule"));
             a.arg(&t.off).arg(&t.F).arg(t.level0(FaceOffset)).arg(t.level0(FaceValence)).arg(t.level0(FaceVertex));
             t.bindAttributes(a, t.level1Attributes(t.F));
             t.launch("ccFaceRule", t.F, Subdivision);
         }},
        {"ccEdgeRule",
         [](T& t) {
             KernelArgs a(t.kernel("ccEdgeRule"));
             a.arg(&t.off).arg(&t.E).arg(&t.F).arg(t.level0(EdgeVertices)).arg(t.level0(EdgeFaces))
                 .arg(t.level0(EdgeSharpness));
             t.bindAttributes(a, t.level1Attributes(t.F + t.E));
             t.launch("ccEdgeRule", t.E, Subdivision);
         }},
        {"ccVertexRule",
         [](T& t) {
             KernelArgs a(t.kernel("ccVertexRule"));
             a.arg(&t.off).arg(&t.V).arg(&t.edgesAndFaces).arg(t.level0(VertexOffset)).arg(t.level0(VertexValence))
                 .arg(t.level0(VertexSharpEdges)).arg(t.level0(VertexSharpCount)).arg(t.level0(VertexAdjacency))
                 .arg(t.level0(EdgeVertices));
             t.bindAttributes(a, t.level1Attributes(t.V1));
             t.launch("ccVertexRule", t.V, Subdivision);
         }},
        {"faceTableUpdate",
         [](T& t) {
             KernelArgs(t.kernel("faceTableUpdate"))
                 .arg(&t.F).arg(&t.E)
                 .arg(t.level0(FaceOffset)).arg(t.level0(FaceValence)).arg(t.level0(FaceVertex)).arg(t.level0(FaceEdge))
                 .arg(t.ints(t.level1(FaceOffset), t.C)).arg(t.ints(t.level1(FaceValence), t.C))
                 .arg(t.ints(t.level1(FaceVertex), 4 * t.C)).arg(t.ints(t.level1(FaceEdge), 4 * t.C))
                 .arg(t.ints(t.level1(VertexOffset), t.F)).arg(t.ints(t.level1(VertexValence), t.F))
                 .arg(t.ints(t.level1(VertexSharpEdges), 2 * t.F)).arg(t.ints(t.level1(VertexSharpCount), t.F))
                 .arg(t.ints(t.level1(VertexAdjacency), 2 * t.C));
             t.launch("faceTableUpdate", t.F, Table);
         }},
        {"edgeTableUpdate",
         [](T& t) {
             KernelArgs(t.kernel("edgeTableUpdate"))
                 .arg(&t.F).arg(&t.E).arg(t.level0(FaceOffset)).arg(t.level0(FaceValence))
                 .arg(t.level1(FaceVertex)).arg(t.ints(t.level1(FaceEdge), 4 * t.C))
                 .arg(t.level0(EdgeVertices)).arg(t.level0(EdgeFaces)).arg(t.level0(EdgeSharpness))
                 .arg(t.ints(t.level1(EdgeVertices), 8 * t.E)).arg(t.ints(t.level1(EdgeFaces), 8 * t.E))
                 .arg(t.ints(t.level1(EdgeSharpness), 4 * t.E))
                 .arg(t.ints(t.level1(VertexOffset), t.edgesAndFaces))
                 .arg(t.ints(t.level1(VertexValence), t.edgesAndFaces))
                 .arg(t.ints(t.level1(VertexSharpEdges), 2 * t.edgesAndFaces))
                 .arg(t.ints(t.level1(VertexSharpCount), t.edgesAndFaces))
                 .arg(t.ints(t.level1(VertexAdjacency), 2 * t.C + 8 * t.E)).arg(t.level1(Position)).arg(&t.off);
             t.launch("edgeTableUpdate", t.E, Table);
         }},
        {"vertexTableUpdate",
         [](T& t) {
             KernelArgs(t.kernel("vertexTableUpdate"))
                 .arg(&t.V).arg(&t.F).arg(&t.E)
                 .arg(t.level0(VertexOffset)).arg(t.level0(VertexValence)).arg(t.level0(VertexSharpEdges))
                 .arg(t.level0(VertexSharpCount)).arg(t.level0(VertexAdjacency))
                 .arg(t.ints(t.level1(VertexOffset), t.V1)).arg(t.ints(t.level1(VertexValence), t.V1))
                 .arg(t.ints(t.level1(VertexSharpEdges), 2 * t.V1)).arg(t.ints(t.level1(VertexSharpCount), t.V1))
                 .arg(t.ints(t.level1(VertexAdjacency), 2 * t.C + 8 * t.E + t.A))
                 .arg(t.level1(EdgeVertices)).arg(t.level1(EdgeFaces))
                 .arg(t.level0(FaceOffset)).arg(t.level0(FaceValence)).arg(t.level0(FaceVertex)).arg(t.level0(FaceEdge))
                 .arg(t.level1(Position)).arg(&t.off);
             t.launch("vertexTableUpdate", t.V, Table);
         }},
        {"vertexShift",
         [](T& t) {
             KernelArgs(t.kernel("vertexShift"))
                 .arg(t.level1(TexCoord)).arg(t.level1(Normal)).arg(t.upload(t.calculator->displacementValues()))
                 .arg(t.prefix(t.level1(Position), 16 * std::uint64_t(t.V1))).arg(&t.V1);
             t.launch("vertexShift", t.V1, Others);
         }},
        {"triangleIndicesCreate",
         [](T& t) {
             KernelArgs(t.kernel("triangleIndicesCreate"))
                 .arg(&t.faceBase).arg(&t.off).arg(t.level1(FaceVertex))
                 .arg(t.ints(t.calculator->triangleIndices(), 6 * t.C)).arg(&t.C);
             t.launch("triangleIndicesCreate", t.C, Others);
         }},
    };
    return cases;
}

TEST_F(FacetGuardCases, NoKernelWritesOutsideItsMemory)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(FacetGuardCases, EveryKernelThatWritesMemoryHasACase)
{
    qb_cu_testing::expectEveryMemoryWriterCovered(modules(), guardCases());
}

}  // namespace
