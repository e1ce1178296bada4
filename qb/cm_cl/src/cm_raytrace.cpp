#include "qb/cm_cl/cm_raytrace.h"

#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/exception.h"
#include "qb/timer.h"

namespace cm {

using qb::WorkSize;
using qb::cl::Buffer;
using qb::cl::KernelArgs;

const char* const CM_Raytrace::kIntersectProgram = "raytrace_intersect";
const char* const CM_Raytrace::kCommonProgram = "raytrace_common";
const char* const CM_Raytrace::kMeshUpdateProgram = "raytrace_meshupdate";

namespace {

constexpr const char* kFolder = "src_cl/raytrace_common/";
constexpr std::int64_t kCameraBytes = qb::cm::SceneBuffers<Buffer>::kCameraBlockBytes;
constexpr std::int64_t kSecondInputBytes = qb::cm::SceneBuffers<Buffer>::kSecondBlockBytes;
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

std::vector<std::string> CM_Raytrace::meshUpdateSources()
{
    return qb::cl::withKernelDialect({std::string(kFolder) + "rt_types.cl", std::string(kFolder) + "rt_utility.cl",
                                      std::string(kFolder) + "rt_meshupdate.cl"});
}

void CM_Raytrace::loadPrograms(qb::cl::Context* context, qb::cl::CommandQueue* queue, qb::cl::MemoryObjectList* list)
{
    setup(context, queue, extra);
    memoryList_ = list;
    if (kdTriangleFloats_ >= 0) qb::cm::resizeTriangles(*settings_.geometry, std::size_t(kdTriangleFloats_), 0);
    const std::string fault = qb::cm::settingsFault(settings_, qb::cm::MeshUpdateProgram::Built);
    if (!fault.empty()) refuse(fault, __FILE__, __LINE__);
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
    skinVerts_ = rigidVerts_ = vertsToTris_ = nullptr;
    if (!settings_.meshUpdate) return;
    qb::cl::Program* meshUpdate =
        context->createProgram(kMeshUpdateProgram, meshUpdateSources(), qb::cl::BuildOptions());
    skinVerts_ = kernelOf(meshUpdate, "skinVertsToWorld");
    rigidVerts_ = kernelOf(meshUpdate, "rigidVertsToWorld");
    vertsToTris_ = kernelOf(meshUpdate, "worldVertsToTris");
}

void CM_Raytrace::packScene()
{
    qb::SceneGeometry& g = *settings_.geometry;
    qb::cm::packScene(*settings_.desc, g, settings_.packTextures, packed_);
    sceneBytes_ = packed_.sceneBytes;
    if (kdTriangleFloats_ < 0) kdTriangleFloats_ = std::int64_t(g.tris.size());
    const std::size_t room = 12 * std::size_t(packed_.dynamicTriangleCount);
    qb::cm::resizeTriangles(g, std::size_t(kdTriangleFloats_), room);
    sceneBytes_ += qb::cm::kdTreeBytes(g);
}

Buffer* CM_Raytrace::upload(std::uint64_t bytes, const void* data)
{
    Buffer* buffer =
        qb::cl::createBuffer(*memoryList_, context, bytes, const_cast<void*>(data), queue, CL_MEM_READ_WRITE);
    created_.push_back(buffer);
    return buffer;
}

void CM_Raytrace::uploadScene()
{
    const std::size_t room = 12 * std::size_t(packed_.dynamicTriangleCount);
    qb::cm::resizeTriangles(*settings_.geometry, std::size_t(kdTriangleFloats_), 2 * room);
    // the second block is written by setInputs
    scene_.create(settings_, packed_, *settings_.geometry, nullptr,
                  [this](std::uint64_t bytes, const void* data) { return upload(bytes, data); });
}

void CM_Raytrace::allocateBuffers()
{
    const std::uint64_t pixels = std::uint64_t(settings_.width) * std::uint64_t(settings_.height);
    auto workBuffer = [&](std::uint64_t bytes, bool deviceOnly) {
        Buffer* b = deviceOnly ? qb::cl::createDeviceOnlyBuffer(*memoryList_, context, bytes, CL_MEM_READ_WRITE)
                               : qb::cl::createBuffer(*memoryList_, context, bytes, CL_MEM_READ_WRITE);
        created_.push_back(b);
        return b;
    };
    workBytes_ = 0;
    if (settings_.extraBuffers && pixels != 0) {
        extraHitBuffer_ = workBuffer(16 * pixels, true);
        extraValueBuffer_ = workBuffer(4 * pixels, true);
    }
    if (settings_.primaryRays && pixels != 0) {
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
    if (settings_.primaryRays && cameraBlock && scene_.camera)
        QB_CL_CHECK(queue->enqueueWriteBuffer(scene_.camera, true, 0, kCameraBytes, cameraBlock));
    if (settings_.secondInput && secondBlock && scene_.secondInput)
        QB_CL_CHECK(queue->enqueueWriteBuffer(scene_.secondInput, true, 0, kSecondInputBytes, secondBlock));
}

const CM_Raytrace::Outputs& CM_Raytrace::outputs()
{
    outputs_ = {&packed_.texCoords, &packed_.tangents, &packed_.normals, &packed_.positions};
    return outputs_;
}

WorkSize CM_Raytrace::firstLocalSize(const WorkSize& range) { return qb::cm::firstLocalSize(range, WorkSize()); }

WorkSize CM_Raytrace::intersectionLocalSize(const WorkSize& range, const WorkSize& tuned)
{
    return qb::cm::intersectionLocalSize(range, tuned, WorkSize());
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
    scene_.kdArgs(kd, rayValueBuffer_, rayBuffer_, hitBuffer_);
    if (!settings_.extendedIntersection) return kd.status();
    KernelArgs ex(intersectKDEX_);
    scene_.kdexArgs(ex, extendedParameter, rayValueBuffer_, rayBuffer_, hitBuffer_);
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
    if (settings_.primaryRays) {
        QB_CL_CHECK(KernelArgs(primaryRaysKernel_).arg(scene_.camera).arg(rayValueBuffer_).arg(rayBuffer_).status());
        QB_CL_CHECK(queue->enqueueNDRange(primaryRaysKernel_, rayRange_, first));
    }
    QB_CL_CHECK(setIntersectionArgs(settings_.extendedParameter));
    if (settings_.extendedIntersection)
        QB_CL_CHECK(queue->enqueueNDRange(intersectKDEX_, rayRange_, kdexLocalSize_));
    else
        QB_CL_CHECK(queue->enqueueNDRange(intersectKD_, rayRange_, intersectionLocalSize(rayRange_, kdLocalSize_)));
}

void CM_Raytrace::tuneKernel(qb::cl::Kernel* kernel, std::vector<WorkSize>& candidates, WorkSize& best,
                             const char* label, float extendedParameter)
{
    const WorkSize grid{std::uint64_t(settings_.width), std::uint64_t(settings_.height)};
    QB_CL_CHECK(setIntersectionArgs(extendedParameter));
    auto pair = [&](const WorkSize& local) {
        cl_int status = queue->enqueueNDRange(clearHits_, grid, WorkSize(8, 8));
        qb::cl::keepFirstError(status, queue->enqueueNDRange(kernel, grid, local));
        return status;
    };
    best = qb::cm::fastestCandidate(
        candidates, label,
        [&](const WorkSize& candidate) {
            best = candidate;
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
            return std::uint32_t(timer.elapsedUs());
        },
        best);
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
    if (settings_.primaryRays) {
        QB_CL_CHECK(KernelArgs(primaryRaysKernel_).arg(scene_.camera).arg(rayValueBuffer_).arg(rayBuffer_).status());
        QB_CL_CHECK(queue->enqueueNDRange(
            primaryRaysKernel_, WorkSize(std::uint64_t(settings_.width), std::uint64_t(settings_.height)), WorkSize(8, 8)));
    }
    QB_CL_CHECK(queue->finish());
    tuneKernel(intersectKD_, kdWorkSizes_, kdLocalSize_, "wgsKD", kTuningParameter);
    if (settings_.extendedIntersection) tuneKernel(intersectKDEX_, kdexWorkSizes_, kdexLocalSize_, "wgsKDEX", kTuningParameter);
}

}  // namespace cm
