// Every scattering kernel that writes a buffer, launched as the calculator launches it on
// outputs between guard zones: no byte around them may change. Where the calculator launches
// a kernel per camera, view or material, its case runs every one of those launches for both
// image layouts, on buffers of the calculator's sizes.
//
// Kernels that write only images (bounds-checked by the runtime): display.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cl_dermis_kernels_fixture.h"
#include "qb/cl/context.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/guard_zone.h"
#include "qb/cl/testing/run_kernel.h"

namespace {

using dermis_test::kImageHeight;
using dermis_test::kImageWidth;
using dermis_test::kPixels;
using dermis_test::kTriangles;
using dermis_test::Layout;
using dermis_test::layouts;
using dermis_test::View;
using qb::WorkSize;
using qb::cl::Buffer;
using qb::cl::testing::GuardZones;

constexpr std::uint64_t kAccumBytes = kPixels * 16;
constexpr std::uint64_t kSeedBytes = kPixels * 16;
const WorkSize kImage(kImageWidth, kImageHeight);
// Launches without a tuned local size leave it to the runtime.
const WorkSize kAnyLocal;

std::uint64_t words(std::uint64_t count) { return count * 4; }
WorkSize pixels(const View& view) { return WorkSize(std::uint64_t(view.width), std::uint64_t(view.height)); }

// Public for the case table.
class DermisGuardZones : public dermis_test::DermisKernels {
public:
    using DermisKernels::totalSamples;

    template <typename... Args>
    void run(const char* program, const char* kernel, const WorkSize& global, const WorkSize& local, Args... args)
    {
        qb::cl::testing::runKernel(queue, context->program(program)->kernel(kernel), global, local, args...);
    }

    std::uint64_t sampleBytes(std::uint64_t recordBytes) const { return std::uint64_t(totalSamples) * recordBytes; }

    // The two steps of the precomputation, each launched per camera as it launches them.
    enum class Step { kIrradiance, kRunningSum };

    // One step for every camera over triangles 0 .. n - 1.
    void precompute(GuardZones& z, const Layout& layout, std::int32_t n, Step step)
    {
        const std::uint64_t arrayBytes = words(std::uint64_t(layout.cameras) * kTriangles);
        Buffer* weightBuffer = z.guarded("weights", arrayBytes, weights(layout.cameras).data());
        Buffer* sums = z.guarded("sums", words(std::uint64_t(layout.cameras) * materials.size()),
                                 triangleSums(layout.cameras).data());
        Buffer* irradiance = z.guarded("irradiance", arrayBytes, this->irradiance(layout.cameras).data());
        Buffer* positions = z.plain(this->positions());
        Buffer* normals = z.plain(this->normals());
        Buffer* hits = z.plain(primaryHits());
        for (std::int32_t k = 0; k < layout.cameras; ++k) {
            Buffer* parameter = z.plain(cameraParameter());
            if (step == Step::kRunningSum) {
                run(dermis_test::kProgram, "triangleWeightScan", WorkSize(1), WorkSize(1), k, n, weightBuffer, sums);
            } else {
                run(dermis_test::kProgram, "trianglePreCompute", WorkSize(std::uint64_t(n)), WorkSize(1), k, n,
                    positions, weightBuffer, sums, hits, parameter, normals, irradiance);
            }
        }
    }

    // The per-camera launches over the triangles the calculator passes (the first
    // material's) and over every static triangle.
    void precomputeEveryLayout(GuardZones& z, Step step)
    {
        for (const Layout& layout : layouts())
            for (const std::int32_t n : {materials.front().triangleCount, kTriangles}) precompute(z, layout, n, step);
    }

    // Every material's sample points of every view, on one set of outputs per layout.
    void sampleMeshes(GuardZones& z)
    {
        for (const Layout& layout : layouts()) {
            Buffer* seeds = z.guarded("seeds", kSeedBytes, this->seeds().data());
            Buffer* points = z.guarded("samplePoints", sampleBytes(32));
            Buffer* rays = z.guarded("sampleRays", sampleBytes(32));
            Buffer* positions = z.plain(this->positions());
            Buffer* normals = z.plain(this->normals());
            Buffer* weights = z.plain(this->weights(layout.cameras));
            Buffer* irradiance = z.plain(this->irradiance(layout.cameras));
            Buffer* parameter = z.plain(cameraParameter());
            for (const View& view : layout.views)
                for (const SSSMaterial& m : materials)
                    run(dermis_test::kProgram, "sampleTriangleMesh", WorkSize(std::uint64_t(m.sampleCount)), kAnyLocal,
                        m.firstTriangle, m.firstSample, m.triangleCount, seeds, positions, normals, weights, points,
                        irradiance, rays, parameter, view.index);
        }
    }

    // Every view's primary rays into the image-sized buffers.
    void rayGeneration(GuardZones& z)
    {
        const SSSCameraRecord record = camera();
        for (const Layout& layout : layouts())
            for (const View& view : layout.views)
                run(dermis_test::kProgram, "generatePrimaryRaysAA", pixels(view), kAnyLocal,
                    z.plain(sizeof record, &record), z.guarded("rayValues", words(kPixels)),
                    z.guarded("rays", kPixels * 32), z.guarded("seeds", kSeedBytes, seeds().data()));
    }

    void hitDataGeneration(GuardZones& z)
    {
        const std::int32_t zero = 0;
        for (const Layout& layout : layouts())
            for (const View& view : layout.views)
                run(dermis_test::kProgram, "generateHitDataSSS", pixels(view), kAnyLocal, z.plain(primaryHits()),
                    z.plain(normals()), z.plain(primaryRays()), z.guarded("hitData", kPixels * 96), z.plain(records),
                    materialCount(), z.guarded("counter1", 4, &zero));
    }

    // Every view with the measured program and with the warm-up one that tunes it.
    void scattering(GuardZones& z)
    {
        const std::int32_t zero = 0;
        for (const Layout& layout : layouts()) {
            Buffer* rays = z.plain(primaryRays());
            Buffer* hits = z.plain(hitData());
            Buffer* points = z.plain(samplePoints());
            Buffer* shadows = z.plain(sampleHits());
            Buffer* materialBuffer = z.plain(records);
            Buffer* seeds = z.guarded("seeds", kSeedBytes, this->seeds().data());
            Buffer* sums = z.plain(triangleSums(layout.cameras));
            Buffer* counter = z.guarded("counter2", 4, &zero);
            for (const View& view : layout.views) {
                Buffer* accum = z.guarded("accum", kAccumBytes);
                Buffer* parameter = z.plain(cameraParameter());
                for (const char* program : {dermis_test::kProgram, dermis_test::kWarmUpProgram})
                    run(program, "subsurfaceScattering", pixels(view), kAnyLocal, rays, hits, points, shadows,
                        materialBuffer, seeds, sums, accum, parameter, view.index, counter);
            }
        }
    }
};

using GuardCase = qb::cl::testing::GuardCase<DermisGuardZones>;

// The launches of cl_dermis_calculator.cpp, one case per kernel.
const std::vector<GuardCase>& guardCases()
{
    using T = DermisGuardZones;
    static const std::vector<GuardCase> cases = {
        {"clearAccumThree",
         [](T& t, GuardZones& z) {
             t.run(dermis_test::kProgram, "clearAccumThree", kImage, kAnyLocal, z.guarded("accum0", kAccumBytes),
                   z.guarded("accum1", kAccumBytes), z.guarded("accum2", kAccumBytes));
         }},
        {"clearAccum",
         [](T& t, GuardZones& z) {
             t.run(dermis_test::kProgram, "clearAccum", kImage, kAnyLocal, z.guarded("accum", kAccumBytes));
         }},
        {"trianglePreCompute", [](T& t, GuardZones& z) { t.precomputeEveryLayout(z, T::Step::kIrradiance); }},
        {"triangleWeightScan", [](T& t, GuardZones& z) { t.precomputeEveryLayout(z, T::Step::kRunningSum); }},
        {"sampleTriangleMesh", [](T& t, GuardZones& z) { t.sampleMeshes(z); }},
        {"weightsInit",
         [](T& t, GuardZones& z) {
             t.run(dermis_test::kProgram, "weightsInit", WorkSize(std::uint64_t(t.totalSamples)), kAnyLocal,
                   z.guarded("sampleRayValues", t.sampleBytes(4)));
         }},
        {"generatePrimaryRaysAA", [](T& t, GuardZones& z) { t.rayGeneration(z); }},
        {"generateHitDataSSS", [](T& t, GuardZones& z) { t.hitDataGeneration(z); }},
        {"subsurfaceScattering", [](T& t, GuardZones& z) { t.scattering(z); }},
    };
    return cases;
}

TEST_F(DermisGuardZones, NoKernelWritesOutsideItsBuffers)
{
    qb::cl::testing::expectEveryCaseIntact(*this, context.get(), queue, guardCases());
}

TEST_F(DermisGuardZones, EveryKernelThatWritesABufferHasACase)
{
    std::vector<const qb::cl::Program*> programs;
    for (const char* name : {dermis_test::kProgram, dermis_test::kWarmUpProgram})
        programs.push_back(context->program(name));
    qb::cl::testing::expectEveryBufferWriterCovered(programs, guardCases());
}

}  // namespace
