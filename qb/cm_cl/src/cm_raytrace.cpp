/*
 * Builds the ray-casting kernels, moves a packed scene to the device and runs or tunes
 * intersection passes over it. loadPrograms does the set-up in a fixed order: check the settings,
 * build kernels, drop old buffers, pack, upload, allocate. After that, setInputs stores the ray
 * range and writes the input blocks, and run hands the pass to the shared core with a local size
 * chosen for the device. The created_ list records every buffer the module makes, so that a reload
 * can destroy them without touching buffers the caller supplied.
 */
#include "qb/cm_cl/cm_raytrace.h"

#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"

namespace cm {

using qb::WorkSize;
using qb::cl::Buffer;

const char* const CM_Raytrace::kIntersectProgram = "raytrace_intersect";
const char* const CM_Raytrace::kCommonProgram = "raytrace_common";
const char* const CM_Raytrace::kMeshUpdateProgram = "raytrace_meshupdate";

// The adapter functions that use the OpenCL classes are defined here because the header only
// forward-declares those classes.
RaytraceApi::Status RaytraceApi::argsStatus(const KernelArgs& args) { return args.status(); }

// Only enqueues the kernel; a caller that needs the results finished has to call wait as well.
RaytraceApi::Status RaytraceApi::launch(Queue* queue, Kernel* kernel, const WorkSize& global, const WorkSize& local)
{
    return queue->enqueueNDRange(kernel, global, local);
}

RaytraceApi::Status RaytraceApi::wait(Queue* queue) { return queue->finish(); }

void RaytraceApi::keepFirstError(Status& status, Status next) { qb::cl::keepFirstError(status, next); }

void RaytraceApi::check(Status status, const char* file, int line) { qb::cl::checkError(status, file, line); }

namespace {

constexpr const char* kFolder = "src_cl/raytrace_common/";
constexpr std::int64_t kCameraBytes = qb::cm::SceneBuffers<Buffer>::kCameraBlockBytes;
constexpr std::int64_t kSecondInputBytes = qb::cm::SceneBuffers<Buffer>::kSecondBlockBytes;

// The pointer belongs to the program's kernel map and must not be deleted. A missing name is
// refused here, at load time, instead of surfacing as a null kernel in a later pass.
qb::cl::Kernel* kernelOf(qb::cl::Program* program, const char* name)
{
    const auto& kernels = program->kernels();
    const auto found = kernels.find(name);
    if (found == kernels.end())
        qb::cm::refuse(std::string("kernel ") + name + " missing from its program", __FILE__, __LINE__);
    return found->second.get();
}

}  // namespace

// Each list starts with one default-constructed size, meaning no local size, so tuning also times
// the runtime's own choice. The real candidates are added later, when the kernels' limits are
// known.
CM_Raytrace::CM_Raytrace()
{
    kdWorkSizes_.resize(1);
    kdexWorkSizes_.resize(1);
    bvhWorkSizes_.resize(1);
}

// Frees no device buffers: those in created_ belong to the memory-object list.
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
    // An earlier load left room for moving triangles at the end of the array. It is cut off first,
    // so that the check and the packing see the kd-tree's own triangles again. On the first load
    // the count is still -1 and nothing is cut.
    if (kdTriangleFloats_ >= 0) qb::cm::resizeTriangles(*settings_.geometry, std::size_t(kdTriangleFloats_), 0);
    const std::string fault = qb::cm::settingsFault(settings_, qb::cm::MeshUpdateProgram::Built);
    // Refusing here comes before any program is built or any buffer destroyed.
    if (!fault.empty()) qb::cm::refuse(fault, __FILE__, __LINE__);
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
    // Reset before the early return, so that a reload without meshUpdate does not keep kernels
    // from the previous load.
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
    // Recorded once, before any room is added. With 90 floats and 5 moving triangles the array
    // grows by 60; reading the size again at 150 would count that room as part of the kd-tree.
    if (kdTriangleFloats_ < 0) kdTriangleFloats_ = std::int64_t(g.tris.size());
    const std::size_t room = 12 * std::size_t(packed_.dynamicTriangleCount);
    qb::cm::resizeTriangles(g, std::size_t(kdTriangleFloats_), room);
    sceneBytes_ += qb::cm::kdTreeBytes(g);
}

// Registers the new buffer in created_, which is how destroyBuffers finds it later. The const_cast
// is there because createBuffer takes a non-const pointer.
Buffer* CM_Raytrace::upload(std::uint64_t bytes, const void* data)
{
    Buffer* buffer =
        qb::cl::createBuffer(*memoryList_, context, bytes, const_cast<void*>(data), queue, CL_MEM_READ_WRITE);
    created_.push_back(buffer);
    return buffer;
}

// Needs packScene to have run, since it uses the packed arrays and the recorded float count. The
// room is 24 floats per moving triangle here, so 5 of them ask for 120.
void CM_Raytrace::uploadScene()
{
    const std::size_t room = 12 * std::size_t(packed_.dynamicTriangleCount);
    qb::cm::resizeTriangles(*settings_.geometry, std::size_t(kdTriangleFloats_), 2 * room);
    // the second block is written by setInputs
    scene_.create(settings_, packed_, *settings_.geometry, nullptr,
                  [this](std::uint64_t bytes, const void* data) { return upload(bytes, data); });
}

// Hands the core two ways to make a buffer, device-only and ordinary, both recorded in created_.
// With primaryRays a 64 x 32 grid adds 32 * 2048 = 65536 bytes to the total; the product is formed
// in 64 bits.
void CM_Raytrace::allocateBuffers()
{
    auto created = [this](Buffer* buffer) {
        created_.push_back(buffer);
        return buffer;
    };
    createWorkBuffers(
        [&](std::uint64_t bytes) {
            return created(qb::cl::createDeviceOnlyBuffer(*memoryList_, context, bytes, CL_MEM_READ_WRITE));
        },
        [&](std::uint64_t bytes) {
            return created(qb::cl::createBuffer(*memoryList_, context, bytes, CL_MEM_READ_WRITE));
        });
    // the module's own ray buffers count too
    if (settings_.primaryRays) workBytes_ += 32 * std::int64_t(settings_.width) * std::int64_t(settings_.height);
}

// Clears a ray, value or hit pointer only when it names a buffer of the module, so buffers given
// through setInputs stay in use. The list is emptied afterwards so that no buffer is destroyed
// twice.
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

// A write is skipped when its setting is off, its block is null or its buffer does not exist yet.
void CM_Raytrace::setInputs(Buffer* rays, Buffer* rayValues, Buffer* hits, const WorkSize& range,
                            const void* cameraBlock, const void* secondBlock)
{
    storeInputs(rays, rayValues, hits, range, cameraBlock, secondBlock);
    if (settings_.primaryRays && cameraBlock && scene_.camera)
        QB_CL_CHECK(queue->enqueueWriteBuffer(scene_.camera, true, 0, kCameraBytes, cameraBlock));
    if (settings_.secondInput && secondBlock && scene_.secondInput)
        QB_CL_CHECK(queue->enqueueWriteBuffer(scene_.secondInput, true, 0, kSecondInputBytes, secondBlock));
}

// A range of another dimension gives an empty size, which run takes as a sign to use the ordinary
// local sizes.
WorkSize CM_Raytrace::cpuLocalSize(const WorkSize& range)
{
    if (range.dims() != 1 && range.dims() != 2) return WorkSize();
    return intersectionLocalSize(range, WorkSize(kCpuGroupRays, 1));
}

void CM_Raytrace::run()
{
    // On a CPU both kd-tree kernels get the same small groups; elsewhere the sizes kept by
    // tuneWorkGroups apply.
    const WorkSize cpu = isCpuDevice_ ? cpuLocalSize(rayRange_) : WorkSize();
    if (cpu.dims() != 0)
        runPass(queue, cpu, cpu);
    else
        runPass(queue, kdLocalSize_, kdexLocalSize_);
}

void CM_Raytrace::tuneWorkGroups()
{
    if (isCpuDevice_) return;
    // The candidates are appended only once, otherwise each further tuning would time the same
    // sizes again. The kernels must already be loaded, because each one is asked for its own
    // maximum group size.
    if (!candidatesListed_) {
        for (auto [kernel, list] : {std::pair{intersectKD_, &kdWorkSizes_}, std::pair{intersectKDEX_, &kdexWorkSizes_},
                                    std::pair{intersectBVH_, &bvhWorkSizes_}}) {
            const std::vector<WorkSize> more = tuningCandidates(kernel->maxWorkGroupSize());
            list->insert(list->end(), more.begin(), more.end());
        }
        candidatesListed_ = true;
    }
    tuneIntersection(queue);
}

}  // namespace cm
