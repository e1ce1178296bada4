// The CUDA back end on the executing test driver beside the OpenCL back end on the machine's
// OpenCL device, both over the generated bear scene with the same seeds and camera: the
// first frame's hit data, its scattering and drawn image, its seeds and counters agree,
// integers exactly, floats to their last bits. The CUDA frame starts either straight from
// the uploaded seeds, as the reference does, or as the host runs it, after the warm-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "cl_dermis_calculator.h"
#include "cu_dermis_calculator.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cm_common/ray_records.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/testing/exec_fixture.h"
#include "qb/device_objects.h"
#include "sss_testing/staged_scene.h"

namespace {

constexpr std::int32_t kWidth = 80;
constexpr std::int32_t kHeight = 128;
constexpr std::size_t kPixels = std::size_t(kWidth) * kHeight;

using qb::cm::HitRecord;
using sss_testing::HitData;

// The two back ends' floats differ in their last bits: the CUDA module runs as host-compiled
// C++ (correctly rounded division and sqrt, rsqrt as 1 / sqrt, std::exp), PoCL with its own
// builtins (rsqrt, native_exp, division and sqrt to OpenCL's error bounds). A wrong value,
// index or stride is off by far more than the bounds below.
//
// Hit data and hit distances: within kUlps float ulps of the quantity's scale (1 for unit
// vectors, the scene's size for positions, the value itself for t).
constexpr float kUlps = 32;
constexpr float kSceneSize = 8;  // the eye lies some 6.5 from the bear, whose points lie within 5 of the origin
// Barycentric weights are the hit point's shift over the triangle's size: the bear's small
// triangles magnify the rays' last-bit differences by hundreds.
constexpr float kBarycentricTolerance = 1e-4f;
// Each pixel's dipole sum adds 256 exponentials of distances that differ in their last
// bits; a fault that shifts every pixel slightly shows in the mean.
constexpr double kColourTolerance = 2e-4;  // relative, any channel of any pixel
constexpr double kMeanColourTolerance = 2e-6;  // relative, the mean over all of them

bool close(float got, float want, float scale)
{
    const float ulp = std::numeric_limits<float>::epsilon() * std::max(scale, std::fabs(want));
    return std::fabs(got - want) <= kUlps * ulp;
}

template <std::size_t n>
bool close(const float (&got)[n], const float (&want)[n], float scale)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!close(got[i], want[i], scale)) return false;
    return true;
}

double relativeDifference(double got, double want)
{
    const double size = std::max(std::fabs(got), std::fabs(want));
    return size > 0 ? std::fabs(got - want) / size : 0.0;
}

std::string text(const float* values, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(values[i]);
    return s;
}

std::string text(const HitRecord& hit)
{
    const float values[] = {hit.t, hit.u, hit.v};
    return "t, u, v " + text(values, 3) + ", triangle " + std::to_string(hit.triangle);
}

// Pixels that disagree, the first few reported.
class Mismatches {
public:
    explicit Mismatches(const char* what) : what_(what) {}
    template <class Describe>
    void add(std::size_t pixel, Describe describe)
    {
        if (++count_ <= kReported) ADD_FAILURE() << what_ << " of pixel " << pixel << ": " << describe();
    }
    std::size_t count() const { return count_; }

private:
    static constexpr std::size_t kReported = 5;
    const char* what_;
    std::size_t count_ = 0;
};

// One back end's first frame.
struct Frame {
    std::vector<HitData> hitData;
    std::vector<HitRecord> primaryHits;
    std::vector<float> accumulation;  // four floats per pixel
    std::vector<std::uint32_t> seeds;  // as the frame left them
    std::vector<std::uint8_t> texels;  // the output image's host copy, RGBA8
    std::array<std::int32_t, 2> counters{};
};

// How the CUDA frame starts: from the seeds the calculator uploaded, or as the host runs it,
// after the warm-up (whose tuning runs the kernels a number of times that depends on their
// timing) with the seeds then set back to the host's.
enum class Start { kFromTheUploadedSeeds, kAfterTheWarmUp };

const struct {
    const char* name;
    Start start;
} kStarts[] = {{"from the uploaded seeds", Start::kFromTheUploadedSeeds},
               {"after the warm-up", Start::kAfterTheWarmUp}};

// A back end set up as the host sets it up, over the scene with the seeds and the first camera.
template <class Calculator, class Context>
void setUpOneView(Calculator& calculator, Context& context, sss_testing::StagedScene& scene, qb::BaseTexture2D& texture,
                  const std::vector<std::uint32_t>& seeds, std::vector<qb::FreeCamera>& cameras)
{
    sss_testing::setUp(calculator, scene, &texture, seeds.data(), false);
    calculator.init(context);
    sss_testing::setUpCameras(cameras, scene, false, kWidth, kHeight);
    calculator.uploadCameraParams(sssViewParameters());
    calculator.uploadCameras(sss_testing::pointers(cameras));
}

// One frame and its counters.
template <class Calculator>
void runFrame(Calculator& calculator)
{
    calculator.runFrame();
    float pixel = 0, sample = 0;
    calculator.readCounters(pixel, sample);
}

std::vector<std::uint8_t> texelsOf(const void* host)
{
    const auto* bytes = static_cast<const std::uint8_t*>(host);
    EXPECT_NE(bytes, nullptr) << "no host copy of the output image";
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + 4 * kPixels) : std::vector<std::uint8_t>(4 * kPixels);
}

// The machine's OpenCL device, outside a test of its own.
class OpenCLDevice : public qbcl_test::DeviceTest {
public:
    void SetUp() override { DeviceTest::SetUp(); }
    void TearDown() override { DeviceTest::TearDown(); }
    void TestBody() override {}
    qb::cl::Context& clContext() { return *context; }
};

class CuDermisExecTest : public exec_fixture::ExecDriverTest {
protected:
    CuDermisExecTest() : ExecDriverTest(DERMIS_STAGE_DATA "/") {}

    static void SetUpTestSuite() { scene_ = new sss_testing::StagedScene(DERMIS_STAGE_DATA); }
    static void TearDownTestSuite()
    {
        delete scene_;
        scene_ = nullptr;
    }

    // The OpenCL back end's first frame on the machine's device, the reference. Without the
    // warm-up: its tuning changes only work-group sizes, on which a frame's values do not
    // depend.
    Frame openCLFrame()
    {
        OpenCLDevice device;
        device.SetUp();
        // without fast maths: the nearest PoCL comes to the CUDA module's host-compiled maths
        device.clContext().fastMath = false;
        device.clContext().compileClStd = false;
        qb::BaseTexture2D texture(qb::ImageFormat::RGBA8, kWidth, kHeight);
        std::vector<qb::FreeCamera> cameras;
        CL_DERMISCalculator calculator;
        const std::vector<std::uint32_t> seeds = sss_testing::seedWords(kWidth, kHeight);
        setUpOneView(calculator, device.clContext(), *scene_, texture, seeds, cameras);
        runFrame(calculator);
        Frame f;
        f.hitData = read<HitData>(calculator, calculator.hitData(), kPixels);
        f.primaryHits = read<HitRecord>(calculator, calculator.primaryHits(), kPixels);
        f.accumulation = read<float>(calculator, calculator.accumulation(0), 4 * kPixels);
        f.seeds = read<std::uint32_t>(calculator, calculator.seedBuffer(), 4 * kPixels);
        f.texels = texelsOf(calculator.outputImage()->hostPtr);
        f.counters = calculator.lastCounters();
        calculator.releaseResources();
        device.TearDown();
        return f;
    }

    // The CUDA back end's first frame on the test driver.
    Frame cudaFrame(Start start)
    {
        qb::BaseTexture2D texture(qb::ImageFormat::RGBA8, kWidth, kHeight);
        std::vector<qb::FreeCamera> cameras;
        CU_DERMISCalculator calculator;
        const std::vector<std::uint32_t> seeds = sss_testing::seedWords(kWidth, kHeight);
        setUpOneView(calculator, *context, *scene_, texture, seeds, cameras);
        if (start == Start::kAfterTheWarmUp) {
            calculator.warmUp();
            EXPECT_EQ(cudaw::cuMemcpyHtoD(calculator.seedBuffer()->devicePointer, seeds.data(), seeds.size() * 4),
                      CUDA_SUCCESS);
        }
        runFrame(calculator);
        Frame f;
        f.hitData = download<HitData>(calculator.hitData(), kPixels);
        f.primaryHits = download<HitRecord>(calculator.primaryHits(), kPixels);
        f.accumulation = download<float>(calculator.accumulation(0), 4 * kPixels);
        f.seeds = download<std::uint32_t>(calculator.seedBuffer(), 4 * kPixels);
        f.texels = texelsOf(calculator.outputImage()->hostData);
        f.counters = calculator.lastCounters();
        calculator.releaseResources();
        return f;
    }

    template <class T>
    static std::vector<T> read(CL_DERMISCalculator& calculator, qb::cl::Buffer* buffer, std::size_t count)
    {
        std::vector<T> values(count);
        EXPECT_EQ(calculator.queue()->enqueueReadBuffer(buffer, true, 0, count * sizeof(T), values.data()), CL_SUCCESS);
        return values;
    }

    static sss_testing::StagedScene* scene_;
};

sss_testing::StagedScene* CuDermisExecTest::scene_ = nullptr;

// A frame worth comparing: the scattering mesh, other surfaces and the background in view,
// drawn in many colours.
void expectAFrameWorthComparing(const Frame& frame)
{
    std::set<std::int32_t> materials;
    std::size_t missed = 0;
    for (const HitData& h : frame.hitData) {
        materials.insert(h.material);
        missed += h.triangle < 0;
    }
    EXPECT_GE(materials.size(), 2u) << "no scattering mesh in view";
    EXPECT_GT(missed, 0u);
    EXPECT_LT(missed, kPixels);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < kPixels; ++i)
        colours.insert(frame.texels[4 * i] | frame.texels[4 * i + 1] << 8 | frame.texels[4 * i + 2] << 16);
    EXPECT_GT(colours.size(), 20u) << "a blank frame";
}

void expectTheHitDataOf(const Frame& got, const Frame& want)
{
    ASSERT_EQ(got.hitData.size(), want.hitData.size());
    ASSERT_EQ(got.primaryHits.size(), want.primaryHits.size());
    Mismatches ids("ids"), hitData("hit data"), primaryHits("primary hit");
    for (std::size_t i = 0; i < kPixels; ++i) {
        const HitData& g = got.hitData[i];
        const HitData& w = want.hitData[i];
        const HitRecord& gh = got.primaryHits[i];
        const HitRecord& wh = want.primaryHits[i];
        if (g.triangle != w.triangle || g.material != w.material || g.reserved0 != w.reserved0 ||
            g.reserved1 != w.reserved1 || gh.triangle != wh.triangle)
            ids.add(i, [&] {
                return "triangle " + std::to_string(g.triangle) + " / " + std::to_string(w.triangle) + ", material " +
                       std::to_string(g.material) + " / " + std::to_string(w.material) + ", hit triangle " +
                       std::to_string(gh.triangle) + " / " + std::to_string(wh.triangle);
            });
        if (!close(g.position, w.position, kSceneSize) || !close(g.normal, w.normal, 1.0f) ||
            !close(g.toEye, w.toEye, 1.0f) || !close(g.reserved, w.reserved, 1.0f))
            hitData.add(i, [&] {
                return "position " + text(g.position, 4) + " / " + text(w.position, 4) + ", normal " +
                       text(g.normal, 4) + " / " + text(w.normal, 4) + ", to the eye " + text(g.toEye, 4) + " / " +
                       text(w.toEye, 4);
            });
        if (!close(gh.t, wh.t, 0.0f) || std::fabs(gh.u - wh.u) > kBarycentricTolerance ||
            std::fabs(gh.v - wh.v) > kBarycentricTolerance)
            primaryHits.add(i, [&] { return text(gh) + " / " + text(wh); });
    }
    EXPECT_EQ(ids.count(), 0u);
    EXPECT_EQ(hitData.count(), 0u);
    EXPECT_EQ(primaryHits.count(), 0u);
    EXPECT_EQ(got.counters[0], want.counters[0]) << "pixels off the scattering meshes";
}

void expectTheScatteringOf(const Frame& got, const Frame& want)
{
    // exact: the seeds (integer steps of the draws), the frame counts and the counters (which
    // pixels scatter and which sample points are lit follows from ids and from comparisons far
    // from the last bits)
    EXPECT_EQ(got.counters, want.counters) << "pixels off the scattering meshes, lit samples evaluated";

    ASSERT_EQ(got.seeds.size(), want.seeds.size());
    ASSERT_EQ(got.accumulation.size(), want.accumulation.size());
    Mismatches seeds("seeds"), colours("accumulated colour"), frames("accumulated frames"), texels("drawn texel");
    double sum = 0;
    for (std::size_t i = 0; i < kPixels; ++i) {
        if (!std::equal(&got.seeds[4 * i], &got.seeds[4 * i] + 4, &want.seeds[4 * i]))
            seeds.add(i, [&] { return std::to_string(got.seeds[4 * i]) + " / " + std::to_string(want.seeds[4 * i]); });
        const float* g = &got.accumulation[4 * i];
        const float* w = &want.accumulation[4 * i];
        double worst = 0;
        for (int c = 0; c < 3; ++c) {
            const double d = relativeDifference(g[c], w[c]);
            worst = std::max(worst, d);
            sum += d;
        }
        if (worst > kColourTolerance) colours.add(i, [&] { return text(g, 3) + " / " + text(w, 3); });
        if (g[3] != w[3]) frames.add(i, [&] { return std::to_string(g[3]) + " / " + std::to_string(w[3]); });
        // a channel a last bit from a rounding step of the 8-bit image may round the other way
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(got.texels[4 * i + c]) - int(want.texels[4 * i + c])) > 1)
                texels.add(i, [&] {
                    return "channel " + std::to_string(c) + " " + std::to_string(got.texels[4 * i + c]) + " / " +
                           std::to_string(want.texels[4 * i + c]);
                });
    }
    EXPECT_EQ(seeds.count(), 0u) << "the seeds the frame's draws left";
    EXPECT_EQ(colours.count(), 0u);
    EXPECT_EQ(frames.count(), 0u);
    EXPECT_EQ(texels.count(), 0u);
    EXPECT_LE(sum / double(3 * kPixels), kMeanColourTolerance) << "the mean relative difference of the colours";
}

}  // namespace

TEST_F(CuDermisExecTest, TheFirstFramesHitDataAreTheOpenCLBackEndsOnTheSameCamera)
{
    const Frame want = openCLFrame();
    expectAFrameWorthComparing(want);
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.name);
        expectTheHitDataOf(cudaFrame(start.start), want);
    }
}

TEST_F(CuDermisExecTest, TheFirstFramesScatteringIsTheOpenCLBackEndsForTheSameSeeds)
{
    const Frame want = openCLFrame();
    expectAFrameWorthComparing(want);
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.name);
        expectTheScatteringOf(cudaFrame(start.start), want);
    }
}
