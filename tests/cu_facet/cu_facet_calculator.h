#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "subdiv/cc_subdiv_calculator.h"

namespace qb {
namespace cu {
class Buffer;
class Context;
class Kernel;
class MemoryObjectList;
class Program;
class Stream;
}  // namespace cu
}  // namespace qb

// The slots of a mesh's tables or of a work set on the device. The bone slots are the
// skinned mesh's only; a work set leaves them empty.
enum CCTableSlot : int {
    FaceOffset, FaceValence, FaceVertex, FaceEdge, EdgeVertices, EdgeFaces, EdgeSharpness, VertexOffset,
    VertexValence, VertexAdjacency, VertexSharpEdges, Position, TexCoord, Normal, Tangent, BoneWeight, BoneIndex,
    BoneMatrices, VertexSharpCount
};

// The device buffers of one mesh's tables or of one work set, one per CCTableSlot.
template <class Buffer>
struct CCIndexTableBuff {
    static constexpr int kSlots = VertexSharpCount + 1;
    std::array<Buffer*, kSlots> slot{};

    void clear() { slot.fill(nullptr); }
    std::uint64_t byteSize() const
    {
        std::uint64_t bytes = 0;
        for (Buffer* b : slot)
            if (b) bytes += b->size;
        return bytes;
    }
};

// The CUDA subdivision calculator: each step takes every mesh from its level-0 tables (on the
// device once) to its level through a ping-pong pair of work sets, skins the snake first and
// displaces it last, and writes the final vertices and a triangle list into the renderer's
// buffers (registered with CUDA when interop is on). Kernels from the PTX module
// "src_cu/subdiv/subdiv.ptx"; a kernel missing from it fails init. Every driver result is
// checked. A mesh whose level differs in parity from the snake's starts in the other work set,
// so that every mesh ends in the set that is drawn and read back. Used on the test's thread
// with its OpenGL context current.
class CU_CCSubdivCalculator : public QB_CCSubdivCalculator {
public:
    static constexpr const char* kProgram = "subdiv";
    static constexpr const char* kModule = "src_cu/subdiv/subdiv.ptx";
    static constexpr int kBoneBytes = 2048;
    static constexpr int kMaxWorkGroup = 512;

    CU_CCSubdivCalculator();

    void subdivide() override;
    void init() override;
    void measureKernels(int candidate, std::uint32_t& copyUs, std::uint32_t& othersUs, std::uint32_t& subdivUs,
                        std::uint32_t& tableUs) override;
    int maxWorkGroupSize() override { return kMaxWorkGroup; }
    void uploadBoneMatrices(const float* host, int mesh) override;
    void reserved(void*) override {}
    void readResults(qb::math::Vector4* positions, qb::math::Vector4* normals, qb::math::Vector4* tangents,
                     PXL::Vector2D* texCoords, std::int32_t* indices) override;
    void synchronize() override;
    void mapResources() override;
    void unmapResources() override;
    void createResourceBuffers() override;
    void createComputeBuffers() override;
    void releaseResourceBuffers() override {}
    void releaseComputeBuffers() override {}
    virtual ~CU_CCSubdivCalculator();

    using Set = CCIndexTableBuff<qb::cu::Buffer>;
    const Set& workSet(int i) const { return i == 0 ? workSetA : workSetB; }
    const Set* output() const { return outputSet; }
    qb::cu::Buffer* triangleIndices() const { return indexBuffer_; }
    qb::cu::Stream* stream() const { return stream_; }

private:
    // Which kernel group a launch is timed in and tuned for.
    enum Group { Copy, Others, Subdivision, Table };
    struct Timers;

    void loadKernels();
    void launch(qb::cu::Kernel* kernel, int threads, Group group);
    // One mesh through all its levels; with timers, each group synchronised and timed.
    void subdivideMesh(int mesh, Timers* timers);
    Set createSet(const std::array<std::uint64_t, Set::kSlots>& sizes, const std::array<std::uint32_t, 4>& gl,
                  bool shared);

    std::vector<Set> meshBuffers;
    Set workSetA, workSetB;
    qb::cu::Buffer* displacementBuffer = nullptr;
    qb::cu::Buffer* indexBuffer_ = nullptr;
    Set* outputSet = nullptr;
    qb::cu::Kernel *transform_ = nullptr, *copyFaceNum_ = nullptr, *copyEdgeNum_ = nullptr,
                   *copyVertexIndexNum_ = nullptr, *copyVertexNum_ = nullptr, *ccFaceRule_ = nullptr,
                   *ccEdgeRule_ = nullptr, *ccVertexRule_ = nullptr, *faceTableUpdate_ = nullptr,
                   *edgeTableUpdate_ = nullptr, *vertexTableUpdate_ = nullptr, *vertexShift_ = nullptr,
                   *triangleIndicesCreate_ = nullptr;
    qb::cu::Context* context_ = nullptr;
    qb::cu::Stream* stream_ = nullptr;
    qb::cu::MemoryObjectList* memoryObjects_ = nullptr;
    qb::cu::Program* program_ = nullptr;
    int candidate_ = -1;  // measureKernels' candidate for every group; -1: the tuned choices
    // The scalar arguments, bound by address and read at each launch.
    std::int32_t off_ = 0, faces_ = 0, edges_ = 0, vertices_ = 0, edgesAndFaces_ = 0, count_ = 0, faceBase_ = 0;
};
