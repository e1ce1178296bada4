#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/cm_cl/compute_module.h"
#include "clew/clew.h"
#include "qb/cm_common/raytrace_module.h"
#include "qb/cm_common/scene_packing.h"
#include "qb/scene/mesh_description.h"
#include "qb/scene/scene_arrays.h"
#include "qb/work_size.h"

namespace qb {
class SceneLoader;
namespace cl {
class Buffer;
class Kernel;
}  // namespace cl
}  // namespace qb

namespace cm {

// Intersects a batch of rays with a static triangle scene through its kd-tree and writes
// one hit record per ray (layouts in qb/cm_common/ray_records.h); with primaryRays it owns
// the ray buffers and makes camera rays over the width x height grid first. With meshUpdate
// it also builds the kernels that move the moving meshes into world space and into the
// triangle array (rt_meshupdate.cl); it launches none of them itself.
// Use: construct, setParameters, loadPrograms, then per pass setInputs, optionally
// tuneWorkGroups, and run. Failed OpenCL calls throw CLException; a scene whose kd-tree
// arrays or mesh description do not hold together, or settings the module cannot serve,
// throw qb::Exception "[CM_Raytrace] Error: ..." from loadPrograms.
class CM_Raytrace : public ComputeModule, public qb::cm::RaytraceParameters {
public:
    // The outputs: the packed host vertex streams (valid once loadPrograms ran).
    struct Outputs {
        const std::vector<qb::cm::Float2>* texCoords = nullptr;
        const std::vector<qb::cm::Float4>* tangents = nullptr;
        const std::vector<qb::cm::Float4>* normals = nullptr;
        const std::vector<qb::cm::Float4>* positions = nullptr;
    };

    CM_Raytrace();
    ~CM_Raytrace() override;


    // Builds the programs, checks and packs the scene, uploads it and creates the work
    // buffers. Calling it again builds the buffers anew from the same scene.
    void loadPrograms(qb::cl::Context* context, qb::cl::CommandQueue* queue, qb::cl::MemoryObjectList* list) override;
    // Buffers given (non-null) replace the module's; the range and the two blocks are
    // stored; the blocks are uploaded (blocking) when the module has their buffers.
    void setInputs(qb::cl::Buffer* rays, qb::cl::Buffer* rayValues, qb::cl::Buffer* hits, const qb::WorkSize& range,
                   const void* cameraBlock, const void* secondBlock);
    const Outputs& outputs();

    void run() override;
    // Times the intersection kernels' candidate local sizes over the width x height grid and
    // keeps the fastest; nothing on a CPU device.
    void tuneWorkGroups() override;
    void release() override {}
    bool verify() override { return true; }
    std::int32_t deviceBytes() override { return std::int32_t(sceneBytes_ + workBytes_); }

    // The local sizes of a pass over `range`: the clear's (and the camera rays') and the
    // intersection's, from the tuned intersection size.
    static qb::WorkSize firstLocalSize(const qb::WorkSize& range);
    static qb::WorkSize intersectionLocalSize(const qb::WorkSize& range, const qb::WorkSize& tuned);
    // The tuning candidates for a kernel of that maximum work-group size, after the default.
    static std::vector<qb::WorkSize> tuningCandidates(std::uint64_t maxWorkGroupSize);

    // Device objects, for the calculators that read them and for tests.
    qb::cl::Buffer* rayBuffer() const { return rayBuffer_; }
    qb::cl::Buffer* rayValueBuffer() const { return rayValueBuffer_; }
    qb::cl::Buffer* hitBuffer() const { return hitBuffer_; }
    qb::cl::Buffer* positionBuffer() const { return scene_.positions; }
    qb::cl::Buffer* normalBuffer() const { return scene_.normals; }
    qb::cl::Buffer* triangleBuffer() const { return scene_.triangles; }
    const qb::WorkSize& kdLocalSize() const { return kdLocalSize_; }
    // The mesh-update kernels; null without meshUpdate.
    qb::cl::Kernel* skinVertsKernel() const { return skinVerts_; }
    qb::cl::Kernel* rigidVertsKernel() const { return rigidVerts_; }
    qb::cl::Kernel* trianglesKernel() const { return vertsToTris_; }
    bool isCpuDevice() const { return isCpuDevice_; }
    std::int64_t sceneBytes() const { return sceneBytes_; }
    std::int64_t workBytes() const { return workBytes_; }
    const qb::cm::PackedScene& packed() const { return packed_; }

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
    cl_int setIntersectionArgs(float extendedParameter);
    void tuneKernel(qb::cl::Kernel* kernel, std::vector<qb::WorkSize>& candidates, qb::WorkSize& best,
                    const char* label, float extendedParameter);


    bool isCpuDevice_ = false;
    qb::WorkSize rayRange_;
    qb::WorkSize kdLocalSize_, kdexLocalSize_, bvhLocalSize_;
    std::vector<qb::WorkSize> kdWorkSizes_, kdexWorkSizes_, bvhWorkSizes_;
    bool candidatesListed_ = false;
    qb::cl::MemoryObjectList* memoryList_ = nullptr;
    std::int64_t sceneBytes_ = 0;
    std::int64_t workBytes_ = 0;
    std::int64_t kdTriangleFloats_ = -1;  // the kd-tree's own part of the triangle array
    const void* cameraBlock_ = nullptr;
    const void* secondBlock_ = nullptr;
    Outputs outputs_;
    qb::cm::PackedScene packed_;

    qb::cl::Kernel* intersectKD_ = nullptr;
    qb::cl::Kernel* intersectKDEX_ = nullptr;
    qb::cl::Kernel* intersectBVH_ = nullptr;
    qb::cl::Kernel* clearHits_ = nullptr;
    qb::cl::Kernel* primaryRaysKernel_ = nullptr;
    qb::cl::Kernel* skinVerts_ = nullptr;
    qb::cl::Kernel* rigidVerts_ = nullptr;
    qb::cl::Kernel* vertsToTris_ = nullptr;

    // module-created buffers (owned by the list), and the ones a pass uses
    std::vector<qb::cl::Buffer*> created_;
    qb::cl::Buffer* rayBuffer_ = nullptr;
    qb::cl::Buffer* rayValueBuffer_ = nullptr;
    qb::cl::Buffer* hitBuffer_ = nullptr;
    qb::cl::Buffer* extraHitBuffer_ = nullptr;
    qb::cl::Buffer* extraValueBuffer_ = nullptr;
    qb::cm::SceneBuffers<qb::cl::Buffer> scene_;
};

}  // namespace cm
