#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cudaw/cudaw.h"
#include "qb/cm_common/raytrace_core.h"
#include "qb/cm_common/scene_packing.h"
#include "qb/cm_cu/compute_module.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"
#include "qb/work_size.h"

namespace qb {
namespace cu {
class Buffer;
class Kernel;
class KernelArgs;
}  // namespace cu

namespace cm_cu {

// The CUDA side of the ray-casting module's shared passes (qb/cm_common/raytrace_core.h).
// Every launch is checked where it is queued, so launch answers success to the caller.
struct RaytraceApi {
    using Buffer = qb::cu::Buffer;
    using Kernel = qb::cu::Kernel;
    using KernelArgs = qb::cu::KernelArgs;
    using Queue = qb::cu::Stream;
    using MemoryList = qb::cu::MemoryObjectList;
    using Status = CUresult;
    static constexpr Status kSuccess = CUDA_SUCCESS;

    static const float* threshold(const float& value) { return &value; }
    static qb::WorkSize noLocalSize() { return qb::WorkSize(1, 1, 1); }
    // Setting an argument reports nothing.
    static Status argsStatus(const KernelArgs&) { return CUDA_SUCCESS; }
    static Status launch(Queue* stream, Kernel* kernel, const qb::WorkSize& global, const qb::WorkSize& local);
    static Status wait(Queue* stream);
    static void keepFirstError(Status& status, Status next)
    {
        if (status == CUDA_SUCCESS) status = next;
    }
    static void check(Status status, const char* file, int line);
};

// Intersects a batch of rays with a static triangle scene through its kd-tree on CUDA and
// writes one hit record per ray (layouts in qb/cm_common/ray_records.h); with primaryRays it
// owns the ray buffers and makes camera rays over the width x height grid first. The scene is
// packed as the OpenCL module packs it (qb/cm_common).
// Use: construct, setParameters, loadPrograms, then per pass setInputs, optionally
// tuneWorkGroups, and run. Failed driver calls throw qb::cu::CUException; a scene whose
// kd-tree arrays do not hold together and settings the module cannot serve throw
// qb::Exception "[CM_Raytrace] Error: ..." from loadPrograms, kernels missing from their
// modules "kernel <name> missing from module <program>".
class CM_Raytrace : public ComputeModule, public qb::cm::RaytraceCore<RaytraceApi> {
public:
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

    // Clear, camera rays (primaryRays), intersection: each launch checked.
    void run() override;
    // Appends the five candidates to every list and times the intersection kernels' lists
    // over the width x height grid; the fastest (the earliest of equals) stays in effect.
    void tuneWorkGroups() override;
    void release() override {}
    bool verify() override { return true; }
    std::int32_t deviceBytes() override { return std::int32_t(sceneBytes_ + workBytes_); }

    static const std::vector<qb::WorkSize>& tuningCandidates();

    qb::cu::Buffer* cameraBuffer() const { return scene_.camera; }
    // The scene's device arrays (after loadPrograms).
    const qb::cm::SceneBuffers<qb::cu::Buffer>& sceneBuffers() const { return scene_; }
    // The tuned local sizes (settable, as tuning sets them).
    qb::WorkSize& kdLocalSize() { return kdLocalSize_; }
    qb::WorkSize& kdexLocalSize() { return kdexLocalSize_; }
    const std::vector<qb::WorkSize>& kdWorkSizes() const { return kdWorkSizes_; }
    const std::vector<qb::WorkSize>& kdexWorkSizes() const { return kdexWorkSizes_; }
    const std::vector<qb::WorkSize>& bvhWorkSizes() const { return bvhWorkSizes_; }

private:
    void loadKernels();
    void packScene();
    void uploadScene();
    void allocateBuffers();
    qb::cu::Buffer* upload(std::uint64_t bytes, const void* data);
};

}  // namespace cm_cu
}  // namespace qb
