// The CUDA back end of the scattering test over the recording fake driver with the staged
// PTX modules and the generated bear scene: the launches of a frame per view, the warm-up's
// tuning, the camera records and lights it copies (and a failed copy), the counters, and a
// module without one of its kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cu_dermis_calculator.h"
#include "qb/cm_cu/cm_raytrace.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/device_objects.h"
#include "qb/exception.h"
#include "qb/resources.h"
#include "qb/testing/folder_snapshot.h"
#include "qb/testing/temp_folder.h"
#include "sss_testing/staged_scene.h"

namespace {

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;

// Both sizes are even, so the three-camera layout splits without a remainder: one view of 32 by 32
// and two of 32 by 16.
constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 32;
// Ends in a slash because the calculator appends its module path directly to the read path.
const std::string kData = DERMIS_STAGE_DATA "/";

// Gives 0 when the argument is missing or is not eight bytes wide, so a wrong argument list fails
// the comparison with a real address instead of reading past the recorded bytes.
std::uint64_t addressOf(const FakeLaunch& launch, std::size_t argument)
{
    std::uint64_t a = 0;
    if (launch.arguments.size() > argument && launch.arguments[argument].size() == 8)
        std::memcpy(&a, launch.arguments[argument].data(), 8);
    return a;
}
std::int32_t intOf(const FakeLaunch& launch, std::size_t argument)
{
    // An unlikely value marks a missing or wrongly sized argument; 0 would not do, as it is a
    // valid view index and a valid x or y.
    std::int32_t v = -12345;
    if (launch.arguments.size() > argument && launch.arguments[argument].size() == 4)
        std::memcpy(&v, launch.arguments[argument].data(), 4);
    return v;
}
// Device memory is host memory on the fake.
template <class T>
std::vector<T> deviceValues(const qb::cu::Buffer* buffer, std::size_t count)
{
    // The caller must keep count within the buffer, since nothing here checks its size.
    std::vector<T> out(count);
    std::memcpy(out.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(buffer->devicePointer)),
                count * sizeof(T));
    return out;
}

// The staged scene is shared by the whole suite, while each test has its own fake driver and
// calculator. Tests call start themselves, because they differ in the number of cameras and in
// whether the set-up is expected to throw.
class CuDermisCalculatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { scene_ = new sss_testing::StagedScene(DERMIS_STAGE_DATA); }
    static void TearDownTestSuite()
    {
        delete scene_;
        scene_ = nullptr;
    }

    // The read path belongs to a process-wide object, so the destructor empties it again for
    // whatever test runs next.
    CuDermisCalculatorTest() { qb::Resources::instance().setReadPath(kData); }
    ~CuDermisCalculatorTest() override
    {
        // The order matters: device objects go first, then the calculator, then the contexts they
        // were made in, and the environment last. The checks allow for tests that have already
        // taken everything down themselves, and for one that stopped before making a calculator.
        if (calculator) calculator->releaseResources();
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    // The calculator initialised over the scene (and the cameras and lights uploaded).
    void start(bool threeCamera, bool uploadViews = true)
    {
        // The context has to exist and be current before init receives it. The texture and seeds
        // are members since the calculator works from their pointers, and setUp precedes init
        // because creating the scene buffers throws without seeds. If init throws, calculator is
        // already set, so the caller or the destructor can still release it.
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        texture = std::make_unique<qb::BaseTexture2D>(qb::ImageFormat::RGBA8, kWidth, kHeight);
        seeds = sss_testing::seedWords(kWidth, kHeight);
        calculator = std::make_unique<CU_DERMISCalculator>();
        sss_testing::setUp(*calculator, *scene_, texture.get(), seeds.data(), threeCamera);
        calculator->init(*environment->currentContext());
        // Left early by the test that expects init to throw and so has no use for views.
        if (!uploadViews) return;
        sss_testing::setUpCameras(cameras, *scene_, threeCamera, kWidth, kHeight);
        calculator->uploadCameraParams(sssViewParameters());
        calculator->uploadCameras(sss_testing::pointers(cameras));
    }

    std::vector<std::string> launchedFunctions(std::size_t from = 0) const
    {
        std::vector<std::string> names;
        for (std::size_t i = from; i < driver.launches.size(); ++i) names.push_back(driver.launches[i].function);
        return names;
    }

    static sss_testing::StagedScene* scene_;
    // Declared ahead of the calculator, so it is destroyed after it and still answers the driver
    // calls made during teardown.
    FakeCudaDriver driver;
    std::unique_ptr<qb::BaseTexture2D> texture;
    std::vector<std::uint32_t> seeds;
    std::vector<qb::FreeCamera> cameras;
    std::unique_ptr<CU_DERMISCalculator> calculator;
};

sss_testing::StagedScene* CuDermisCalculatorTest::scene_ = nullptr;

// The launches of one view pass after the first frame's clear, as the OpenCL back end
// queues them.
std::vector<std::string> viewPass(std::size_t materials, const char* scattering)
{
    // A ray cast shows up as two launches, clearHitRecords and intersectScene_KDTree, so these
    // four cover the primary rays up to their hit data.
    std::vector<std::string> pass = {"generatePrimaryRaysAA", "clearHitRecords", "intersectScene_KDTree",
                                     "generateHitDataSSS"};
    // One sampling launch per material, which makes a pass 9 + materials long: 10 launches for one
    // material, 12 for three.
    pass.insert(pass.end(), materials, "sampleTriangleMesh");
    for (const char* name : {"weightsInit", "clearHitRecords", "intersectScene_KDTree", scattering, "display"})
        pass.push_back(name);
    return pass;
}

}  // namespace

// Checks the order of the launches first, then finds each one by its position in the list and
// compares its arguments and size with the view it should serve. A second frame shows what changes
// once accumulation has begun.
TEST_F(CuDermisCalculatorTest, AFrameRunsEveryViewsPassWithItsOwnBuffersAndPlace)
{
    struct Case {
        const char* name;
        bool threeCamera;
        const char* clear;
        // x, y, w, h per view
        std::vector<std::vector<std::int32_t>> views;
    };
    const Case cases[] = {
        {"one camera", false, "clearAccum", {{0, 0, kWidth, kHeight}}},
        {"three cameras",
         true,
         "clearAccumThree",
         {{0, 0, kWidth / 2, kHeight}, {kWidth / 2, 0, kWidth / 2, kHeight / 2}, {kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.threeCamera);
        const std::size_t materials = calculator->materials().size();
        ASSERT_GE(materials, 1u);
        // Drops whatever the set-up launched, so that index 0 is the clear.
        driver.launches.clear();
        calculator->runFrame();

        std::vector<std::string> expected = {c.clear};
        for (std::size_t v = 0; v < c.views.size(); ++v) {
            const std::vector<std::string> pass = viewPass(materials, "subsurfaceScattering");
            expected.insert(expected.end(), pass.begin(), pass.end());
        }
        // An ASSERT, because the indexing below relies on this exact list.
        ASSERT_EQ(launchedFunctions(), expected);
        const FakeLaunch& clear = driver.launches[0];
        // A CUDA launch covers grid times block, so the product gives the global size whatever
        // work-group size was chosen.
        EXPECT_EQ(clear.grid[0] * clear.block[0], unsigned(kWidth)) << "the clear is two-dimensional";
        EXPECT_EQ(clear.grid[1] * clear.block[1], unsigned(kHeight));
        // One argument for the single camera and three for three cameras; argument a must be the
        // accumulation buffer of view a.
        for (std::size_t a = 0; a < clear.arguments.size(); ++a)
            EXPECT_EQ(addressOf(clear, a), calculator->accumulation(int(a))->devicePointer) << "clear argument " << a;

        // Only the length counts here, so the scattering name may be empty.
        const std::size_t passLength = viewPass(materials, "").size();
        for (std::size_t v = 0; v < c.views.size(); ++v) {
            SCOPED_TRACE("view " + std::to_string(v));
            const int k = int(v);
            // Skips the clear and the passes before this one: with one material the views start at
            // 1, 11 and 21.
            const std::size_t at = 1 + v * passLength;
            const std::vector<std::int32_t>& view = c.views[v];
            const FakeLaunch& rays = driver.launches[at];
            EXPECT_EQ(addressOf(rays, 0), calculator->camera(k)->devicePointer);
            EXPECT_EQ(rays.grid[0] * rays.block[0], unsigned(view[2]));
            EXPECT_EQ(rays.grid[1] * rays.block[1], unsigned(view[3]));
            // at + 1 is the clearing of the hit records, so the intersection itself is at + 2. It
            // takes the rays as argument 1 and the hits as argument 9.
            const FakeLaunch& primaryHits = driver.launches[at + 2];
            EXPECT_EQ(addressOf(primaryHits, 1), calculator->primaryRays()->devicePointer);
            EXPECT_EQ(addressOf(primaryHits, 9), calculator->primaryHits()->devicePointer);
            for (std::size_t m = 0; m < materials; ++m) {
                // Sampling starts after the four primary launches. The values are compared per
                // material because the calculator binds them again for each launch of the same
                // kernel.
                const FakeLaunch& sample = driver.launches[at + 4 + m];
                const SSSMaterial& material = calculator->materials()[m];
                EXPECT_EQ(intOf(sample, 0), material.firstTriangle);
                EXPECT_EQ(intOf(sample, 1), material.firstSample);
                EXPECT_EQ(intOf(sample, 2), material.triangleCount);
                EXPECT_EQ(addressOf(sample, 10), calculator->cameraParameter(k)->devicePointer);
                EXPECT_EQ(intOf(sample, 11), k);
                EXPECT_EQ(sample.grid[0] * sample.block[0], unsigned(material.sampleCount));
                EXPECT_EQ(sample.grid[1] * sample.block[1], 1u) << "one-dimensional";
            }
            // Behind the samples come weightsInit, the clearing, this intersection, the scattering
            // and the display, at offsets 0 to 4. With one material this is at + 7.
            const FakeLaunch& shadowHits = driver.launches[at + 4 + materials + 2];
            EXPECT_EQ(addressOf(shadowHits, 1), calculator->sampleRays()->devicePointer);
            EXPECT_EQ(addressOf(shadowHits, 9), calculator->sampleHits()->devicePointer);
            const FakeLaunch& scattering = driver.launches[at + 4 + materials + 3];
            EXPECT_EQ(addressOf(scattering, 7), calculator->accumulation(k)->devicePointer);
            EXPECT_EQ(addressOf(scattering, 8), calculator->cameraParameter(k)->devicePointer);
            EXPECT_EQ(intOf(scattering, 9), k);
            EXPECT_EQ(addressOf(scattering, 10), calculator->counter(2)->devicePointer);
            const FakeLaunch& display = driver.launches[at + 4 + materials + 4];
            // The view's corner in the shared image: for three cameras (0, 0), (32, 0) and (32,
            // 16).
            EXPECT_EQ(intOf(display, 0), view[0]);
            EXPECT_EQ(intOf(display, 1), view[1]);
            // Still 1 although the frame index has moved on by now, because the fake keeps the
            // argument's bytes as they were at the launch.
            EXPECT_EQ(intOf(display, 2), 1) << "the first measured frame";
            EXPECT_EQ(addressOf(display, 3), calculator->accumulation(k)->devicePointer);
            EXPECT_EQ(addressOf(display, 4), calculator->outputImage()->surfaceObject) << "the image's surface";
            EXPECT_EQ(addressOf(display, 5), calculator->hitData()->devicePointer);
        }
        // the counters are zeroed by copies before the passes; the frame ends synchronised
        const std::vector<std::string> calls = driver.callNames();
        EXPECT_EQ(driver.callCount("cuMemcpyHtoD") >= 2, true);
        EXPECT_EQ(calls.back(), "cuStreamSynchronize");
        // The fake only records launches, so nothing counts and the zero written by runFrame is
        // still there.
        EXPECT_EQ(deviceValues<std::int32_t>(calculator->counter(1), 1).front(), 0);
        // One measured frame has run, which takes the index from 1 to 2.
        EXPECT_EQ(calculator->frameIndex(), 2);

        driver.launches.clear();
        calculator->runFrame();
        EXPECT_EQ(launchedFunctions().front(), "generatePrimaryRaysAA") << "later frames keep accumulating";
        EXPECT_EQ(intOf(driver.launches.back(), 2), 2) << "the display divides by the frames so far";
        // Taken down by hand because the next case calls start again and needs a new environment
        // and calculator.
        calculator->releaseResources();
        calculator.reset();
        qb::cu::Environment::instance()->releaseContexts();
        qb::cu::Environment::release();
    }
}

// Tuning repeats a kernel with different work-group sizes, so the counts of launches show which
// kernels were timed. One camera is used on purpose: with three, the views after the first are not
// tuned and would launch the full scattering.
TEST_F(CuDermisCalculatorTest, TheWarmUpTunesWithTheCheapScatteringAndHandsItsSizeOn)
{
    start(false);
    driver.launches.clear();
    calculator->warmUp();
    const std::vector<std::string> names = launchedFunctions();
    EXPECT_EQ(std::count(names.begin(), names.end(), "subsurfaceScattering"), 0) << "the full scattering does not run";
    EXPECT_GT(std::count(names.begin(), names.end(), "subsurfaceScatteringWarmUp"), 3) << "it is timed";
    EXPECT_GT(std::count(names.begin(), names.end(), "display"), 3) << "every kernel of the pass is tuned";
    // The index must stay at 1, or the next frame would keep the sums accumulated while tuning.
    EXPECT_EQ(calculator->frameIndex(), 1) << "the warm-up is no measured frame";
    // the full kernel then runs with the size tuned on the cheap one
    driver.launches.clear();
    // A normal frame after the warm-up must launch the full kernel, and the cheap one no longer.
    calculator->runFrame();
    const auto scattering = std::find_if(driver.launches.begin(), driver.launches.end(),
                                         [](const FakeLaunch& l) { return l.function == "subsurfaceScattering"; });
    ASSERT_NE(scattering, driver.launches.end());
    const auto warmUpRun = std::find_if(driver.launches.begin(), driver.launches.end(), [](const FakeLaunch& l) {
        return l.function == "subsurfaceScatteringWarmUp";
    });
    EXPECT_EQ(warmUpRun, driver.launches.end());
    // A zero here would mean that no work-group size had reached the full kernel.
    EXPECT_NE(scattering->block[0] * scattering->block[1], 0u);
    EXPECT_EQ(launchedFunctions().front(), "clearAccum") << "the first measured frame clears";
}

// Reads the records back from the fake's memory and compares them with what the host packs, then
// makes one copy fail to see that the error surfaces.
TEST_F(CuDermisCalculatorTest, CamerasAndLightsAreCopiedWithTheModulesStrides)
{
    start(true);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        SSSCameraRecord want;
        QB_SSSCalculator::packCamera(cameras[std::size_t(k)], want);
        // Twenty floats are 80 bytes, which must be at least the size of the record compared
        // below.
        const std::vector<float> got = deviceValues<float>(calculator->camera(k), 20);
        EXPECT_EQ(std::memcmp(got.data(), &want, sizeof want), 0);
        // Keeps the byte comparison from passing on two records that are both empty.
        EXPECT_NE(got[0] * got[0] + got[1] * got[1] + got[2] * got[2], 0.0f) << "an eye away from the origin";

        const std::vector<float> light = deviceValues<float>(calculator->cameraParameter(k), 4);
        const qb::math::Vector4& v = sssViewParameters()[std::size_t(k)];
        EXPECT_EQ(light, (std::vector<float>{v.x, v.y, v.z, v.w}));
        // The same buffer read as integers: the light fills words 0 to 3, so the strides begin at
        // word 4, byte 16.
        const std::vector<std::int32_t> words = deviceValues<std::int32_t>(calculator->cameraParameter(k), 8);
        EXPECT_EQ(words[4], scene_->loader.meshInfo().vertexCountStatic) << "static vertices";
        EXPECT_EQ(words[5], std::int32_t(calculator->materials().size())) << "materials";
        // The whole image, 64 * 32 = 2048, for every view, even where the view itself covers only
        // 32 by 16.
        EXPECT_EQ(words[6], kWidth * kHeight) << "pixels";
    }

    // Set after start, so that the set-up's own copies succeed and the failure meets the camera
    // upload.
    driver.failCall("cuMemcpyHtoD", CUDA_ERROR_ILLEGAL_ADDRESS);
    try {
        calculator->uploadCameras(sss_testing::pointers(cameras));
        FAIL() << "the failed camera copy was ignored";
    } catch (const qb::cu::CUException& e) {
        // rfind with position 0 can match only at the beginning, so this tests the prefix of the
        // message.
        EXPECT_EQ(std::string(e.what()).rfind("CUDA error: [CUDA_ERROR_ILLEGAL_ADDRESS]", 0), 0u) << e.what();
    }
}

TEST_F(CuDermisCalculatorTest, TheCountersGiveTheRatiosOfTheFrame)
{
    start(false);
    // Must come before the counters are filled, as a frame sets them to zero.
    calculator->runFrame();
    const std::int32_t c1 = 500, c2 = 9000;
    // Stands in for the kernels, which do not run on the fake; readCounters then copies these
    // values back like real results.
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(calculator->counter(1)->devicePointer)), &c1, 4);
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(calculator->counter(2)->devicePointer)), &c2, 4);
    // Negative start values show up if readCounters leaves an output untouched.
    float pixel = -1, sample = -1;
    calculator->readCounters(pixel, sample);
    EXPECT_EQ(calculator->lastCounters()[0], c1);
    EXPECT_EQ(calculator->lastCounters()[1], c2);
    float wantPixel = 0, wantSample = 0;
    // 256 has to equal the sample count the calculator was set up with, or the expected ratios
    // differ.
    QB_SSSCalculator::counterRatios(kWidth * kHeight, c1, c2, 256, wantPixel, wantSample);
    EXPECT_EQ(pixel, wantPixel);
    EXPECT_EQ(sample, wantSample);
    EXPECT_GT(pixel, 0.0f);
    EXPECT_GT(sample, 0.0f);
}

// Renames one entry at a time in a copy of the staged module and expects init to throw with that
// kernel's name. The warm-up kernel has its own lookup in the calculator, while the other two are
// found through the shared kernel table.
TEST_F(CuDermisCalculatorTest, AModuleWithoutOneOfItsKernelsFailsTheInitialisation)
{
    std::ifstream in(kData + "src_cu/sss/sss_v75_m64_cc53.ptx");
    std::stringstream text;
    text << in.rdbuf();
    for (const char* missing : {"subsurfaceScatteringWarmUp", "display", "clearAccumThree"}) {
        SCOPED_TRACE(missing);
        std::string ptx = text.str();
        // The opening bracket ends the name, so "display" cannot match an entry that merely begins
        // with it.
        const std::string entry = std::string(".entry ") + missing + "(";
        const std::size_t at = ptx.find(entry);
        ASSERT_NE(at, std::string::npos);
        // Renaming leaves the rest of the module as it was: ".entry display(" becomes ".entry
        // renamed_display(".
        ptx.replace(at, entry.size(), std::string(".entry renamed_") + missing + "(");
        // Made anew for each kernel, and it has to last until start has read the module from it.
        qb::testing::TempFolder folder{"dermis module"};
        qb::testing::writeFile(folder.file("src_cu/sss/sss_v75_m64_cc53.ptx"), ptx);
        qb::Resources::instance().setReadPath(folder.path() + "/");
        try {
            start(false, false);
            FAIL() << "initialised without " << missing;
        } catch (const qb::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(std::string("kernel ") + missing + " missing from module sss", 0), 0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("cu_dermis_calculator.cpp"), std::string::npos) << "the calculator's line";
        }
        // The kernels are looked up before anything is launched, so a failed set-up leaves no work
        // behind.
        EXPECT_TRUE(driver.launches.empty());
        // Called after a set-up that threw before making buffers, so releasing must also work when
        // there is little or nothing to release.
        calculator->releaseResources();
        calculator.reset();
        qb::cu::Environment::instance()->releaseContexts();
        qb::cu::Environment::release();
    }
}

// Checks the pair of launches for each view, then shows that the results stay on the device: no
// copy back to the host and no change in the media folder.
TEST_F(CuDermisCalculatorTest, ThePrecomputationRunsOnTheDeviceOnlyAndLeavesHostAndDataAlone)
{
    start(true);
    const auto before = qb::testing::snapshotFolder(kData + sss::kMediaFolder);
    // Remembers where the set-up's calls end, so the search for read-backs covers the
    // precomputation alone.
    const std::size_t callsBefore = driver.calls.size();
    driver.launches.clear();
    calculator->precomputeTriangleData();
    const std::int32_t n = calculator->materials().front().triangleCount;
    // Two launches for each of three views; the index 2 * k below depends on it.
    ASSERT_EQ(driver.launches.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const FakeLaunch& weights = driver.launches[std::size_t(2 * k)];
        const FakeLaunch& scan = driver.launches[std::size_t(2 * k + 1)];
        EXPECT_EQ(weights.function, "trianglePreCompute");
        EXPECT_EQ(intOf(weights, 0), k);
        EXPECT_EQ(intOf(weights, 1), n);
        EXPECT_EQ(addressOf(weights, 6), calculator->cameraParameter(k)->devicePointer);
        // One group per triangle with a block of 1, since this launch names its work-group size
        // instead of leaving it to tuning.
        EXPECT_EQ(weights.grid[0], unsigned(n));
        EXPECT_EQ(weights.block[0], 1u);
        EXPECT_EQ(scan.function, "triangleWeightScan");
        EXPECT_EQ(intOf(scan, 0), k);
        EXPECT_EQ(addressOf(scan, 2), calculator->triangleWeightBuffer()->devicePointer);
        EXPECT_EQ(addressOf(scan, 3), calculator->triangleSumBuffer()->devicePointer);
        EXPECT_EQ(addressOf(scan, 4), calculator->cameraParameter(k)->devicePointer) << "the module's strides";
        // The scan is a single work item, whatever the number of triangles.
        EXPECT_EQ(scan.grid[0] * scan.block[0], 1u);
    }
    // Looks for the part "DtoH" and not a full name, so the asynchronous form of the copy is
    // caught too.
    for (std::size_t i = callsBefore; i < driver.calls.size(); ++i)
        EXPECT_EQ(driver.calls[i].name.find("DtoH"), std::string::npos) << "nothing is read back";
    EXPECT_TRUE(qb::testing::snapshotFolder(kData + sss::kMediaFolder) == before) << "a file was written";
}
