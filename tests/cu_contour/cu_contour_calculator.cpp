#include "cu_contour_calculator.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <utility>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/exception.h"

namespace {

using Size = std::array<std::int32_t, 3>;

// The whole volume's extent.
CUDA_MEMCPY3D volumeCopy(const Size& size)
{
    CUDA_MEMCPY3D copy{};
    copy.WidthInBytes = static_cast<std::size_t>(size[0]) * sizeof(float);
    copy.Height = static_cast<std::size_t>(size[1]);
    copy.Depth = static_cast<std::size_t>(size[2]);
    return copy;
}

// Between host memory of tight rows and slices and an array; the host side names its pitch
// and slice height, which CUDA needs for more than one row and slice.
CUDA_MEMCPY3D volumeUpload(const Size& size, const float* host, CUarray array)
{
    CUDA_MEMCPY3D copy = volumeCopy(size);
    copy.srcMemoryType = CU_MEMORYTYPE_HOST;
    copy.srcHost = host;
    copy.srcPitch = copy.WidthInBytes;
    copy.srcHeight = copy.Height;
    copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.dstArray = array;
    return copy;
}

CUDA_MEMCPY3D volumeDownload(const Size& size, CUarray array, float* host)
{
    CUDA_MEMCPY3D copy = volumeCopy(size);
    copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.srcArray = array;
    copy.dstMemoryType = CU_MEMORYTYPE_HOST;
    copy.dstHost = host;
    copy.dstPitch = copy.WidthInBytes;
    copy.dstHeight = copy.Height;
    return copy;
}

}  // namespace

CU_CONTOURCalculator::~CU_CONTOURCalculator()
{
    for (Volume* v : {&current, &other}) {
        if (interop && v->resource)
            QB_CU_RELEASE(cudaw::cuGraphicsUnregisterResource(v->resource));
        else if (!interop && v->array)
            QB_CU_RELEASE(cudaw::cuArrayDestroy(v->array));
    }
    for (Volume* v : {&V, &S})
        if (v->array) QB_CU_RELEASE(cudaw::cuArrayDestroy(v->array));
}

void CU_CONTOURCalculator::init(qb::cu::Context& computeContext, bool useInterop)
{
    interop = useInterop;
    isCPU = false;
    context = &computeContext;
    stream = context->createStream(0);
    if (!stream) throw qb::Exception("Cannot create stream", __FILE__, __LINE__);

    program = context->getProgram(kProgramName, kModule);
    gauss = kernelOf("gauss3x3x3");
    initLs = kernelOf("init_ls");
    createLs = kernelOf("create_ls");
    updateLs = kernelOf("update_ls");

    createVolume(V);
    const CUDA_MEMCPY3D upload = volumeUpload(volumeSize, volumeData, V.array);
    QB_CU_CHECK(cudaw::cuMemcpy3D(&upload));
    createVolume(S);
    levelSetVolume(current, levelSetTextures[0]);
    levelSetVolume(other, levelSetTextures[1]);

    // The fixed arguments; the grid size and seed are read at each launch.
    const std::int32_t* grid = gridSize.data();
    qb::cu::KernelArgs(gauss).arg(&V.texture).arg(&S.surface).arg(grid).arg(grid + 1).arg(grid + 2);
    qb::cu::KernelArgs(initLs).arg(&current.surface).arg(grid).arg(grid + 1).arg(grid + 2);
    qb::cu::KernelArgs(createLs)
        .arg(&current.texture)
        .arg(&other.surface)
        .arg(&seed.x)
        .arg(&seed.y)
        .arg(&seed.z)
        .arg(&seed.a)
        .arg(&seed.b)
        .arg(&seed.c)
        .arg(grid)
        .arg(grid + 1)
        .arg(grid + 2);
    qb::cu::KernelArgs(updateLs)
        .arg(&current.texture)
        .arg(&other.surface)
        .arg(&S.texture)
        .arg(grid)
        .arg(grid + 1)
        .arg(grid + 2);

    acquireGLObjects();
    initLevelSet();
    releaseGLObjects();
    if (candidates.empty()) workGroupCandidates(kCandidateLimit);
}

qb::cu::Kernel* CU_CONTOURCalculator::kernelOf(const char* name)
{
    qb::cu::Kernel* kernel = program->getKernel(name);
    if (!kernel)
        throw qb::Exception(std::string("[CU_CONTOURCalculator] kernel ") + name + " missing from module " +
                                kProgramName,
                            __FILE__, __LINE__);
    return kernel;
}

void CU_CONTOURCalculator::createVolume(Volume& v)
{
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    descriptor.Width = static_cast<std::size_t>(volumeSize[0]);
    descriptor.Height = static_cast<std::size_t>(volumeSize[1]);
    descriptor.Depth = static_cast<std::size_t>(volumeSize[2]);
    descriptor.Format = CU_AD_FORMAT_FLOAT;
    descriptor.NumChannels = 1;
    // the kernels write every array through a surface object, which needs load/store access
    descriptor.Flags = CUDA_ARRAY3D_SURFACE_LDST;
    QB_CU_CHECK(cudaw::cuArray3DCreate(&v.array, &descriptor));
    createViews(v);
}

void CU_CONTOURCalculator::createViews(Volume& v)
{
    CUDA_RESOURCE_DESC resource{};
    resource.resType = CU_RESOURCE_TYPE_ARRAY;
    resource.res.array.hArray = v.array;
    QB_CU_CHECK(cudaw::cuSurfObjectCreate(&v.surface, &resource));
    CUDA_TEXTURE_DESC texture{};
    std::fill(std::begin(texture.addressMode), std::end(texture.addressMode), CU_TR_ADDRESS_MODE_CLAMP);
    texture.filterMode = CU_TR_FILTER_MODE_POINT;
    QB_CU_CHECK(cudaw::cuTexObjectCreate(&v.texture, &resource, &texture, nullptr));
}

void CU_CONTOURCalculator::levelSetVolume(Volume& v, std::uint32_t texture)
{
    if (!interop) return createVolume(v);
    // surface objects are made on the mapped array: the registration asks for load/store
    QB_CU_CHECK(cudaw::cuGraphicsGLRegisterImage(&v.resource, texture, GL_TEXTURE_3D,
                                                 CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST));
    QB_CU_CHECK(cudaw::cuGraphicsMapResources(1, &v.resource, stream->handle()));
    QB_CU_CHECK(cudaw::cuGraphicsSubResourceGetMappedArray(&v.array, v.resource, 0, 0));
    createViews(v);
    QB_CU_CHECK(cudaw::cuGraphicsUnmapResources(1, &v.resource, stream->handle()));
}

void CU_CONTOURCalculator::map(bool on)
{
    if (!interop) return;
    for (Volume* v : {&current, &other}) {
        if (on)
            QB_CU_CHECK(cudaw::cuGraphicsMapResources(1, &v->resource, stream->handle()));
        else
            QB_CU_CHECK(cudaw::cuGraphicsUnmapResources(1, &v->resource, stream->handle()));
    }
    QB_CU_CHECK(stream->synchronize());
}

void CU_CONTOURCalculator::acquireGLObjects() { map(true); }

void CU_CONTOURCalculator::releaseGLObjects() { map(false); }

void CU_CONTOURCalculator::syncImages()
{
    const CUDA_MEMCPY3D download = volumeDownload(volumeSize, current.array, readBack);
    QB_CU_CHECK(cudaw::cuMemcpy3D(&download));
}

void CU_CONTOURCalculator::compute()
{
    const qb::WorkSize local = candidates.at(selected);
    for (std::int32_t i = 0; i < iterations; ++i) {
        launch(updateLs, local);
        swapLevelSets();
    }
    QB_CU_CHECK(stream->synchronize());
}

void CU_CONTOURCalculator::initLevelSet()
{
    launch(gauss, fixedLocal());
    QB_CU_CHECK(stream->synchronize());
    launch(initLs, fixedLocal());
    QB_CU_CHECK(stream->synchronize());
    for (const LSSegSeed& s : kLSSegSeeds) addSeed(s.x, s.y, s.z, s.a, s.b, s.c);
    QB_CU_CHECK(stream->synchronize());
}

void CU_CONTOURCalculator::addSeed(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a, std::int32_t b,
                                   std::int32_t c)
{
    seed = LSSegSeed{x, y, z, a, b, c}.scaled(scale);
    QB_CU_CHECK(stream->synchronize());
    launch(createLs, fixedLocal());
    QB_CU_CHECK(stream->synchronize());
    swapLevelSets();
}

qb::WorkSize CU_CONTOURCalculator::global() const
{
    return qb::WorkSize(static_cast<std::uint64_t>(gridSize[0]), static_cast<std::uint64_t>(gridSize[1]),
                        static_cast<std::uint64_t>(gridSize[2]));
}

qb::WorkSize CU_CONTOURCalculator::fixedLocal() const
{
    return qb::WorkSize(static_cast<std::uint64_t>(localSize[0]), static_cast<std::uint64_t>(localSize[1]),
                        static_cast<std::uint64_t>(localSize[2]));
}

void CU_CONTOURCalculator::launch(qb::cu::Kernel* kernel, const qb::WorkSize& local)
{
    QB_CU_CHECK(stream->launch(kernel, global(), local));
}

// The kernels' argument pointers name current and other, so they follow the swap.
void CU_CONTOURCalculator::swapLevelSets()
{
    std::swap(current, other);
    swapTextureNames();
}
