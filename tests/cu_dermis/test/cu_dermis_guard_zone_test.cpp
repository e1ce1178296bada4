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

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cu_dermis_calculator.h"
#include "exec_fixture.h"
#include "qb/cm_common/ray_records.h"
#include "qb/cu/program.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/resources.h"
#include "sss/sss_device_objects.h"
#include "sss/sss_material.h"
#include "sss_testing/staged_scene.h"

namespace {

using qb::WorkSize;
using qb::cm::HitRecord;
using qb::cm::RayRecord;
using qb::cu::Buffer;
using sss_testing::HitData;

// Seven static triangles in a row on z = 0 facing the light, triangle t spanning x = t .. t + 1;
// two scattering materials (triangles 0-3 with samples 0-63, triangles 4-5 with samples
// 64-111) and a plain triangle 6. The image has fewer pixels than there are sample points, so
// the sampling wraps round the seeds.
constexpr std::int32_t kTriangles = 7;
constexpr std::int32_t kImageWidth = 12;
constexpr std::int32_t kImageHeight = 8;
constexpr std::int32_t kImagePixels = kImageWidth * kImageHeight;
// Blocks of several threads, as the warm-up's tuning leaves them; they divide every global
// size here.
const WorkSize kTuned2D(2, 4);
const WorkSize kTuned1D(16);
// The precomputation's launches, one thread per block.
const WorkSize kOneThread(1);

// The module's records, as sss.cl lays them out.
struct SamplePoint {
    float position[4];  // w: flux, 0 when unlit
    float normal[4];
};
struct CameraParameter {
    float light[4];
    std::int32_t triangles, materials, pixels;  // the strides the module reads
    std::int32_t unused[9];
};
static_assert(sizeof(SamplePoint) == 32, "sample points are 32 bytes");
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

class CuDermisGuardZones : public exec_fixture::ExecDriverTest {
public:
    CuDermisGuardZones() : ExecDriverTest(DERMIS_STAGE_DATA "/") {}

    void SetUp() override
    {
        ExecDriverTest::SetUp();
        if (HasFatalFailure()) return;
        program_ = context->getProgram(CU_DERMISCalculator::kProgram,
                                       qb::Resources::instance().readPath() + CU_DERMISCalculator::kFile);
        materials_ = {material("skin1", 0, 4, 0, 64), material("marble", 4, 2, 64, 48)};
        for (const SSSMaterial& m : materials_) {
            records_.push_back(packMaterial(m));
            totalSamples_ += m.sampleCount;
        }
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
            for (const std::int32_t n : {materials_.front().triangleCount, kTriangles}) {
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
            for (const std::int32_t n : {materials_.front().triangleCount, kTriangles}) {
                Buffer* weights = upload(triangleWeights(layout.cameras));
                Buffer* sums = output(bytesFor<float>(layout.cameras * materials_.size()));
                for (std::int32_t k = 0; k < layout.cameras; ++k)
                    run("triangleWeightScan", WorkSize(1), kOneThread, k, n, weights, sums, parameterBuffer());
            }
    }

    // Every material's sample points of every view, on one set of outputs per layout.
    void sampleMeshes()
    {
        for (const Layout& layout : layouts()) {
            Buffer* seeds = upload(sss_testing::seedWords(kImageWidth, kImageHeight));
            Buffer* points = output(bytesFor<SamplePoint>(totalSamples_));
            Buffer* rays = output(bytesFor<RayRecord>(totalSamples_));
            Buffer* positionBuffer = upload(positions());
            Buffer* normalBuffer = upload(normals());
            Buffer* weights = upload(triangleWeights(layout.cameras));
            Buffer* irradiance = upload(std::vector<float>(std::size_t(layout.cameras) * kTriangles, 0.02f));
            Buffer* cameraParameter = parameterBuffer();
            for (const SSSView& view : layout.views)
                for (const SSSMaterial& m : materials_)
                    run("sampleTriangleMesh", WorkSize(std::uint64_t(m.sampleCount)), kTuned1D, m.firstTriangle,
                        m.firstSample, m.triangleCount, seeds, positionBuffer, normalBuffer, weights, points,
                        irradiance, rays, cameraParameter, view.index);
        }
    }

    void initialiseSampleRays()
    {
        run("weightsInit", WorkSize(std::uint64_t(totalSamples_)), kTuned1D,
            output(bytesFor<std::int32_t>(totalSamples_)));
    }

    void generatePrimaryRays()
    {
        const SSSCameraRecord camera = {{3.5f, 0.5f, 6.0f, 1.0f},
                                        {-4.0f, -1.0f, -6.0f, 0.0f},
                                        {4.0f, -1.0f, -6.0f, 0.0f},
                                        {-4.0f, 1.0f, -6.0f, 0.0f},
                                        {4.0f, 1.0f, -6.0f, 0.0f}};
        for (const Layout& layout : layouts())
            for (const SSSView& view : layout.views) {
                const std::uint64_t pixels = pixelsOf(view);
                run("generatePrimaryRaysAA", gridOf(view), kTuned2D, upload(std::vector<SSSCameraRecord>{camera}),
                    output(bytesFor<std::int32_t>(pixels)), output(bytesFor<RayRecord>(pixels)),
                    upload(sss_testing::seedWords(view.width, view.height)));
            }
    }

    void generateHitData()
    {
        const std::int32_t materialCount = static_cast<std::int32_t>(materials_.size());
        for (const Layout& layout : layouts())
            for (const SSSView& view : layout.views) {
                const std::uint64_t pixels = pixelsOf(view);
                run("generateHitDataSSS", gridOf(view), kTuned2D, upload(primaryHits(pixels)), upload(normals()),
                    upload(primaryRays(pixels)), output(bytesFor<HitData>(pixels)), upload(records_), materialCount,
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
                    shadows, upload(records_), upload(sss_testing::seedWords(view.width, view.height)), sums,
                    upload(std::vector<float>(4 * pixels, 0.0f)), parameterBuffer(), view.index, counter);
            }
        }
    }

private:
    static SSSMaterial material(const char* name, std::int32_t firstTriangle, std::int32_t triangleCount,
                                std::int32_t firstSample, std::int32_t sampleCount)
    {
        SSSMaterial m = sssMaterialTable(name, sampleCount);
        m.derive();
        m.firstTriangle = firstTriangle;
        m.triangleCount = triangleCount;
        m.firstSample = firstSample;
        return m;
    }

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

    // The light above the row's middle and the scene's strides.
    Buffer* parameterBuffer()
    {
        const CameraParameter parameter = {
            {3.5f, 0.5f, 4.0f, 1.0f}, kTriangles, static_cast<std::int32_t>(materials_.size()), kImagePixels, {}};
        return upload(std::vector<CameraParameter>{parameter});
    }
    // A counter at 0.
    Buffer* counterBuffer() { return upload(std::vector<std::int32_t>{0}); }

    // De-indexed corners, three per triangle: (t, 0), (t + 1, 0), (t, 1).
    static std::vector<float> positions()
    {
        std::vector<float> values;
        for (std::int32_t t = 0; t < kTriangles; ++t) {
            const float x = static_cast<float>(t);
            values.insert(values.end(), {x, 0.0f, 0.0f, 1.0f, x + 1.0f, 0.0f, 0.0f, 1.0f, x, 1.0f, 0.0f, 1.0f});
        }
        return values;
    }
    static std::vector<float> normals()
    {
        std::vector<float> values;
        for (std::int32_t i = 0; i < 3 * kTriangles; ++i) values.insert(values.end(), {0.0f, 0.0f, 1.0f, 0.0f});
        return values;
    }

    // Per camera: the running weight sum within each material, and the materials' totals.
    std::vector<float> triangleWeights(std::int32_t cameras) const
    {
        std::vector<float> values(std::size_t(cameras) * kTriangles, 0.0f);
        for (std::int32_t k = 0; k < cameras; ++k)
            for (const SSSMaterial& m : materials_)
                for (std::int32_t t = 0; t < m.triangleCount; ++t)
                    values[std::size_t(k * kTriangles + m.firstTriangle + t)] = 0.01f * float(t + 1);
        return values;
    }
    std::vector<float> triangleSums(std::int32_t cameras) const
    {
        return std::vector<float>(std::size_t(cameras) * materials_.size(), 0.04f);
    }

    // The material of a triangle, -1 for none.
    std::int32_t materialOf(std::int32_t triangle) const
    {
        for (std::size_t m = 0; m < materials_.size(); ++m)
            if (triangle >= materials_[m].firstTriangle &&
                triangle < materials_[m].firstTriangle + materials_[m].triangleCount)
                return static_cast<std::int32_t>(m);
        return -1;
    }

    // Per pixel: rays straight down from above the row, their hits cycling through a miss
    // and every triangle, and the hit data those give.
    static std::vector<RayRecord> primaryRays(std::uint64_t pixels)
    {
        const RayRecord down = {{3.5f, 0.5f, 6.0f, 0.0f}, {0.0f, 0.0f, -1.0f, qb::cm::kNoHitT}};
        return std::vector<RayRecord>(pixels, down);
    }
    static std::vector<HitRecord> primaryHits(std::uint64_t pixels)
    {
        std::vector<HitRecord> hits(pixels);
        for (std::size_t i = 0; i < hits.size(); ++i)
            hits[i] = {6.0f, 0.25f, 0.25f, static_cast<std::int32_t>(i % (kTriangles + 1)) - 1};
        return hits;
    }
    std::vector<HitData> hitData(std::uint64_t pixels) const
    {
        std::vector<HitData> data(pixels);
        const std::vector<HitRecord> hits = primaryHits(pixels);
        for (std::size_t i = 0; i < data.size(); ++i) {
            const float x = float(hits[i].triangle) + 0.25f;
            data[i] = {{x, 0.25f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                       materialOf(hits[i].triangle), hits[i].triangle, 0, 0, {}};
        }
        return data;
    }

    // Per sample point: points along the row, every fourth one unlit; their shadow hits
    // alternate between open, beyond the light and blocked.
    std::vector<SamplePoint> samplePoints() const
    {
        std::vector<SamplePoint> points(static_cast<std::size_t>(totalSamples_));
        for (std::size_t s = 0; s < points.size(); ++s) {
            const float flux = s % 4 == 3 ? 0.0f : 0.001f;
            points[s] = {{float(s % kTriangles) + 0.3f, 0.3f, 0.0f, flux}, {0.0f, 0.0f, 1.0f, 0.0f}};
        }
        return points;
    }
    std::vector<HitRecord> sampleHits() const
    {
        std::vector<HitRecord> hits(static_cast<std::size_t>(totalSamples_));
        for (std::size_t s = 0; s < hits.size(); ++s)
            hits[s] = {s % 3 == 2 ? 0.5f : 2.0f, 0.0f, 0.0f, s % 3 == 0 ? -1 : kTriangles - 1};
        return hits;
    }

    qb::cu::Program* program_ = nullptr;
    std::vector<SSSMaterial> materials_;
    std::vector<SSSMaterialRecord> records_;
    std::int32_t totalSamples_ = 0;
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
