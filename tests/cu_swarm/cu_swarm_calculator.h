#pragma once

#include <cstdint>
#include <string>

#include "nbody/nbody_calculator.h"

namespace qb {
namespace cu {
class Buffer;
class Context;
class Kernel;
class Stream;
}  // namespace cu
}  // namespace qb

// The CUDA back end of the n-body test: each step rebuilds a Barnes-Hut octree on the device
// (bounds, Morton keys, a radix sort of them, the nodes of all levels and their links in three
// passes over chunks of the sorted bodies, centres of mass from the deepest level up), evaluates
// the forces by a tree walk and integrates, all on one stream, over the renderer's body
// buffers (registered with CUDA when interop is on, else copied through the host in
// readResults). Kernels from the data folder's "src_cu/nbody/nbody.ptx". Driver failures
// throw qb::cu::CUException with the call site. Buffers belong to the CUDA environment's
// memory list and go with it.
class CU_SWARMCalculator : public QB_NBodyCalculator {
public:
    static constexpr const char* kModule = "nbody";
    static constexpr const char* kModuleFile = "src_cu/nbody/nbody.ptx";
    static constexpr std::int32_t kBlock = 128;
    // The node passes take the sorted bodies in chunks of kChunkBodies, a thread each, in
    // blocks of kChunkBlock (so do the sort's passes and the chunks' bounds); one block of
    // kScanThreads folds the bounds, places each chunk's nodes and sums the centres of mass
    // of the nodes with children (the kernels' NB_CHUNK_BODIES and NB_SCAN_THREADS).
    static constexpr std::int32_t kChunkBodies = 32;
    static constexpr std::int32_t kChunkBlock = 16;
    static constexpr std::int32_t kScanThreads = 64;
    // The key sort: kKeyPasses stable passes of kDigits digits over chunks of kSortChunk
    // pairs (NB_KEY_PASSES, NB_DIGITS, NB_SORT_CHUNK), ending in mortonKeys; the bounds
    // are found over the same chunks.
    static constexpr std::int32_t kKeyPasses = 4;
    static constexpr std::int32_t kDigits = 256;
    static constexpr std::int32_t kSortChunk = 256;

    CU_SWARMCalculator();

    void initCompute(int reserved, bool interop, const std::string& readPath, const std::string& writePath) override;
    // Creates every buffer and binds the fixed kernel arguments.
    void allocateBuffers();
    void step(float dt) override;
    void warmUp() override;
    qb::math::Vector4 readResults() override;
    void mapBuffers() override;
    void unmapBuffers() override;

    qb::cu::Stream* stream() const { return stream_; }
    qb::cu::Buffer* positions() const { return positionBuffer_; }
    qb::cu::Buffer* velocities() const { return velocityBuffer_; }
    qb::cu::Buffer* forces() const { return forces_; }
    qb::cu::Buffer* nodes() const { return nodes_; }
    qb::cu::Buffer* mortonKeys() const { return mortonKeys_; }
    qb::cu::Buffer* levelTable() const { return levelTable_; }
    qb::cu::Buffer* nodeLinks() const { return nodeLinks_; }
    qb::cu::Buffer* counterA() const { return counterA_; }
    qb::cu::Buffer* counterB() const { return counterB_; }
    qb::cu::Kernel* forceKernel() const { return calculateForces_; }

    // The chunks of the node passes and of the sort, and the threads of a launch over
    // `count` chunks (whole blocks).
    std::uint64_t chunks() const { return std::uint64_t(bodyCount_ + kChunkBodies - 1) / kChunkBodies; }
    std::uint64_t sortChunks() const { return std::uint64_t(bodyCount_ + kSortChunk - 1) / kSortChunk; }
    static std::uint64_t chunkThreads(std::uint64_t count)
    {
        return (count + kChunkBlock - 1) / kChunkBlock * kChunkBlock;
    }

    // The first part of every step: the tree over the current bodies (sorted by key).
    void buildTree();
    // The forces on the current bodies from the tree that buildTree made.
    void calculateForces();

private:
    void loadKernels(qb::cu::Context& context);
    void bindArguments();
    void launch(qb::cu::Kernel* kernel, std::uint64_t globalX, std::uint64_t globalY, std::uint64_t localX);

    qb::cu::Stream* stream_ = nullptr;
    qb::cu::Kernel* findChunkBounds_ = nullptr;
    qb::cu::Kernel* findBounds_ = nullptr;
    qb::cu::Kernel* encodeMortons_ = nullptr;
    qb::cu::Kernel* countDigits_ = nullptr;
    qb::cu::Kernel* scanDigits_ = nullptr;
    qb::cu::Kernel* scatterDigits_ = nullptr;
    qb::cu::Kernel* copySortedBodies_ = nullptr;
    qb::cu::Kernel* countNodes_ = nullptr;
    qb::cu::Kernel* scanNodes_ = nullptr;
    qb::cu::Kernel* writeNodes_ = nullptr;
    qb::cu::Kernel* computeCenterOfMasses_ = nullptr;
    qb::cu::Kernel* calculateForces_ = nullptr;
    qb::cu::Kernel* updateBodies_ = nullptr;


    // Read by the driver at each launch that takes them.
    std::int32_t pass_ = 0;
    float dt_ = 0.0f;

    qb::cu::Buffer* boundsA_ = nullptr;
    qb::cu::Buffer* boundsB_ = nullptr;
    qb::cu::Buffer* focusBuffer_ = nullptr;
    qb::cu::Buffer* mortonKeys_ = nullptr;
    qb::cu::Buffer* sortedKeys_ = nullptr;
    qb::cu::Buffer* digitChunks_ = nullptr;
    qb::cu::Buffer* chunkBounds_ = nullptr;
    qb::cu::Buffer* chunkNodes_ = nullptr;
    qb::cu::Buffer* levelTable_ = nullptr;
    qb::cu::Buffer* buildScratch_ = nullptr;
    qb::cu::Buffer* counterA_ = nullptr;
    qb::cu::Buffer* counterB_ = nullptr;
    qb::cu::Buffer* nodeLinks_ = nullptr;
    qb::cu::Buffer* nodes_ = nullptr;
    qb::cu::Buffer* positionBuffer_ = nullptr;
    qb::cu::Buffer* velocityBuffer_ = nullptr;
    qb::cu::Buffer* forces_ = nullptr;
    qb::cu::Buffer* sortedPositions_ = nullptr;
    qb::cu::Buffer* sortedVelocities_ = nullptr;
};
