#pragma once

#include <cstdint>
#include <vector>

#include "qb/image.h"
#include "qb/work_size.h"
#include "subdiv/cc_index_table.h"

namespace qb {
class BaseBuffer;
}

// The compute-API-neutral base of the subdivision calculators: the interface the host drives
// in a fixed order, the data every implementation shares, and the work-group tuning and batch
// calibration. The host deletes a calculator through its concrete type.
class QB_CCSubdivCalculator {
public:
    // One step: every mesh from its level-0 tables to its level, enqueued on the device.
    virtual void subdivide() = 0;
    // Device context, queue, program and kernels; then the work-group candidates.
    virtual void init() = 0;
    // One step of mesh 0 with every kernel at the candidate, adding each kernel group's
    // microseconds to its counter.
    virtual void measureKernels(int candidate, std::uint32_t& copyUs, std::uint32_t& othersUs, std::uint32_t& subdivUs,
                                std::uint32_t& tableUs) = 0;
    virtual int maxWorkGroupSize() = 0;
    // 32 matrices of 16 floats for the mesh's skinning.
    virtual void uploadBoneMatrices(const float* host, int mesh) = 0;
    virtual void reserved(void*) = 0;
    // The subdivided result of all meshes into host arrays sized V, V, V, V and 6 F.
    virtual void readResults(qb::math::Vector4* positions, qb::math::Vector4* normals, qb::math::Vector4* tangents,
                             PXL::Vector2D* texCoords, std::int32_t* indices) = 0;
    virtual void synchronize() = 0;
    virtual void mapResources() = 0;
    virtual void unmapResources() = 0;
    virtual void createResourceBuffers() = 0;
    virtual void createComputeBuffers() = 0;
    virtual void releaseResourceBuffers() = 0;
    virtual void releaseComputeBuffers() = 0;

    void setMeshInfos(std::vector<CCSubdivParams>* infos) { meshInfos = infos; }
    void setMeshTables(std::vector<CCIndexTable>* tables) { meshTables = tables; }
    // Keeps the image and one float per pixel, byte / 255 (a grey image: one byte a pixel).
    void setDisplacementMap(const qb::Image* image);
    void setGraphicsBuffers(bool useInterop, qb::BaseBuffer* positions, qb::BaseBuffer* indices, qb::BaseBuffer* normals,
                            qb::BaseBuffer* tangents, qb::BaseBuffer* texCoords);

    // One-dimensional sizes 16, 32, ... below the device's largest group (2^(4+i) for
    // i < floorLog2(max) - 4); a device whose largest group is below 32 gets that one size alone.
    void buildWorkSizeCandidates();
    // The candidate of each kernel group with the smallest average step time (the earlier one
    // on a tie), each candidate measured until its subdivision or table time passes
    // 1000000 / candidates microseconds.
    void tuneWorkSizes();
    // Steps per batch of about 33333 us, measured over at least 200 ms of steps; at least 1.
    unsigned int calibrateBatchCount();
    // Largest and total target-level counts over the meshes, mesh 0's level and which work
    // set is shared with the graphics buffers. Once per calculator.
    void computeBufferSizes();

    const std::vector<qb::WorkSize>& workSizeCandidates() const { return candidates; }
    int copyChoice() const { return copyWorkSize; }
    int othersChoice() const { return othersWorkSize; }
    int subdivChoice() const { return subdivWorkSize; }
    int tableChoice() const { return tableWorkSize; }
    bool sharesSetA() const { return interopA; }
    bool sharesSetB() const { return interopB; }
    const std::vector<float>& displacementValues() const { return displacement; }

protected:
    QB_CCSubdivCalculator() = default;
    ~QB_CCSubdivCalculator() = default;

    std::vector<CCSubdivParams>* meshInfos = nullptr;
    std::vector<CCIndexTable>* meshTables = nullptr;
    const qb::Image* displacementImage = nullptr;
    std::vector<float> displacement;
    std::vector<qb::WorkSize> candidates;
    int copyWorkSize = 0, othersWorkSize = 0, subdivWorkSize = 0, tableWorkSize = 0;
    bool interop = false;
    qb::BaseBuffer* positionBuffer = nullptr;
    qb::BaseBuffer* indexBuffer = nullptr;
    qb::BaseBuffer* normalBuffer = nullptr;
    qb::BaseBuffer* texCoordBuffer = nullptr;
    qb::BaseBuffer* tangentBuffer = nullptr;
    int maxFaces = 0, maxEdges = 0, maxVertices = 0;
    int totalFaces = 0, totalVertices = 0;
    int level0 = 0;
    bool interopA = false, interopB = false;
};

// How often a positive value can be halved before it reaches 1; 0 for 1 (and below).
int floorLog2(int value);
