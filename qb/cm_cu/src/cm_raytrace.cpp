/*
 * Supplies the CUDA half of ray casting, while the base class orders the passes, binds arguments
 * and compares tuning times through RaytraceApi. loadPrograms must come first: it checks the
 * settings, fetches the kernels, then packs, uploads and allocates, leaving packed_ and scene_
 * filled for later calls. setInputs then names the buffers and the range, and run or
 * tuneWorkGroups works on what it stored. Device objects go into the caller's list, so the
 * destructors here free none of them.
 */
#include "qb/cm_cu/cm_raytrace.h"

#include <limits>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/resources.h"

namespace qb {
namespace cm_cu {

using qb::WorkSize;
using qb::cu::Buffer;

RaytraceApi::Status RaytraceApi::launch(Queue* stream, Kernel* kernel, const WorkSize& global, const WorkSize& local)
{
    // A failed launch throws at this point, so kSuccess is the one value a caller sees; wait, by
    // contrast, hands its status back unthrown.
    QB_CU_CHECK(stream->launch(kernel, global, local));
    return CUDA_SUCCESS;
}

RaytraceApi::Status RaytraceApi::wait(Queue* stream) { return stream->synchronize(); }

void RaytraceApi::check(Status status, const char* file, int line) { qb::cu::checkResult(status, file, line); }

CM_Raytrace::CM_Raytrace() = default;

CM_Raytrace::~CM_Raytrace() = default;

void CM_Raytrace::loadPrograms(qb::cu::Context* context, qb::cu::Stream* stream, qb::cu::MemoryObjectList* list)
{
    // memoryList_ doubles as the loaded flag. It is set after loadKernels, so a load that stopped
    // at a missing kernel can be tried again, while one that failed during packing or upload
    // cannot.
    if (memoryList_) qb::cm::refuse("the scene is loaded once per module", __FILE__, __LINE__);
    const std::string fault = qb::cm::settingsFault(settings_);
    if (!fault.empty()) qb::cm::refuse(fault, __FILE__, __LINE__);
    // setup assigns all three pointers, so extra is passed back in to keep its value.
    setup(context, stream, extra);
    loadKernels();
    memoryList_ = list;
    packScene();
    uploadScene();
    allocateBuffers();
}

void CM_Raytrace::loadKernels()
{
    const std::string readPath = qb::Resources::instance().readPath();
    const std::string intersectFile = readPath + kIntersectFile;
    qb::cu::Program* intersect = context->getProgram(kIntersectProgram, intersectFile);
    intersectKD_ = QB_CU_KERNEL(intersect, kIntersectProgram, "intersectScene_KDTree");
    intersectKDEX_ = QB_CU_KERNEL(intersect, kIntersectProgram, "intersectScene_KDTreeEX");
    // Looked up even when no pass will launch it, so a module lacking the kernel fails the load
    // rather than a later call.
    intersectBVH_ = QB_CU_KERNEL(intersect, kIntersectProgram, "intersectScene_BVH");
    qb::cu::Program* common = context->getProgram(kCommonProgram, readPath + kCommonFile);
    clearHits_ = QB_CU_KERNEL(common, kCommonProgram, "clearHitRecords");
    primaryRaysKernel_ = QB_CU_KERNEL(common, kCommonProgram, "generatePrimaryRays");
}

void CM_Raytrace::packScene()
{
    qb::SceneGeometry& g = *settings_.geometry;
    qb::cm::packScene(*settings_.desc, g, settings_.packTextures, packed_);
    sceneBytes_ = packed_.sceneBytes;
    // Taken before the first resize, so that both resizes start from the same static length.
    const std::size_t kdTriangleFloats = g.tris.size();
    // A triangle takes 12 floats. With 10 moving triangles the bytes are counted at 120 extra
    // floats, and the array then grows to 240 for the upload.
    qb::cm::resizeTriangles(g, kdTriangleFloats, 12 * std::size_t(packed_.dynamicTriangleCount));
    sceneBytes_ += qb::cm::kdTreeBytes(g);
    // the device array holds room for the moving triangles twice over
    qb::cm::resizeTriangles(g, kdTriangleFloats, 24 * std::size_t(packed_.dynamicTriangleCount));
}

Buffer* CM_Raytrace::upload(std::uint64_t bytes, const void* data)
{
    // Null data asks for room only: nothing is copied and the stream is not involved.
    if (!data) return qb::cu::createBuffer(memoryList_, bytes);
    return qb::cu::createBuffer(memoryList_, bytes, const_cast<void*>(data), stream);
}

void CM_Raytrace::uploadScene()
{
    // the second block as stored by an earlier setInputs, if any
    scene_.create(settings_, packed_, *settings_.geometry, secondBlock_,
                  [this](std::uint64_t bytes, const void* data) { return upload(bytes, data); });
}

void CM_Raytrace::allocateBuffers()
{
    // the ray buffers of primaryRays are device-only too
    const auto deviceOnly = [this](std::uint64_t bytes) { return qb::cu::createDeviceOnlyBuffer(memoryList_, bytes); };
    createWorkBuffers(deviceOnly, deviceOnly);
}

void CM_Raytrace::setInputs(Buffer* rays, Buffer* rayValues, Buffer* hits, const WorkSize& range,
                            const void* cameraBlock, const void* secondBlock)
{
    // Stored before the camera check, so a refused camera block still leaves the new buffers and
    // range in place.
    storeInputs(rays, rayValues, hits, range, cameraBlock, secondBlock);
    if (settings_.primaryRays && cameraBlock) {
        if (!scene_.camera) qb::cm::refuse("a camera block before loadPrograms", __FILE__, __LINE__);
        QB_CU_CHECK(stream->writeBuffer(scene_.camera, cameraBlock, false));
    }
}

const std::vector<WorkSize>& CM_Raytrace::tuningCandidates()
{
    // every candidate: no kernel limit applies
    static const std::vector<WorkSize> candidates = qb::cm::tuningCandidates(std::numeric_limits<std::uint64_t>::max());
    return candidates;
}

void CM_Raytrace::run() { runPass(stream, kdLocalSize_, intersectionLocalSize(rayRange_, kdexLocalSize_)); }

void CM_Raytrace::tuneWorkGroups()
{
    // Comes before the appends, so a call refused for want of ray buffers leaves the lists as they
    // were.
    requireRayBuffers();
    // The lists are not cleared first: a second call holds ten entries and times each candidate
    // twice.
    for (std::vector<WorkSize>* list : {&kdWorkSizes_, &kdexWorkSizes_, &bvhWorkSizes_})
        list->insert(list->end(), tuningCandidates().begin(), tuningCandidates().end());
    tuneIntersection(stream);
}

}  // namespace cm_cu
}  // namespace qb
