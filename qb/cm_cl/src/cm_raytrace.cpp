#include "qb/cm_cl/cm_raytrace.h"

#include <limits>

#include "lx/log.h"
#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cm_common/kd_arrays_check.h"
#include "qb/exception.h"
#include "qb/scene/scene_loader.h"
#include "qb/timer.h"

namespace cm {

using qb::WorkSize;
using qb::cl::Buffer;
using qb::cl::KernelArgs;

const char* const CM_Raytrace::kIntersectProgram = "raytrace_intersect";
const char* const CM_Raytrace::kCommonProgram = "raytrace_common";

namespace {

constexpr const char* kFolder = "src_cl/raytrace_common/";
constexpr std::int64_t kCameraBytes = 80;
constexpr std::int64_t kSecondInputBytes = 64;
constexpr float kTuningParameter = 0.1f;

[[noreturn]] void refuse(const std::string& what, const char* file, int line)
{
    throw qb::Exception("[CM_Raytrace] Error: " + what, file, line);
}

qb::cl::Kernel* kernelOf(qb::cl::Program* program, const char* name)
{
    const auto& kernels = program->kernels();
    const auto found = kernels.find(name);
    if (found == kernels.end()) refuse(std::string("kernel ") + name + " missing from its program", __FILE__, __LINE__);
    return found->second.get();
}

template <class T>
std::uint64_t bytesOf(const std::vector<T>& array)
{
    return std::uint64_t(array.size()) * sizeof(T);
}

}  // namespace

CM_Raytrace::CM_Raytrace() : kdWorkSizes_(1), kdexWorkSizes_(1), bvhWorkSizes_(1) {}

CM_Raytrace::~CM_Raytrace() = default;

std::vector<std::string> CM_Raytrace::intersectSources()
{
    return qb::cl::withKernelDialect({std::string(kFolder) + "rt_types.cl", std::string(kFolder) + "rt_texturing.cl",
                                      std::string(kFolder) + "rt_intersect.cl"});
}

std::vector<std::string> CM_Raytrace::commonSources()
{
    return qb::cl::withKernelDialect({std::string(kFolder) + "rt_types.cl", std::string(kFolder) + "rt_common.cl"});
}

void CM_Raytrace::setParameters(qb::SceneLoader* loader, std::int32_t width, std::int32_t height, bool packTextures,
                                bool primaryRays, bool extendedIntersection, float extendedParameter, bool meshUpdate,
                                bool extraBuffers, bool secondInput)
{
    setParameters(&loader->meshInfo(), &loader->geometry(), width, height, packTextures, primaryRays,
                  extendedIntersection, extendedParameter, meshUpdate, extraBuffers, secondInput);
}

void CM_Raytrace::setParameters(qb::SceneDesc* desc, qb::SceneGeometry* geometry, std::int32_t width,
                                std::int32_t height, bool packTextures, bool primaryRays, bool extendedIntersection,
                                float extendedParameter, bool meshUpdate, bool extraBuffers, bool secondInput)
{
    desc_ = desc;
    geometry_ = geometry;
    width_ = width;
    height_ = height;
    packTextures_ = packTextures;
    primaryRays_ = primaryRays;
    extendedIntersection_ = extendedIntersection;
    extendedParameter_ = extendedParameter;
    meshUpdate_ = meshUpdate;
    extraBuffers_ = extraBuffers;
    secondInput_ = secondInput;
}

void CM_Raytrace::checkSettings() const
{
    if (!desc_ || !geometry_) refuse("no scene set", __FILE__, __LINE__);
    if (meshUpdate_) refuse("mesh update is not available", __FILE__, __LINE__);
    if (extendedIntersection_ && !packTextures_)
        refuse("the extended intersection reads the mask textures, which only packed textures provide", __FILE__,
               __LINE__);
    if (width_ < 0 || height_ < 0) refuse("negative ray grid size", __FILE__, __LINE__);
    const std::string kd = qb::cm::checkKdTreeArrays(*geometry_);
    if (!kd.empty()) refuse("kd-tree: " + kd, __FILE__, __LINE__);
}

void CM_Raytrace::loadPrograms(qb::cl::Context* context, qb::cl::CommandQueue* queue, qb::cl::MemoryObjectList* list)
{
    setup(context, queue, extra);
    memoryList_ = list;
    if (kdTriangleFloats_ >= 0) qb::cm::resizeTriangles(*geometry_, std::size_t(kdTriangleFloats_), 0);
    checkSettings();
    isCpuDevice_ = qb::cl::isCPUDevice(context->device(0));
    buildPrograms();
    destroyBuffers();
    packScene();
    uploadScene();
    allocateBuffers();
}

void CM_Raytrace::buildPrograms()
{
    qb::cl::Program* intersect = context->createProgram(kIntersectProgram, intersectSources(), qb::cl::BuildOptions());
    intersectKD_ = kernelOf(intersect, "intersectScene_KDTree");
    intersectKDEX_ = kernelOf(intersect, "intersectScene_KDTreeEX");
    intersectBVH_ = kernelOf(intersect, "intersectScene_BVH");
    qb::cl::Program* common = context->createProgram(kCommonProgram, commonSources(), qb::cl::BuildOptions());
    clearHits_ = kernelOf(common, "clearHitRecords");
    primaryRaysKernel_ = kernelOf(common, "generatePrimaryRays");
}

void CM_Raytrace::packScene()
{
    qb::cm::packScene(*desc_, *geometry_, packTextures_, packed_);
    sceneBytes_ = packed_.sceneBytes;
    if (kdTriangleFloats_ < 0) kdTriangleFloats_ = std::int64_t(geometry_->tris.size());
    const std::size_t room = 12 * std::size_t(packed_.dynamicTriangleCount);
    qb::cm::resizeTriangles(*geometry_, std::size_t(kdTriangleFloats_), room);
    sceneBytes_ += qb::cm::kdTreeBytes(*geometry_);
}

Buffer* CM_Raytrace::upload(std::uint64_t bytes, const void* data)
{
    // an empty array still gets a buffer (OpenCL has none of size 0), zero-filled
    static const std::uint8_t kZeros[16] = {};
    if (bytes == 0) {
        bytes = sizeof kZeros;
        data = kZeros;
    }
    Buffer* buffer =
        qb::cl::createBuffer(*memoryList_, context, bytes, const_cast<void*>(data), queue, CL_MEM_READ_WRITE);
    created_.push_back(buffer);
    return buffer;
}

void CM_Raytrace::uploadScene()
{
    if (primaryRays_) cameraBuffer_ = upload(kCameraBytes, nullptr);
    if (secondInput_) secondInputBuffer_ = upload(kSecondInputBytes, nullptr);
    positionBuffer_ = upload(bytesOf(packed_.positions), packed_.positions.data());
    normalBuffer_ = upload(bytesOf(packed_.normals), packed_.normals.data());
    texCoordBuffer_ = upload(bytesOf(packed_.texCoords), packed_.texCoords.data());
    tangentBuffer_ = upload(bytesOf(packed_.tangents), packed_.tangents.data());
    if (packTextures_) {
        diffuseTexelBuffer_ = upload(bytesOf(packed_.texels[qb::cm::kPackedDiffuse]), packed_.texels[0].data());
        normalTexelBuffer_ = upload(bytesOf(packed_.texels[qb::cm::kPackedNormal]), packed_.texels[1].data());
        maskTexelBuffer_ = upload(bytesOf(packed_.texels[qb::cm::kPackedMask]), packed_.texels[2].data());
        triangleMeshIdBuffer_ = upload(bytesOf(packed_.triangleMeshIds), packed_.triangleMeshIds.data());
        meshTextureBuffer_ = upload(bytesOf(packed_.meshTextures), packed_.meshTextures.data());
    }
    const std::size_t room = 12 * std::size_t(packed_.dynamicTriangleCount);
    qb::cm::resizeTriangles(*geometry_, std::size_t(kdTriangleFloats_), 2 * room);
    qb::SceneGeometry& g = *geometry_;
    sceneBoxBuffer_ = upload(sizeof(qb::KDAABB), g.kdAABB.data());
    kdNodeBuffer_ = upload(bytesOf(g.kdNodePool), g.kdNodePool.data());
    kdTriRegistryBuffer_ = upload(bytesOf(g.kdTriRegistry), g.kdTriRegistry.data());
    kdNodeTriIdBuffer_ = upload(bytesOf(g.kdNodeTriId), g.kdNodeTriId.data());
    kdNodeBoxBuffer_ = upload(bytesOf(g.kdNodeAABBpp), g.kdNodeAABBpp.data());
    kdRopeBuffer_ = upload(bytesOf(g.kdNodeRope), g.kdNodeRope.data());
    triangleBuffer_ = upload(bytesOf(g.tris), g.tris.data());
}

void CM_Raytrace::allocateBuffers()
{
    const std::uint64_t pixels = std::uint64_t(width_) * std::uint64_t(height_);
    auto workBuffer = [&](std::uint64_t bytes, bool deviceOnly) {
        Buffer* b = deviceOnly ? qb::cl::createDeviceOnlyBuffer(*memoryList_, context, bytes, CL_MEM_READ_WRITE)
                               : qb::cl::createBuffer(*memoryList_, context, bytes, CL_MEM_READ_WRITE);
        created_.push_back(b);
        return b;
    };
    workBytes_ = 0;
    if (extraBuffers_ && pixels != 0) {
        extraHitBuffer_ = workBuffer(16 * pixels, true);
        extraValueBuffer_ = workBuffer(4 * pixels, true);
    }
    if (primaryRays_ && pixels != 0) {
        rayBuffer_ = workBuffer(32 * pixels, false);
        rayValueBuffer_ = workBuffer(4 * pixels, false);
        hitBuffer_ = workBuffer(16 * pixels, false);
        workBytes_ += 32 * std::int64_t(pixels);
    }
    workBytes_ += (16 + 4 + 16 + 96) * std::int64_t(pixels);
}

void CM_Raytrace::destroyBuffers()
{
    for (Buffer* b : created_) {
        if (b == rayBuffer_) rayBuffer_ = nullptr;
        if (b == rayValueBuffer_) rayValueBuffer_ = nullptr;
        if (b == hitBuffer_) hitBuffer_ = nullptr;
        memoryList_->destroy(b);
    }
    created_.clear();
}

void CM_Raytrace::setInputs(Buffer* rays, Buffer* rayValues, Buffer* hits, const WorkSize& range,
                            const void* cameraBlock, const void* secondBlock)
{
    if (rays) rayBuffer_ = rays;
    if (rayValues) rayValueBuffer_ = rayValues;
    if (hits) hitBuffer_ = hits;
    rayRange_ = range;
    cameraBlock_ = cameraBlock;
    secondBlock_ = secondBlock;
    if (primaryRays_ && cameraBlock && cameraBuffer_)
        QB_CL_CHECK(queue->enqueueWriteBuffer(cameraBuffer_, true, 0, kCameraBytes, cameraBlock));
    if (secondInput_ && secondBlock && secondInputBuffer_)
        QB_CL_CHECK(queue->enqueueWriteBuffer(secondInputBuffer_, true, 0, kSecondInputBytes, secondBlock));
}

const CM_Raytrace::Outputs& CM_Raytrace::outputs()
{
    outputs_ = {&packed_.texCoords, &packed_.tangents, &packed_.normals, &packed_.positions};
    return outputs_;
}

WorkSize CM_Raytrace::firstLocalSize(const WorkSize& range)
{
    if (range.dims() == 1) return WorkSize(64);
    if (range.dims() == 2) return WorkSize(8, 8);
    return WorkSize();
}

WorkSize CM_Raytrace::intersectionLocalSize(const WorkSize& range, const WorkSize& tuned)
{
    if (range.dims() == 1) return WorkSize(tuned.x() * tuned.y());
    if (range.dims() == 2) return tuned;
    return WorkSize();
}

std::vector<WorkSize> CM_Raytrace::tuningCandidates(std::uint64_t maxWorkGroupSize)
{
    std::vector<WorkSize> candidates;
    if (maxWorkGroupSize >= 128) candidates.insert(candidates.end(), {WorkSize(16, 8), WorkSize(8, 16)});
    if (maxWorkGroupSize >= 64) candidates.push_back(WorkSize(8, 8));
    if (maxWorkGroupSize >= 32) candidates.insert(candidates.end(), {WorkSize(8, 4), WorkSize(4, 8)});
    return candidates;
}

cl_int CM_Raytrace::setIntersectionArgs(float extendedParameter)
{
    KernelArgs kd(intersectKD_);
    kd.arg(rayValueBuffer_).arg(rayBuffer_).arg(triangleBuffer_).arg(sceneBoxBuffer_).arg(kdNodeBuffer_);
    kd.arg(kdTriRegistryBuffer_).arg(kdNodeTriIdBuffer_).arg(kdNodeBoxBuffer_).arg(kdRopeBuffer_).arg(hitBuffer_);
    if (!extendedIntersection_) return kd.status();
    KernelArgs ex(intersectKDEX_);
    ex.arg(extendedParameter).arg(rayValueBuffer_).arg(rayBuffer_).arg(triangleBuffer_).arg(texCoordBuffer_);
    ex.arg(triangleMeshIdBuffer_).arg(meshTextureBuffer_).arg(maskTexelBuffer_).arg(sceneBoxBuffer_);
    ex.arg(kdNodeBuffer_).arg(kdTriRegistryBuffer_).arg(kdNodeTriIdBuffer_).arg(kdNodeBoxBuffer_).arg(kdRopeBuffer_);
    ex.arg(hitBuffer_);
    cl_int status = kd.status();
    qb::cl::keepFirstError(status, ex.status());
    return status;
}

void CM_Raytrace::run()
{
    if (!rayBuffer_ || !rayValueBuffer_ || !hitBuffer_) refuse("no ray, ray value or hit buffer set", __FILE__, __LINE__);
    const WorkSize first = firstLocalSize(rayRange_);
    QB_CL_CHECK(KernelArgs(clearHits_).arg(hitBuffer_).status());
    QB_CL_CHECK(queue->enqueueNDRange(clearHits_, rayRange_, first));
    if (primaryRays_) {
        QB_CL_CHECK(KernelArgs(primaryRaysKernel_).arg(cameraBuffer_).arg(rayValueBuffer_).arg(rayBuffer_).status());
        QB_CL_CHECK(queue->enqueueNDRange(primaryRaysKernel_, rayRange_, first));
    }
    QB_CL_CHECK(setIntersectionArgs(extendedParameter_));
    if (extendedIntersection_)
        QB_CL_CHECK(queue->enqueueNDRange(intersectKDEX_, rayRange_, kdexLocalSize_));
    else
        QB_CL_CHECK(queue->enqueueNDRange(intersectKD_, rayRange_, intersectionLocalSize(rayRange_, kdLocalSize_)));
}

void CM_Raytrace::tuneKernel(qb::cl::Kernel* kernel, std::vector<WorkSize>& candidates, WorkSize& best,
                             const char* label, float extendedParameter)
{
    const WorkSize grid{std::uint64_t(width_), std::uint64_t(height_)};
    std::uint32_t bestTime = std::numeric_limits<std::uint32_t>::max();
    int bestIndex = -1;
    QB_CL_CHECK(setIntersectionArgs(extendedParameter));
    auto pair = [&](const WorkSize& local) {
        cl_int status = queue->enqueueNDRange(clearHits_, grid, WorkSize(8, 8));
        qb::cl::keepFirstError(status, queue->enqueueNDRange(kernel, grid, local));
        return status;
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        best = candidates[i];
        cl_int status = pair(best);
        qb::cl::keepFirstError(status, queue->finish());
        QB_CL_CHECK(status);
        qb::Timer timer;
        timer.reset();
        timer.start();
        status = CL_SUCCESS;
        for (int r = 0; r < 3; ++r) qb::cl::keepFirstError(status, pair(best));
        QB_CL_CHECK(status);
        QB_CL_CHECK(queue->finish());
        timer.stop();
        const std::uint32_t elapsed = std::uint32_t(timer.elapsedUs());
        lx::log::logf(lx::log::kInfo, (std::string("tune ") + label + " %s x %s").c_str(), best.x(), best.y());
        lx::log::logf(lx::log::kInfo, "\t%s ms", float(elapsed) / 1000.0f);
        if (elapsed < bestTime) {
            bestTime = elapsed;
            bestIndex = int(i);
        }
    }
    if (bestIndex >= 0) best = candidates[std::size_t(bestIndex)];
    lx::log::logf(lx::log::kInfo, (std::string("best ") + label + " %s x %s").c_str(), best.x(), best.y());
    lx::log::logf(lx::log::kInfo, "\n");
}

void CM_Raytrace::tuneWorkGroups()
{
    if (isCpuDevice_) return;
    if (!candidatesListed_) {
        for (auto [kernel, list] : {std::pair{intersectKD_, &kdWorkSizes_}, std::pair{intersectKDEX_, &kdexWorkSizes_},
                                    std::pair{intersectBVH_, &bvhWorkSizes_}}) {
            const std::vector<WorkSize> more = tuningCandidates(kernel->maxWorkGroupSize());
            list->insert(list->end(), more.begin(), more.end());
        }
        candidatesListed_ = true;
    }
    QB_CL_CHECK(KernelArgs(clearHits_).arg(hitBuffer_).status());
    if (primaryRays_) {
        QB_CL_CHECK(KernelArgs(primaryRaysKernel_).arg(cameraBuffer_).arg(rayValueBuffer_).arg(rayBuffer_).status());
        QB_CL_CHECK(queue->enqueueNDRange(primaryRaysKernel_, WorkSize(std::uint64_t(width_), std::uint64_t(height_)),
                                          WorkSize(8, 8)));
    }
    QB_CL_CHECK(queue->finish());
    tuneKernel(intersectKD_, kdWorkSizes_, kdLocalSize_, "wgsKD", kTuningParameter);
    if (extendedIntersection_) tuneKernel(intersectKDEX_, kdexWorkSizes_, kdexLocalSize_, "wgsKDEX", kTuningParameter);
}

}  // namespace cm
