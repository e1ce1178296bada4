#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/cm_cl/compute_module.h"
#include "clew/clew.h"
#include "qb/cm_common/raytrace_core.h"
#include "qb/cm_common/scene_packing.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"
#include "qb/work_size.h"

namespace qb {
namespace cl {
class Buffer;
class Kernel;
class KernelArgs;
}  // namespace cl
}  // namespace qb

namespace cm {

// The OpenCL side of the ray-casting module's shared passes (qb/cm_common/raytrace_core.h).
struct RaytraceApi {
    using Buffer = qb::cl::Buffer;
    using Kernel = qb::cl::Kernel;
    using KernelArgs = qb::cl::KernelArgs;
    using Queue = qb::cl::CommandQueue;
    using MemoryList = qb::cl::MemoryObjectList;
    using Status = cl_int;
    static constexpr Status kSuccess = CL_SUCCESS;

    static float threshold(const float& value) { return value; }
    static qb::WorkSize noLocalSize() { return qb::WorkSize(); }
    static Status argsStatus(const KernelArgs& args);
    static Status launch(Queue* queue, Kernel* kernel, const qb::WorkSize& global, const qb::WorkSize& local);
    static Status wait(Queue* queue);
    static void keepFirstError(Status& status, Status next);
    static void check(Status status, const char* file, int line);
};

// Intersects a batch of rays with a static triangle scene through its kd-tree and writes
// one hit record per ray (layouts in qb/cm_common/ray_records.h); with primaryRays it owns
// the ray buffers and makes camera rays over the width x height grid first. With meshUpdate
// it also builds the kernels that move the moving meshes into world space and into the
// triangle array (rt_meshupdate.cl); it launches none of them itself.
// Use: construct, setParameters, loadPrograms, then per pass setInputs, optionally
// tuneWorkGroups, and run. Failed OpenCL calls throw CLException; a scene whose kd-tree
// arrays or mesh description do not hold together, or settings the module cannot serve,
// throw qb::Exception "[CM_Raytrace] Error: ..." from loadPrograms.
class CM_Raytrace : public ComputeModule, public qb::cm::RaytraceCore<RaytraceApi> {
public:
    CM_Raytrace();
    ~CM_Raytrace() override;

    // Builds the programs, checks and packs the scene, uploads it and creates the work
    // buffers. Calling it again builds the buffers anew from the same scene.
    void loadPrograms(qb::cl::Context* context, qb::cl::CommandQueue* queue, qb::cl::MemoryObjectList* list) override;
    // Buffers given (non-null) replace the module's; the range and the two blocks are
    // stored; the blocks are uploaded (blocking) when the module has their buffers.
    void setInputs(qb::cl::Buffer* rays, qb::cl::Buffer* rayValues, qb::cl::Buffer* hits, const qb::WorkSize& range,
                   const void* cameraBlock, const void* secondBlock);

    // One pass; on a CPU device the intersections run in groups of cpuLocalSize(range).
    void run() override;
    // Times the intersection kernels' candidate local sizes over the width x height grid and
    // keeps the fastest; nothing on a CPU device.
    void tuneWorkGroups() override;
    void release() override {}
    bool verify() override { return true; }
    std::int32_t deviceBytes() override { return std::int32_t(sceneBytes_ + workBytes_); }

    // The tuning candidates for a kernel of that maximum work-group size, after the default.
    static std::vector<qb::WorkSize> tuningCandidates(std::uint64_t maxWorkGroupSize)
    {
        return qb::cm::tuningCandidates(maxWorkGroupSize);
    }

    // The intersections' local size on a CPU device: kCpuGroupRays rays along x of a 1-D or
    // 2-D range, else none. Small groups keep the chunks the runtime deals to its threads small,
    // so a thread the machine holds up holds little of the pass.
    static constexpr std::uint64_t kCpuGroupRays = 8;
    static qb::WorkSize cpuLocalSize(const qb::WorkSize& range);

    const qb::WorkSize& kdLocalSize() const { return kdLocalSize_; }
    // The mesh-update kernels; null without meshUpdate.
    qb::cl::Kernel* skinVertsKernel() const { return skinVerts_; }
    qb::cl::Kernel* rigidVertsKernel() const { return rigidVerts_; }
    qb::cl::Kernel* trianglesKernel() const { return vertsToTris_; }
    bool isCpuDevice() const { return isCpuDevice_; }

    // The program names and source files.
    static const char* const kIntersectProgram;
    static const char* const kCommonProgram;
    static const char* const kMeshUpdateProgram;
    static std::vector<std::string> intersectSources();
    static std::vector<std::string> commonSources();
    static std::vector<std::string> meshUpdateSources();

private:
    void buildPrograms();
    void packScene();
    void uploadScene();
    void allocateBuffers();
    void destroyBuffers();
    qb::cl::Buffer* upload(std::uint64_t bytes, const void* data);

    bool isCpuDevice_ = false;
    bool candidatesListed_ = false;
    std::int64_t kdTriangleFloats_ = -1;  // the kd-tree's own part of the triangle array

    qb::cl::Kernel* skinVerts_ = nullptr;
    qb::cl::Kernel* rigidVerts_ = nullptr;
    qb::cl::Kernel* vertsToTris_ = nullptr;

    // module-created buffers (owned by the list)
    std::vector<qb::cl::Buffer*> created_;
};

}  // namespace cm
