/*
 * Runs a level-set segmentation through CUDA kernels. Set-up uploads the volume and smooths it
 * once, then grows the starting level set from a table of seeds; each later compute call advances
 * it against the smoothed volume. Two images take turns as source and target, and a swap after
 * each seed or update launch keeps current on the newest result. With interop, the caller must
 * acquire the pair before compute and release it afterwards, because compute does no mapping
 * itself.
 */
#include "cu_contour_calculator.h"

#include <utility>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"

namespace {

// The grid size: the last three arguments of every kernel.
void appendGrid(qb::cu::KernelArgs& args, const std::array<std::int32_t, 3>& grid)
{
    // Passes addresses, not values, so the grid must outlive this call; callers hand in the
    // gridSize member.
    args.arg(&grid[0]).arg(&grid[1]).arg(&grid[2]);
}

}  // namespace

CU_CONTOURCalculator::~CU_CONTOURCalculator() = default;

void CU_CONTOURCalculator::init(qb::cu::Context& computeContext, bool useInterop)
{
    interop = useInterop;
    isCPU = false;
    context = &computeContext;
    stream = context->createStream(0);
    if (!stream) QB_CU_FAIL("Cannot create stream");

    program = context->getProgram(kProgramName, kModule);
    k_.find([this](const char* name) { return QB_CU_KERNEL(program, kProgramName, name); });

    images_.V = volumeImage();
    QB_CU_CHECK(stream->writeImage(images_.V.get(), volumeData, false));
    images_.S = volumeImage();
    images_.current = volumeImage(interop ? levelSetTextures[0] : 0);
    images_.other = volumeImage(interop ? levelSetTextures[1] : 0);

    // V and S stay; the level-set pair is bound at each launch, after the swaps
    qb::cu::KernelArgs smoothing(k_.gauss);
    // Bound once here, while the launch itself comes in initLevelSet, which therefore needs init
    // to have run first.
    smoothing.arg(images_.V->readHandle()).arg(images_.S->writeHandle());
    appendGrid(smoothing, gridSize);

    // The seeding launches below write to the pair, so shared textures must be mapped around them.
    acquireGLObjects();
    initLevelSet();
    releaseGLObjects();
    if (candidates.empty()) workGroupCandidates(kCandidateLimit);
}

std::unique_ptr<qb::cu::Image3D> CU_CONTOURCalculator::volumeImage(std::uint32_t sharedTexture)
{
    return std::make_unique<qb::cu::Image3D>(0, static_cast<std::int32_t>(qb::ImageFormat::R32F),
                                             static_cast<std::uint64_t>(volumeSize[0]),
                                             static_cast<std::uint64_t>(volumeSize[1]),
                                             static_cast<std::uint64_t>(volumeSize[2]), sharedTexture, stream,
                                             sharedTexture != 0);
}

void CU_CONTOURCalculator::map(bool on)
{
    // Without interop the pair are plain arrays, with nothing to map.
    if (!interop) return;
    for (qb::cu::Image3D* v : {images_.current.get(), images_.other.get()})
        QB_CU_CHECK(on ? stream->mapImage(v) : stream->unmap(v));
    QB_CU_CHECK(stream->synchronize());
}

void CU_CONTOURCalculator::acquireGLObjects() { map(true); }

void CU_CONTOURCalculator::releaseGLObjects() { map(false); }

void CU_CONTOURCalculator::syncImages()
{
    QB_CU_CHECK(stream->readImage(images_.current.get(), readBack, false));
}

void CU_CONTOURCalculator::compute()
{
    // Throws std::out_of_range when selected is not below the number of candidates.
    const qb::WorkSize local = candidates.at(selected);
    for (std::int32_t i = 0; i < iterations; ++i) {
        qb::cu::KernelArgs args(k_.updateLs);
        args.arg(images_.current->readHandle()).arg(images_.other->writeHandle()).arg(images_.S->readHandle());
        appendGrid(args, gridSize);
        // Each item handles eight layers in z: a 32 x 24 x 16 grid with 8 x 8 x 1 blocks launches
        // 4 x 3 x 2 blocks.
        QB_CU_CHECK(stream->launch(k_.updateLs, updateGlobal(local), local));
        // The next pass reads what this one wrote. An even number of iterations leaves current on
        // the image it started with, an odd number on the other.
        swapLevelSets();
    }
    QB_CU_CHECK(stream->synchronize());
}

void CU_CONTOURCalculator::initLevelSet()
{
    launch(k_.gauss, fixedLocal());
    QB_CU_CHECK(stream->synchronize());
    qb::cu::KernelArgs outside(k_.initLs);
    outside.arg(images_.current->writeHandle());
    appendGrid(outside, gridSize);
    launch(k_.initLs, fixedLocal());
    QB_CU_CHECK(stream->synchronize());
    // Each seed builds on the previous result, so 15 seeds leave current on the image that was
    // other at the start.
    for (const LSSegSeed& s : kLSSegSeeds) addSeed(s.x, s.y, s.z, s.a, s.b, s.c);
    QB_CU_CHECK(stream->synchronize());
}

void CU_CONTOURCalculator::addSeed(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a, std::int32_t b,
                                   std::int32_t c)
{
    // Kept in a member because the arguments below point into it.
    seed = LSSegSeed{x, y, z, a, b, c}.scaled(scale);
    qb::cu::KernelArgs args(k_.createLs);
    args.arg(images_.current->readHandle())
        .arg(images_.other->writeHandle())
        .arg(&seed.x)
        .arg(&seed.y)
        .arg(&seed.z)
        .arg(&seed.a)
        .arg(&seed.b)
        .arg(&seed.c);
    appendGrid(args, gridSize);
    QB_CU_CHECK(stream->synchronize());
    launch(k_.createLs, fixedLocal());
    QB_CU_CHECK(stream->synchronize());
    swapLevelSets();
}

void CU_CONTOURCalculator::launch(qb::cu::Kernel* kernel, const qb::WorkSize& local)
{
    QB_CU_CHECK(stream->launch(kernel, global(), local));
}

// The launches bind current and other afresh, so they follow the swap.
void CU_CONTOURCalculator::swapLevelSets()
{
    // Images and texture names swap together, so levelSetTextures[0] keeps naming the texture
    // behind current.
    images_.swapLevelSets();
    swapTextureNames();
}
