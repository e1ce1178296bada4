/*
 * Evolves a level set over a voxel volume with OpenCL kernels, on two images that can be shared
 * with OpenGL textures. init builds the kernels and images and runs initLevelSet, which prepares
 * the start state and adds the seeds; compute then runs the update kernel, changing the roles of
 * the two images after each pass. init acquires and releases shared images itself. compute,
 * syncImages and initLevelSet do not, so with interop they belong between acquireGLObjects and
 * releaseGLObjects.
 */
#include "cl_contour_calculator.h"

#include <string>
#include <vector>

#include "qb/cl/base.h"

namespace {

// Every volume and level-set image: one float per voxel.
constexpr qb::ImageFormat kVoxelFormat = qb::ImageFormat::R32F;

}  // namespace

CL_CONTOURCalculator::~CL_CONTOURCalculator() = default;  // the images release themselves

// Reads volumeSize, gridSize, volumeData and levelSetTextures, which therefore need their values
// before this call.
void CL_CONTOURCalculator::init(qb::cl::Context& computeContext, bool useInterop)
{
    context = &computeContext;
    // Falls back to unshared images when the context lacks the sharing extension; the acquire and
    // release calls then do nothing.
    interop = useInterop && context->glSharingExtension;
    // In-order execution lets a kernel rely on the writes of the one enqueued before it, with no
    // events between them.
    queue = context->createCommandQueue(qb::cl::CommandQueue::kInOrder, 0, 0);
    isCPU = qb::cl::isCPUDevice(context->device(0));

    program = context->createProgram(kProgramName, qb::cl::withKernelDialect({kKernelSource}), qb::cl::BuildOptions());
    k_.find([this](const char* name) { return program->kernel(name); });

    const auto w = static_cast<std::uint64_t>(volumeSize[0]), h = static_cast<std::uint64_t>(volumeSize[1]),
               d = static_cast<std::uint64_t>(volumeSize[2]);
    images_.V = std::make_unique<qb::cl::Image3D>(context, CL_MEM_READ_WRITE, kVoxelFormat, w, h, d,
                                                  const_cast<float*>(volumeData), 0u, queue, false);
    images_.S = std::make_unique<qb::cl::Image3D>(context, CL_MEM_READ_WRITE, kVoxelFormat, w, h, d, nullptr, 0u,
                                                  nullptr, false, true);
    // Texture 0 belongs to current and texture 1 to other; swapLevelSets moves images and names
    // together.
    images_.current = levelSetImage(levelSetTextures[0]);
    images_.other = levelSetImage(levelSetTextures[1]);

    // The start-up kernels use the level-set images, and OpenCL must hold shared images before a
    // command touches them.
    acquireGLObjects();
    const std::int32_t W = gridSize[0], H = gridSize[1], D = gridSize[2];
    // The grid size as three arguments from `first` on, each status checked on its own.
    const auto gridArgs = [&](qb::cl::Kernel* kernel, cl_uint first) {
        QB_CL_CHECK(kernel->setArg(first, &W));
        QB_CL_CHECK(kernel->setArg(first + 1, &H));
        QB_CL_CHECK(kernel->setArg(first + 2, &D));
    };
    QB_CL_CHECK(
        qb::cl::KernelArgs(k_.gauss).arg(images_.V.get()).arg(images_.S.get()).arg(W).arg(H).arg(D).status());
    QB_CL_CHECK(qb::cl::KernelArgs(k_.initLs).arg(images_.current.get()).arg(W).arg(H).arg(D).status());
    // Arguments 0 to 7 are the two images and the six seed numbers that addSeed sets, so the grid
    // size takes 8, 9 and 10.
    gridArgs(k_.createLs, 8);
    // Arguments 0 and 1 are left to compute, because they change with each pass.
    QB_CL_CHECK(k_.updateLs->setArg(2, images_.S.get()));
    gridArgs(k_.updateLs, 3);
    initLevelSet();
    // initLevelSet has waited for the queue, so its kernels are done with the images here.
    releaseGLObjects();

    // A list that already has entries is kept. A CPU device gets just the entry left to the
    // runtime, which also ensures that the list is not empty.
    if (candidates.empty()) {
        if (!isCPU) workGroupCandidates(static_cast<std::uint32_t>(k_.updateLs->maxWorkGroupSize()));
        candidates.emplace_back();  // the runtime chooses
    }
}

// Passes interop on, so init settles that flag before calling this.
std::unique_ptr<qb::cl::Image3D> CL_CONTOURCalculator::levelSetImage(std::uint32_t texture)
{
    return std::make_unique<qb::cl::Image3D>(context, CL_MEM_READ_WRITE, kVoxelFormat,
                                             static_cast<std::uint64_t>(volumeSize[0]),
                                             static_cast<std::uint64_t>(volumeSize[1]),
                                             static_cast<std::uint64_t>(volumeSize[2]), nullptr, texture, nullptr,
                                             interop, true);
}

void CL_CONTOURCalculator::acquireGLObjects()
{
    if (!interop) return;
    // Both images are taken, since the passes use them in alternating roles.
    QB_CL_CHECK(queue->acquireGLObject(images_.current.get()));
    QB_CL_CHECK(queue->acquireGLObject(images_.other.get()));
}

void CL_CONTOURCalculator::releaseGLObjects()
{
    if (!interop) return;
    QB_CL_CHECK(queue->releaseGLObject(images_.current.get()));
    QB_CL_CHECK(queue->releaseGLObject(images_.other.get()));
}

void CL_CONTOURCalculator::syncImages()
{
    // After a swap current is the image of the latest pass, so this is the one to read.
    QB_CL_CHECK(queue->enqueueReadImage3D(images_.current.get(), true, readBack));
}

void CL_CONTOURCalculator::compute()
{
    // at() throws when selected lies outside the list.
    const qb::WorkSize& local = candidates.at(selected);
    for (std::int32_t i = 0; i < iterations; ++i) {
        // Set anew for each pass because the swap changes the images' roles. Starting with A
        // current and B other, pass 0 gets A, B and leaves B current; pass 1 gets B, A and leaves
        // A current. Arguments set later do not affect a kernel already enqueued.
        QB_CL_CHECK(k_.updateLs->setArg(0, images_.current.get()));
        QB_CL_CHECK(k_.updateLs->setArg(1, images_.other.get()));
        QB_CL_CHECK(queue->enqueueNDRange(k_.updateLs, updateGlobal(local), local));
        swapLevelSets();
    }
    // Waits for all passes, so the work is complete when compute returns.
    QB_CL_CHECK(queue->finish());
}

void CL_CONTOURCalculator::initLevelSet()
{
    const std::int32_t W = gridSize[0], H = gridSize[1], D = gridSize[2];
    QB_CL_CHECK(
        qb::cl::KernelArgs(k_.gauss).arg(images_.V.get()).arg(images_.S.get()).arg(W).arg(H).arg(D).status());
    QB_CL_CHECK(queue->enqueueNDRange(k_.gauss, global(), fixedLocal()));
    // Bound again here because earlier swaps may have made the other image current since init.
    QB_CL_CHECK(qb::cl::KernelArgs(k_.initLs).arg(images_.current.get()).arg(W).arg(H).arg(D).status());
    QB_CL_CHECK(queue->enqueueNDRange(k_.initLs, global(), fixedLocal()));
    // The seeds build on one another: each addSeed starts from the image that the previous one
    // made current.
    for (const LSSegSeed& seed : kLSSegSeeds) addSeed(seed.x, seed.y, seed.z, seed.a, seed.b, seed.c);
    QB_CL_CHECK(queue->finish());
}

void CL_CONTOURCalculator::addSeed(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a, std::int32_t b,
                                   std::int32_t c)
{
    // Seeds are given at base size and brought to this grid by scale before they reach the kernel.
    const LSSegSeed s = LSSegSeed{x, y, z, a, b, c}.scaled(scale);
    QB_CL_CHECK(qb::cl::KernelArgs(k_.createLs)
                    .arg(images_.current.get())
                    .arg(images_.other.get())
                    .arg(s.x)
                    .arg(s.y)
                    .arg(s.z)
                    .arg(s.a)
                    .arg(s.b)
                    .arg(s.c)
                    .arg(gridSize[0])
                    .arg(gridSize[1])
                    .arg(gridSize[2])
                    .status());
    QB_CL_CHECK(queue->enqueueNDRange(k_.createLs, global(), fixedLocal()));
    swapLevelSets();
}

void CL_CONTOURCalculator::swapLevelSets()
{
    // Both swaps belong together; one alone would pair an image with the other image's texture.
    images_.swapLevelSets();
    swapTextureNames();
}
