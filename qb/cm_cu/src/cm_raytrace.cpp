#include "qb/cm_cu/cm_raytrace.h"

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/resources.h"
#include "qb/timer.h"

namespace qb {
namespace cm_cu {

using qb::WorkSize;
using qb::cu::Buffer;
using qb::cu::KernelArgs;

namespace {

// ray 32 + ray value 4 + hit 16 + hit data 96 bytes per pixel
constexpr std::int64_t kWorkBytesPerPixel = 132;
constexpr float kTuningParameter = 0.1f;
const WorkSize kNoRange(0, 1, 1, 1);

const std::string kFailure = "[CM_Raytrace] Error: ";

}  // namespace

CM_Raytrace::CM_Raytrace()
    : rayRange_(kNoRange), kdLocalSize_(kNoRange), kdexLocalSize_(kNoRange), bvhLocalSize_(kNoRange)
{
}

CM_Raytrace::~CM_Raytrace() = default;

void CM_Raytrace::loadPrograms(qb::cu::Context* context, qb::cu::Stream* stream, qb::cu::MemoryObjectList* list)
{
    if (memoryList_) QB_CU_FAIL(kFailure + "the scene is loaded once per module");
    const std::string fault = qb::cm::settingsFault(settings_);
    if (!fault.empty()) QB_CU_FAIL(kFailure + fault);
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
    const std::size_t kdTriangleFloats = g.tris.size();
    qb::cm::resizeTriangles(g, kdTriangleFloats, 12 * std::size_t(packed_.dynamicTriangleCount));
    sceneBytes_ += qb::cm::kdTreeBytes(g);
    // the device array holds room for the moving triangles twice over
    qb::cm::resizeTriangles(g, kdTriangleFloats, 24 * std::size_t(packed_.dynamicTriangleCount));
}

Buffer* CM_Raytrace::upload(std::uint64_t bytes, const void* data)
{
    if (!data) return qb::cu::createBuffer(memoryList_, bytes);
    return qb::cu::createBuffer(memoryList_, bytes, const_cast<void*>(data), stream);
}

Buffer* CM_Raytrace::workBuffer(std::uint64_t bytes) { return qb::cu::createDeviceOnlyBuffer(memoryList_, bytes); }

void CM_Raytrace::uploadScene()
{
    // the second block as stored by an earlier setInputs, if any
    scene_.create(settings_, packed_, *settings_.geometry, secondBlock_,
                  [this](std::uint64_t bytes, const void* data) { return upload(bytes, data); });
}

void CM_Raytrace::allocateBuffers()
{
    const std::uint64_t pixels = std::uint64_t(settings_.width) * std::uint64_t(settings_.height);
    if (settings_.extraBuffers && pixels != 0) {
        extraHitBuffer_ = workBuffer(16 * pixels);
        extraValueBuffer_ = workBuffer(4 * pixels);
    }
    if (settings_.primaryRays && pixels != 0) {
        rayBuffer_ = workBuffer(32 * pixels);
        rayValueBuffer_ = workBuffer(4 * pixels);
        hitBuffer_ = workBuffer(16 * pixels);
    }
    workBytes_ = kWorkBytesPerPixel * std::int64_t(pixels);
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
    if (settings_.primaryRays && cameraBlock) {
        if (!scene_.camera) QB_CU_FAIL(kFailure + "a camera block before loadPrograms");
        QB_CU_CHECK(stream->writeBuffer(scene_.camera, cameraBlock, false));
    }
}

const CM_Raytrace::Outputs& CM_Raytrace::outputs()
{
    outputs_ = {&packed_.texCoords, &packed_.tangents, &packed_.normals, &packed_.positions};
    return outputs_;
}

WorkSize CM_Raytrace::firstLocalSize(const WorkSize& range)
{
    return qb::cm::firstLocalSize(range, WorkSize(1, 1, 1));
}

WorkSize CM_Raytrace::intersectionLocalSize(const WorkSize& range, const WorkSize& tuned)
{
    return qb::cm::intersectionLocalSize(range, tuned, WorkSize(1, 1, 1));
}

const std::vector<WorkSize>& CM_Raytrace::tuningCandidates()
{
    static const std::vector<WorkSize> candidates = {WorkSize(16, 8), WorkSize(8, 16), WorkSize(8, 8), WorkSize(8, 4),
                                                     WorkSize(4, 8)};
    return candidates;
}

void CM_Raytrace::setIntersectionArgs(const float* extendedParameter)
{
    KernelArgs kd(intersectKD_);
    scene_.kdArgs(kd, rayValueBuffer_, rayBuffer_, hitBuffer_);
    if (!settings_.extendedIntersection) return;
    KernelArgs ex(intersectKDEX_);
    scene_.kdexArgs(ex, extendedParameter, rayValueBuffer_, rayBuffer_, hitBuffer_);
}

void CM_Raytrace::requireRayBuffers() const
{
    if (!rayBuffer_ || !rayValueBuffer_ || !hitBuffer_) QB_CU_FAIL(kFailure + "no ray, ray value or hit buffer set");
}

void CM_Raytrace::run()
{
    requireRayBuffers();
    const WorkSize first = firstLocalSize(rayRange_);
    KernelArgs(clearHits_).arg(hitBuffer_);
    QB_CU_CHECK(stream->launch(clearHits_, rayRange_, first));
    if (settings_.primaryRays) {
        KernelArgs(primaryRaysKernel_).arg(scene_.camera).arg(rayValueBuffer_).arg(rayBuffer_);
        QB_CU_CHECK(stream->launch(primaryRaysKernel_, rayRange_, first));
    }
    setIntersectionArgs(&settings_.extendedParameter);
    if (settings_.extendedIntersection)
        QB_CU_CHECK(stream->launch(intersectKDEX_, rayRange_, intersectionLocalSize(rayRange_, kdexLocalSize_)));
    else
        QB_CU_CHECK(stream->launch(intersectKD_, rayRange_, intersectionLocalSize(rayRange_, kdLocalSize_)));
}

void CM_Raytrace::tuneKernel(qb::cu::Kernel* kernel, std::vector<WorkSize>& candidates, WorkSize& best,
                             const char* label, const float* extendedParameter)
{
    const WorkSize grid(std::uint64_t(settings_.width), std::uint64_t(settings_.height), 1);
    setIntersectionArgs(extendedParameter);
    auto pair = [&] {
        QB_CU_CHECK(stream->launch(clearHits_, grid, WorkSize(8, 8, 1)));
        QB_CU_CHECK(stream->launch(kernel, grid, best));
    };
    best = qb::cm::fastestCandidate(
        candidates, label,
        [&](const WorkSize& candidate) {
            best = candidate;
            pair();
            QB_CU_CHECK(stream->synchronize());
            qb::Timer timer;
            timer.reset();
            timer.start();
            for (int r = 0; r < 3; ++r) pair();
            QB_CU_CHECK(stream->synchronize());
            timer.stop();
            return std::uint32_t(timer.elapsedUs());
        },
        best);
}

void CM_Raytrace::tuneWorkGroups()
{
    requireRayBuffers();
    for (std::vector<WorkSize>* list : {&kdWorkSizes_, &kdexWorkSizes_, &bvhWorkSizes_})
        list->insert(list->end(), tuningCandidates().begin(), tuningCandidates().end());
    KernelArgs(clearHits_).arg(hitBuffer_);
    if (settings_.primaryRays) {
        KernelArgs(primaryRaysKernel_).arg(scene_.camera).arg(rayValueBuffer_).arg(rayBuffer_);
        QB_CU_CHECK(stream->launch(primaryRaysKernel_,
                                   WorkSize(std::uint64_t(settings_.width), std::uint64_t(settings_.height), 1),
                                   WorkSize(8, 8, 1)));
    }
    QB_CU_CHECK(stream->synchronize());
    tuneKernel(intersectKD_, kdWorkSizes_, kdLocalSize_, "wgsKD", &kTuningParameter);
    if (settings_.extendedIntersection) tuneKernel(intersectKDEX_, kdexWorkSizes_, kdexLocalSize_, "wgsKDEX", &kTuningParameter);
}

}  // namespace cm_cu
}  // namespace qb
