// Every kernel of the CUDA scattering module that writes device memory, launched on the
// executing test driver as CU_DERMISCalculator launches it (its arguments, global size and a
// tuned local size) over a small synthetic scene, each output allocated to exactly the
// extent the launch addresses: per-pixel outputs to the view's pixels, per-sample ones to the
// sample points, the per-view triangle arrays to the calculator's sizes. The driver's guard
// zones round every allocation fail a launch that writes outside. Where the calculator
// launches a kernel per camera, view or material, its case runs every one of those launches
// for both image layouts.
//
// Kernels that write only the output image (surface stores, bounds-checked by the driver's
// trap): display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cu_dermis_calculator.h"
#include "qb/cm_common/ray_records.h"
#include "qb/cu/program.h"
#include "qb/cu/testing/exec_fixture.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/resources.h"
#include "sss/sss_device_objects.h"
#include "sss/sss_material.h"
#include "sss_testing/row_scene.h"
#include "sss_testing/staged_scene.h"

namespace {

using qb::WorkSize;
using qb::cm::RayRecord;
using qb::cu::Buffer;
using sss_testing::HitData;
using sss_testing::SamplePoint;

// The scene of sss_testing::RowScene. The image has fewer pixels than there are sample
// points, so the sampling wraps round the seeds.
constexpr std::int32_t kImageWidth = 12;
constexpr std::int32_t kImageHeight = 8;
constexpr std::int32_t kImagePixels = kImageWidth * kImageHeight;
// Blocks of several threads, as the warm-up's tuning leaves them; they divide every global
// size here.
const WorkSize kTuned2D(2, 4);
const WorkSize kTuned1D(16);
// The precomputation's launches, one thread per block.
const WorkSize kOneThread(1);

// The module's camera parameter, as sss.cl lays it out.
struct CameraParameter {
    float light[4];
    std::int32_t triangles, materials, pixels;  // the strides the module reads
    std::int32_t unused[9];
};
static_assert(sizeof(CameraParameter) == CU_DERMISCalculator::kCameraParamBytes, "camera parameters");

// One image layout: its camera count (the per-view arrays' count) and views.
struct Layout {
    std::int32_t cameras;
    std::vector<SSSView> views;
};

std::vector<Layout> layouts()
{
    return {{1, sssViews(kImageWidth, kImageHeight, false)}, {3, sssViews(kImageWidth, kImageHeight, true)}};
}

std::uint64_t pixelsOf(const SSSView& view) { return std::uint64_t(view.width) * std::uint64_t(view.height); }
WorkSize gridOf(const SSSView& view) { return WorkSize(std::uint64_t(view.width), std::uint64_t(view.height)); }

template <class T>
constexpr std::uint64_t bytesFor(std::uint64_t count)
{
    return count * sizeof(T);
}

// Arguments bind as the calculator binds them: buffers by their device pointer, values by address.
void bind(qb::cu::KernelArgs& args, Buffer* buffer) { args.arg(buffer); }
template <class T>
void bind(qb::cu::KernelArgs& args, const T& value)
{
    args.arg(&value);
}

class CuDermisGuardZones : public exec_fixture::ExecDriverTest, public sss_testing::RowScene {
public:
    CuDermisGuardZones() : ExecDriverTest(DERMIS_STAGE_DATA "/") {}

    void SetUp() override
    {
        ExecDriverTest::SetUp();
        if (HasFatalFailure()) return;
        program_ = context->getProgram(CU_DERMISCalculator::kProgram,
                                       qb::Resources::instance().readPath() + CU_DERMISCalculator::kFile);
    }

    // The PTX files of the module as the build stages them.
    static std::vector<std::string> modulePtx()
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(DERMIS_STAGE_DATA "/src_cu/sss"))
            if (entry.path().extension() == ".ptx") files.push_back(entry.path().string());
        return files;
    }

    void clearAccumulations()
    {
        const std::uint64_t bytes = bytesFor<float>(4 * kImagePixels);
        run("clearAccumThree", WorkSize(kImageWidth, kImageHeight), kTuned2D, output(bytes), output(bytes),
            output(bytes));
    }

    void clearAccumulation()
    {
        run("clearAccum", WorkSize(kImageWidth, kImageHeight), kTuned2D, output(bytesFor<float>(4 * kImagePixels)));
    }

    // Per camera over the triangles the calculator passes (the first material's) and over
    // every static triangle.
    void precomputeIrradiance()
    {
        for (const Layout& layout : layouts())
            for (const std::int32_t n : {materials.front().triangleCount, kTriangles}) {
                Buffer* weights = output(bytesFor<float>(layout.cameras * kTriangles));
                Buffer* irradiance = output(bytesFor<float>(layout.cameras * kTriangles));
                Buffer* sums = upload(triangleSums(layout.cameras));
                for (std::int32_t k = 0; k < layout.cameras; ++k)
                    run("trianglePreCompute", WorkSize(std::uint64_t(n)), kOneThread, k, n, upload(positions()),
                        weights, sums, upload(primaryHits(kImagePixels)), parameterBuffer(), upload(normals()),
                        irradiance);
            }
    }

    void scanWeights()
    {
        for (const Layout& layout : layouts())
            for (const std::int32_t n : {materials.front().triangleCount, kTriangles}) {
                Buffer* weights = upload(this->weights(layout.cameras));
                Buffer* sums = output(bytesFor<float>(layout.cameras * materials.size()));
                for (std::int32_t k = 0; k < layout.cameras; ++k)
                    run("triangleWeightScan", WorkSize(1), kOneThread, k, n, weights, sums, parameterBuffer());
            }
    }

    // Every material's sample points of every view, on one set of outputs per layout.
    void sampleMeshes()
    {
        for (const Layout& layout : layouts()) {
            Buffer* seeds = upload(sss_testing::seedWords(kImageWidth, kImageHeight));
            Buffer* points = output(bytesFor<SamplePoint>(totalSamples));
            Buffer* rays = output(bytesFor<RayRecord>(totalSamples));
            Buffer* positionBuffer = upload(positions());
            Buffer* normalBuffer = upload(normals());
            Buffer* weights = upload(this->weights(layout.cameras));
            Buffer* irradiance = upload(this->irradiance(layout.cameras));
            Buffer* cameraParameter = parameterBuffer();
            for (const SSSView& view : layout.views)
                for (const SSSMaterial& m : materials)
                    run("sampleTriangleMesh", WorkSize(std::uint64_t(m.sampleCount)), kTuned1D, m.firstTriangle,
                        m.firstSample, m.triangleCount, seeds, positionBuffer, normalBuffer, weights, points,
                        irradiance, rays, cameraParameter, view.index);
        }
    }

    void initialiseSampleRays()
    {
        run("weightsInit", WorkSize(std::uint64_t(totalSamples)), kTuned1D,
            output(bytesFor<std::int32_t>(totalSamples)));
    }

    void generatePrimaryRays()
    {
        for (const Layout& layout : layouts())
            for (const SSSView& view : layout.views) {
                const std::uint64_t pixels = pixelsOf(view);
                run("generatePrimaryRaysAA", gridOf(view), kTuned2D, upload(std::vector<SSSCameraRecord>{camera()}),
                    output(bytesFor<std::int32_t>(pixels)), output(bytesFor<RayRecord>(pixels)),
                    upload(sss_testing::seedWords(view.width, view.height)));
            }
    }

    void generateHitData()
    {
        for (const Layout& layout : layouts())
            for (const SSSView& view : layout.views) {
                const std::uint64_t pixels = pixelsOf(view);
                run("generateHitDataSSS", gridOf(view), kTuned2D, upload(primaryHits(pixels)), upload(normals()),
                    upload(primaryRays(pixels)), output(bytesFor<HitData>(pixels)), upload(records), materialCount(),
                    counterBuffer());
            }
    }

    // Every view with the measured scattering or with the warm-up's.
    void scatter(const char* kernel)
    {
        for (const Layout& layout : layouts()) {
            Buffer* points = upload(samplePoints());
            Buffer* shadows = upload(sampleHits());
            Buffer* sums = upload(triangleSums(layout.cameras));
            Buffer* counter = counterBuffer();
            for (const SSSView& view : layout.views) {
                const std::uint64_t pixels = pixelsOf(view);
                run(kernel, gridOf(view), kTuned2D, upload(primaryRays(pixels)), upload(hitData(pixels)), points,
                    shadows, upload(records), upload(sss_testing::seedWords(view.width, view.height)), sums,
                    upload(std::vector<float>(4 * pixels, 0.0f)), parameterBuffer(), view.index, counter);
            }
        }
    }

private:
    // An output of exactly `bytes`.
    Buffer* output(std::uint64_t bytes) { return qb::cu::createDeviceOnlyBuffer(list, bytes); }

    // The kernel of the module with its arguments in order, launched as the calculator
    // launches it and waited for.
    template <typename... Args>
    void run(const char* name, const WorkSize& global, const WorkSize& local, const Args&... args)
    {
        qb::cu::Kernel* kernel = program_->getKernel(name);
        ASSERT_NE(kernel, nullptr) << name << " missing from " << CU_DERMISCalculator::kFile;
        qb::cu::KernelArgs arguments(kernel);
        (bind(arguments, args), ...);
        kernel->localSize() = local;
        EXPECT_EQ(stream->enqueue(kernel, global, false), CUDA_SUCCESS) << name;
        EXPECT_EQ(stream->synchronize(), CUDA_SUCCESS) << name;
    }

    // The light and the scene's strides.
    Buffer* parameterBuffer()
    {
        CameraParameter parameter = {{}, kTriangles, materialCount(), kImagePixels, {}};
        std::copy(std::begin(kLight), std::end(kLight), parameter.light);
        return upload(std::vector<CameraParameter>{parameter});
    }
    // A counter at 0.
    Buffer* counterBuffer() { return upload(std::vector<std::int32_t>{0}); }

    qb::cu::Program* program_ = nullptr;
};

using GuardCase = qb_cu_testing::CuGuardCase<CuDermisGuardZones>;

// The launches of cu_dermis_calculator.cpp, one case per kernel.
const std::vector<GuardCase>& guardCases()
{
    using T = CuDermisGuardZones;
    static const std::vector<GuardCase> cases = {
        {"clearAccumThree", [](T& t) { t.clearAccumulations(); }},
        {"clearAccum", [](T& t) { t.clearAccumulation(); }},
        {"trianglePreCompute", [](T& t) { t.precomputeIrradiance(); }},
        {"triangleWeightScan", [](T& t) { t.scanWeights(); }},
        {"sampleTriangleMesh", [](T& t) { t.sampleMeshes(); }},
        {"weightsInit", [](T& t) { t.initialiseSampleRays(); }},
        {"generatePrimaryRaysAA", [](T& t) { t.generatePrimaryRays(); }},
        {"generateHitDataSSS", [](T& t) { t.generateHitData(); }},
        {"subsurfaceScattering", [](T& t) { t.scatter("subsurfaceScattering"); }},
        {"subsurfaceScatteringWarmUp", [](T& t) { t.scatter("subsurfaceScatteringWarmUp"); }},
    };
    return cases;
}

}  // namespace

TEST_F(CuDermisGuardZones, NoKernelWritesOutsideItsAllocations)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(CuDermisGuardZones, EveryKernelThatWritesDeviceMemoryHasACase)
{
    const std::vector<std::string> ptx = modulePtx();
    ASSERT_FALSE(ptx.empty()) << "no PTX staged under " << DERMIS_STAGE_DATA "/src_cu/sss";
    qb_cu_testing::expectEveryMemoryWriterCovered(ptx, guardCases());
}
