#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/cm_common/raytrace_module.h"
#include "qb/cm_common/scene_packing.h"
#include "qb/cm_cu/compute_module.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"
#include "qb/work_size.h"

namespace qb {
class SceneLoader;
namespace cu {
class Buffer;
class Kernel;
}  // namespace cu

namespace cm_cu {

// Intersects a batch of rays with a static triangle scene through its kd-tree on CUDA and
// writes one hit record per ray (layouts in qb/cm_common/ray_records.h); with primaryRays it
// owns the ray buffers and makes camera rays over the width x height grid first. The scene is
// packed as the OpenCL module packs it (qb/cm_common).
// Use: construct, setParameters, loadPrograms, then per pass setInputs, optionally
// tuneWorkGroups, and run. Failed driver calls throw qb::cu::CUException; a scene whose
// kd-tree arrays do not hold together and settings the module cannot serve throw
// qb::Exception "[CM_Raytrace] Error: ..." from loadPrograms, kernels missing from their
// modules "kernel <name> missing from module <program>".
class CM_Raytrace : public ComputeModule, public qb::cm::RaytraceParameters {
public:
    struct Outputs {
        const std::vector<qb::cm::Float2>* texCoords = nullptr;
        const std::vector<qb::cm::Float4>* tangents = nullptr;
        const std::vector<qb::cm::Float4>* normals = nullptr;
        const std::vector<qb::cm::Float4>* positions = nullptr;
    };

    static constexpr const char* kIntersectProgram = "rt_intersect";
    static constexpr const char* kIntersectFile = "src_cu/compute_module/rt_intersect.ptx";
    static constexpr const char* kCommonProgram = "rt_common";
    static constexpr const char* kCommonFile = "src_cu/compute_module/rt_common.ptx";

    CM_Raytrace();
    ~CM_Raytrace() override;


    // Loads the two modules, checks and packs the scene, uploads it and creates the work
    // buffers, all in the list. Once per module.
    void loadPrograms(qb::cu::Context* context, qb::cu::Stream* stream, qb::cu::MemoryObjectList* list) override;
    // Buffers given (non-null) replace the module's; the range and both blocks are stored.
    // With primaryRays a camera block is copied into the camera buffer (checked); the second
    // block is uploaded only by loadPrograms.
    void setInputs(qb::cu::Buffer* rays, qb::cu::Buffer* rayValues, qb::cu::Buffer* hits, const qb::WorkSize& range,
                   const void* cameraBlock, const void* secondBlock);
    const Outputs& outputs();

    // Clear, camera rays (primaryRays), intersection: each launch checked.
    void run() override;
    // Appends the five candidates to every list and times the intersection kernels' lists
    // over the width x height grid; the fastest (the earliest of equals) stays in effect.
    void tuneWorkGroups() override;
    void release() override {}
    bool verify() override { return true; }
    std::int32_t deviceBytes() override { return std::int32_t(sceneBytes_ + workBytes_); }

    // The local sizes of a pass over `range`: the clear's (and the camera rays') and the
    // intersection's from the tuned size; (1, 1, 1) for a range of another dimension.
    static qb::WorkSize firstLocalSize(const qb::WorkSize& range);
    static qb::WorkSize intersectionLocalSize(const qb::WorkSize& range, const qb::WorkSize& tuned);
    static const std::vector<qb::WorkSize>& tuningCandidates();

    qb::cu::Buffer* rayBuffer() const { return rayBuffer_; }
    qb::cu::Buffer* rayValueBuffer() const { return rayValueBuffer_; }
    qb::cu::Buffer* hitBuffer() const { return hitBuffer_; }
    qb::cu::Buffer* cameraBuffer() const { return scene_.camera; }
    qb::cu::Buffer* triangleBuffer() const { return scene_.triangles; }
    qb::cu::Buffer* positionBuffer() const { return scene_.positions; }
    qb::cu::Buffer* normalBuffer() const { return scene_.normals; }
    // The scene's device arrays (after loadPrograms).
    const qb::cm::SceneBuffers<qb::cu::Buffer>& sceneBuffers() const { return scene_; }
    // The tuned local sizes (settable, as tuning sets them).
    qb::WorkSize& kdLocalSize() { return kdLocalSize_; }
    qb::WorkSize& kdexLocalSize() { return kdexLocalSize_; }
    const std::vector<qb::WorkSize>& kdWorkSizes() const { return kdWorkSizes_; }
    const std::vector<qb::WorkSize>& kdexWorkSizes() const { return kdexWorkSizes_; }
    const std::vector<qb::WorkSize>& bvhWorkSizes() const { return bvhWorkSizes_; }
    std::int64_t sceneBytes() const { return sceneBytes_; }
    std::int64_t workBytes() const { return workBytes_; }
    const qb::cm::PackedScene& packed() const { return packed_; }

private:
    void loadKernels();
    void packScene();
    void uploadScene();
    void allocateBuffers();
    qb::cu::Buffer* upload(std::uint64_t bytes, const void* data);
    qb::cu::Buffer* workBuffer(std::uint64_t bytes);
    void requireRayBuffers() const;
    void setIntersectionArgs(const float* extendedParameter);
    void tuneKernel(qb::cu::Kernel* kernel, std::vector<qb::WorkSize>& candidates, qb::WorkSize& best,
                    const char* label, const float* extendedParameter);


    qb::WorkSize rayRange_;
    qb::WorkSize kdLocalSize_, kdexLocalSize_, bvhLocalSize_;
    std::vector<qb::WorkSize> kdWorkSizes_, kdexWorkSizes_, bvhWorkSizes_;
    qb::cu::MemoryObjectList* memoryList_ = nullptr;
    std::int64_t sceneBytes_ = 0;
    std::int64_t workBytes_ = 0;
    const void* cameraBlock_ = nullptr;
    const void* secondBlock_ = nullptr;
    Outputs outputs_;
    qb::cm::PackedScene packed_;

    qb::cu::Kernel* intersectKD_ = nullptr;
    qb::cu::Kernel* intersectKDEX_ = nullptr;
    qb::cu::Kernel* intersectBVH_ = nullptr;
    qb::cu::Kernel* clearHits_ = nullptr;
    qb::cu::Kernel* primaryRaysKernel_ = nullptr;

    qb::cu::Buffer* rayBuffer_ = nullptr;
    qb::cu::Buffer* rayValueBuffer_ = nullptr;
    qb::cu::Buffer* hitBuffer_ = nullptr;
    qb::cu::Buffer* extraHitBuffer_ = nullptr;
    qb::cu::Buffer* extraValueBuffer_ = nullptr;
    qb::cm::SceneBuffers<qb::cu::Buffer> scene_;
};

}  // namespace cm_cu
}  // namespace qb
