#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nbody/nbody_calculator.h"

class CURTM_BitonicMerge_INT;
class CURTM_Scan_INTSUM;
class CURTM_Reduction_F4MINMAX;

namespace qb {
namespace cu {
class Buffer;
class Context;
class Kernel;
class Stream;
}  // namespace cu
}  // namespace qb

// The CUDA back end of the n-body test: each step rebuilds a Barnes-Hut octree on the device
// (bounds, Morton keys, key sort, eleven level passes, links, centres of mass from the
// deepest level up), evaluates the forces by a tree walk and integrates, all on one stream,
// over the renderer's body buffers (registered with CUDA when interop is on, else copied
// through the host in readResults). Kernels from the data folder's "src_cu/nbody/nbody.ptx";
// sort, scan and min/max primitives from the ray-tracing library. Driver failures throw
// qb::cu::CUException with the call site. Buffers belong to the CUDA environment's memory
// list and go with it.
class CU_SWARMCalculator : public QB_NBodyCalculator {
public:
    static constexpr const char* kModule = "nbody";
    static constexpr const char* kModuleFile = "src_cu/nbody/nbody.ptx";
    static constexpr std::int32_t kBlock = 128;
    static constexpr std::int32_t kRangesBlock = 256;
    // BuildNodes runs this fixed grid of blocks of kBlock whatever the body count.
    static constexpr std::int32_t kBuildNodesX = 3840;
    static constexpr std::int32_t kBuildNodesY = 4;

    CU_SWARMCalculator();
    // release().
    ~CU_SWARMCalculator() override;

    void initCompute(int reserved, bool interop, const std::string& readPath, const std::string& writePath) override;
    // Creates every buffer and binds the primitives and the fixed kernel arguments.
    void allocateBuffers();
    void step(float dt) override;
    void warmUp() override;
    qb::math::Vector4 readResults() override;
    void mapBuffers() override;
    void unmapBuffers() override;
    // Releases and deletes the primitives.
    void release();

    qb::cu::Stream* stream() const { return stream_; }
    qb::cu::Buffer* positions() const { return positionBuffer_; }
    qb::cu::Buffer* velocities() const { return velocityBuffer_; }
    qb::cu::Buffer* forces() const { return forces_; }
    qb::cu::Buffer* nodes() const { return nodes_; }
    qb::cu::Buffer* mortonKeys() const { return mortonKeys_; }
    qb::cu::Buffer* levelTable() const { return levelTable_; }
    qb::cu::Buffer* counterB() const { return counterB_; }
    qb::cu::Kernel* forceKernel() const { return calculateForces_; }

    // The first part of every step: the tree over the current bodies (sorted by key).
    void buildTree();
    // The forces on the current bodies from the tree that buildTree made.
    void calculateForces();

private:
    void loadKernels(qb::cu::Context& context);
    void bindArguments();
    void launch(qb::cu::Kernel* kernel, std::uint64_t globalX, std::uint64_t globalY, std::uint64_t localX);

    qb::cu::Stream* stream_ = nullptr;
    qb::cu::Kernel* setZero_ = nullptr;
    qb::cu::Kernel* encodeMortons_ = nullptr;
    qb::cu::Kernel* copySortedBodies_ = nullptr;
    qb::cu::Kernel* calcRanges_ = nullptr;
    qb::cu::Kernel* buildValidList_ = nullptr;
    qb::cu::Kernel* buildNodes_ = nullptr;
    qb::cu::Kernel* linkTree_ = nullptr;
    qb::cu::Kernel* computeCenterOfMasses_ = nullptr;
    qb::cu::Kernel* calculateForces_ = nullptr;
    qb::cu::Kernel* updateBodies_ = nullptr;

    std::unique_ptr<CURTM_BitonicMerge_INT> sort_;
    std::unique_ptr<CURTM_Scan_INTSUM> scan_;
    std::unique_ptr<CURTM_Reduction_F4MINMAX> bounds_;

    // Read by the driver at each launch that takes them.
    std::int32_t level_ = 0;
    float dt_ = 0.0f;

    qb::cu::Buffer* boundsA_ = nullptr;
    qb::cu::Buffer* boundsB_ = nullptr;
    qb::cu::Buffer* focusBuffer_ = nullptr;
    qb::cu::Buffer* mortonKeys_ = nullptr;
    qb::cu::Buffer* levelPairs_ = nullptr;
    qb::cu::Buffer* levelFlags_ = nullptr;
    qb::cu::Buffer* levelRanges_ = nullptr;
    qb::cu::Buffer* levelTable_ = nullptr;
    qb::cu::Buffer* levelCount_ = nullptr;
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
