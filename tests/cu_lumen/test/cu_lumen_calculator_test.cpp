// The path tracer's CUDA calculator over the recording fake driver, with the built PTX
// modules and the generated bar scene: what it loads, the launches of one iteration in their
// order and shapes, the values bound per launch, the camera block it uploads, the radius
// sequence and when the accumulation restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cu_lumen_calculator.h"
#include "qb/cm_cu/cm_raytrace.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/device_objects.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/temp_folder.h"
#include "vcm/vcm_camera.h"

namespace {

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;
using Names = std::vector<std::string>;

// File names are appended to this without a separator (`kStage + "src_cu/vcm/"`), so the macro's
// value has to end in a slash.
const std::string kStage = LUMEN_STAGE_DATA;
// The shape checks below expect grid times block to give the image exactly, so the width must stay
// a multiple of 64, the height a multiple of 8 and the pixel count (2048 here) a multiple of 128.
constexpr std::int32_t kW = 64, kH = 32;
constexpr float kPi = 3.14159265f;

// Reads a recorded argument back as the type the kernel takes. A size mismatch fails the
// expectation but does not stop the test, and an index past the last argument throws from `at`.
template <typename T>
T argumentAs(const FakeLaunch& launch, std::size_t index)
{
    T value{};
    const std::vector<std::uint8_t>& bytes = launch.arguments.at(index);
    EXPECT_EQ(bytes.size(), sizeof(T)) << launch.function << " argument " << index;
    // Bounded by the smaller size, so after a mismatch the copy stays inside both objects and the
    // rest of the value keeps its zeros.
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(T)));
    return value;
}

// The host's camera, as the plug-in sets it up.
qb::FreeCamera hostCamera(std::int32_t w, std::int32_t h)
{
    qb::FreeCamera c;
    c.setup("", w, h, 49.0f, 0.01f, 100.0f, false);
    c.setView(qb::math::Vector4(0.948644f, 0.712644f, 3.17346f, 1), qb::math::Vector4(0.953622f, 0.736231f, 2.17375f, 1),
              qb::math::Vector4(-0.000105183f, 0.999722f, 0.0235862f, 0));
    // Comes after the view is set, so that the corner rays belong to the final view; the moved
    // cameras further down repeat the call for the same reason.
    c.updateCornerRays();
    return c;
}

// The module's passes as one name each: a ray cast, a box reduction, a prefix sum.
Names passes(const std::vector<FakeLaunch>& launches)
{
    // Works on names alone and keeps launch order. Clearing the hit records is dropped, and every
    // kernel whose name begins with `intersectScene` counts as one ray cast.
    Names names;
    for (const FakeLaunch& l : launches) {
        std::string n = l.function;
        if (n == "clearHitRecords") continue;
        if (n.rfind("intersectScene", 0) == 0) n = "trace";
        if (n == "reduction_AABB") n = "reduce";
        if (n.rfind("scan", 0) == 0) n = "scan";
        // A reduction or a prefix sum may take several launches in a row, which fold into one
        // entry. Neighbouring ray casts are not folded, so a doubled cast still shows up as a
        // difference.
        if ((n == "reduce" || n == "scan") && !names.empty() && names.back() == n) continue;
        names.push_back(n);
    }
    return names;
}

// One iteration as the calculator is to issue it.
Names oneIteration()
{
    // The first light vertex is written out here and the loop adds six more, which makes seven
    // hit-data launches in the light pass. Each vertex costs two casts: one to find it and one for
    // its connection to the camera.
    Names n = {"resetCellEnds", "generateLightSamplesVCM", "trace", "generateHitDataVCM", "connectToCamera", "trace",
               "finishConnection"};
    for (int s = 2; s <= 7; ++s)
        n.insert(n.end(), {"sampleScattering", "trace", "generateHitDataVCM", "connectToCamera", "trace", "finishConnection"});
    // The grid is built between the two passes: it needs the finished light vertices, and
    // `processHashGrid` in the camera pass needs the grid.
    n.insert(n.end(), {"buildWorldBox", "reduce", "setupCellEnds", "scan", "finishCellEnds"});
    n.insert(n.end(), {"generatePrimaryRayVCM", "trace", "generateHitDataVCM", "le"});
    // Seven bounces after the primary hit give eight hit-data launches, so an iteration has 7 + 8
    // = 15 of them and 6 + 7 = 13 of `sampleScattering`; the per-launch test relies on both
    // totals.
    for (int s = 0; s < 7; ++s)
        n.insert(n.end(), {"uniformSampleLight", "trace", "finishConnection", "connectVertices", "trace", "finishConnection",
                           "processHashGrid", "sampleScattering", "trace", "generateHitDataVCM", "le"});
    n.insert(n.end(), {"filterImage", "updateImage"});
    return n;
}

// Shares one loaded scene between the tests, while each test gets its own fake driver, environment
// and calculator. A test calls `initialised()` once and then inspects what the driver recorded.
class CuLumenCalculatorTest : public ::testing::Test {
protected:
    // The scene is loaded once for the whole suite, since the calculators take it by pointer. The
    // paths are set before loading and the kd-tree follows the scene it belongs to.
    static void SetUpTestSuite()
    {
        loader = new qb::SceneLoader;
        loader->selectScene(qb::PXLMEDIA_MARTINI);
        loader->setPaths(kStage, kStage);
        loader->loadScene(qb::kFlatScene);
        loader->loadKdTree();
    }
    static void TearDownTestSuite()
    {
        delete loader;
        loader = nullptr;
    }

    // The read path belongs to a process-wide singleton; it is set before the calculator looks for
    // its modules and reset in the destructor so that it does not leak into later tests.
    CuLumenCalculatorTest() { qb::Resources::instance().setReadPath(kStage); }
    ~CuLumenCalculatorTest() override
    {
        // Teardown runs from user to owner: the calculator gives up its driver objects while the
        // context still exists, then the contexts go, then the environment. Both checks cover a
        // test that ended before creating them.
        if (calculator) calculator->release();
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    // Brings up the environment with a current device before the calculator exists, then hands
    // over size, seeds, output and paths before `initCompute`. The returned reference is valid
    // until the fixture is torn down.
    CU_LUMENCalculator& initialised()
    {
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        seeds.resize(std::size_t(kW) * kH * 4);
        // The product is cut to 32 bits, and as the multiplier is odd, different indices give
        // different seeds: index 2 gives 5308871522 - 4294967296 = 1013904226.
        for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = std::uint32_t(i * 2654435761u);
        calculator = std::make_unique<CU_LUMENCalculator>();
        calculator->setWidth(kW);
        calculator->setHeight(kH);
        // Seeds and texture are passed by address, which is why they are members of the fixture
        // and not locals of this function.
        calculator->setSeeds(seeds.data());
        calculator->setOutputTexture(&texture);
        calculator->setPaths(kStage, write.path() + "/", loader);
        calculator->initCompute(false);
        return *calculator;
    }

    // Returns copies in launch order, so element k is the kernel's k-th launch since the last
    // clear, and the result survives a later clear of the driver's list.
    std::vector<FakeLaunch> launchesOf(const std::string& name) const
    {
        std::vector<FakeLaunch> found;
        for (const FakeLaunch& l : driver.launches)
            if (l.function == name) found.push_back(l);
        return found;
    }

    static qb::SceneLoader* loader;
    // Declared ahead of the other per-test members, so it is built first and destroyed last, after
    // everything that calls into it.
    FakeCudaDriver driver;
    qb::testing::TempFolder write{"cu lumen"};
    qb::BaseTexture2D texture{qb::ImageFormat::RGBA32F, kW, kH};
    std::vector<std::uint32_t> seeds;
    std::unique_ptr<CU_LUMENCalculator> calculator;
};

qb::SceneLoader* CuLumenCalculatorTest::loader = nullptr;

TEST_F(CuLumenCalculatorTest, LoadsBothModuleFilesAndEveryKernel)
{
    initialised();
    const std::string folder = kStage + "src_cu/vcm/";
    // Gives the position in load order, or -1 when the file was not loaded; the positions are
    // compared below to check the order.
    const auto loaded = [&](const std::string& file) {
        for (std::size_t i = 0; i < driver.loadedModules.size(); ++i)
            if (driver.loadedModules[i] == folder + file) return int(i);
        return -1;
    };
    // The class constants name `rt_vcmhashgrid.ptx` and `rt_vcm.ptx`; the paths that reach the
    // driver carry a variant suffix before the extension.
    const int grid = loaded("rt_vcmhashgrid_v75_m64_cc53.ptx"), main = loaded("rt_vcm_v75_m64_cc53.ptx");
    ASSERT_GE(grid, 0);
    ASSERT_GE(main, 0);
    EXPECT_LT(grid, main) << "the hash-grid module is loaded first";
    EXPECT_EQ(CU_LUMENCalculator::kernelNames().size(), 18u);
    for (const std::string& k : CU_LUMENCalculator::kernelNames()) EXPECT_NE(calculator->kernel(k), nullptr) << k;
    EXPECT_TRUE(driver.unexpectedCalls.empty());
}

// The block on the device: the target lies at the image centre, each corner ray at its
// raster corner, the viewing direction towards the target.
TEST_F(CuLumenCalculatorTest, TheCameraBlockProjectsTheViewOntoTheRaster)
{
    CU_LUMENCalculator& c = initialised();
    const qb::FreeCamera camera = hostCamera(kW, kH);
    c.setCamera(camera);
    const qb::cu::Buffer* params = c.buffer("paramBlock");
    ASSERT_NE(params, nullptr);
    // 176 bytes are 44 floats: the matrix at 0, the position at 16, the direction at 20, four
    // corner rays of four floats each from 24, and the scalars from 40.
    ASSERT_EQ(params->size, 176u);
    // The fake driver's device addresses point to host memory, so the uploaded block can be read
    // in place.
    const auto* device = reinterpret_cast<const float*>(static_cast<std::uintptr_t>(params->devicePointer));
    const float* m = device;  // row-vector, row-major
    // Transforms the point with w = 1 and divides by the resulting w, which yields pixel
    // coordinates directly.
    const auto raster = [&](float x, float y, float z) {
        float out[4];
        for (int j = 0; j < 4; ++j) out[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
        return std::pair<float, float>(out[0] / out[3], out[1] / out[3]);
    };
    const float eye[3] = {0.948644f, 0.712644f, 3.17346f}, target[3] = {0.953622f, 0.736231f, 2.17375f};
    const auto centre = raster(target[0], target[1], target[2]);
    EXPECT_NEAR(centre.first, kW / 2.0f, 1e-2);
    EXPECT_NEAR(centre.second, kH / 2.0f, 1e-2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(device[16 + k], eye[k], 1e-5) << "position " << k;
    float look[3], len = 0;
    for (int k = 0; k < 3; ++k) {
        look[k] = target[k] - eye[k];
        len += look[k] * look[k];
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(device[20 + k], look[k] / std::sqrt(len), 1e-4) << "direction " << k;
    // corners (-1,-1), (1,-1), (-1,1), (1,1): raster (0,H), (W,H), (0,0), (W,0)
    const float corners[4][2] = {{0, kH}, {kW, kH}, {0, 0}, {kW, 0}};
    for (int k = 0; k < 4; ++k) {
        const float* d = device + 24 + 4 * k;
        // The division by w cancels the distance along the ray, so eye plus corner ray lands on
        // the raster corner whatever the ray's length.
        const auto at = raster(eye[0] + d[0], eye[1] + d[1], eye[2] + d[2]);
        EXPECT_NEAR(at.first, corners[k][0], 0.05) << "corner " << k;
        EXPECT_NEAR(at.second, corners[k][1], 0.05) << "corner " << k;
    }
    // The image plane's distance in pixels, with the 49 degrees spanning the width: 64 / (2 tan
    // 24.5°) is about 70.2.
    EXPECT_NEAR(device[40], kW / (2 * std::tan(49.0f / 2 * kPi / 180)), 1e-2);
    EXPECT_FLOAT_EQ(device[41], camera.lensRadius);
    EXPECT_FLOAT_EQ(device[42], camera.focalDistance);
}

TEST_F(CuLumenCalculatorTest, OneIterationIssuesThePassesInOrderAndShape)
{
    CU_LUMENCalculator& c = initialised();
    c.setCamera(hostCamera(kW, kH));
    // Drops what initialisation and the restart in `setCamera` launched, so that the list holds
    // exactly one iteration.
    driver.launches.clear();
    c.iterate();
    EXPECT_EQ(passes(driver.launches), oneIteration());
    for (const FakeLaunch& l : driver.launches) {
        SCOPED_TRACE(l.function);
        if (l.function == "buildWorldBox") {
            // This kernel runs over the pixels as a flat list: 2048 pixels in blocks of 128 make
            // 16 groups. Kernels named in none of these branches are checked for their order
            // alone.
            EXPECT_EQ(l.block[0], 128u);
            EXPECT_EQ(l.grid[0] * l.block[0], unsigned(kW * kH));
            EXPECT_EQ(argumentAs<std::int32_t>(l, 2), kW * kH);
        } else if (l.function == "finishConnection" || l.function == "le" || l.function == "updateImage" ||
                   l.function == "setupCellEnds" || l.function == "finishCellEnds") {
            // Square tiles: 64 x 32 pixels make a grid of 8 x 4 blocks.
            EXPECT_EQ(l.block[0], 8u);
            EXPECT_EQ(l.block[1], 8u);
            EXPECT_EQ(l.grid[0] * 8, unsigned(kW));
            EXPECT_EQ(l.grid[1] * 8, unsigned(kH));
        } else if (l.function == "connectToCamera" || l.function == "sampleScattering" ||
                   l.function == "uniformSampleLight" || l.function == "processHashGrid") {
            // Row strips: one block spans the width of 64, so the grid is 1 x 32.
            EXPECT_EQ(l.block[0], 64u);
            EXPECT_EQ(l.block[1], 1u);
            EXPECT_EQ(l.grid[0] * 64, unsigned(kW));
            EXPECT_EQ(l.grid[1], unsigned(kH));
        }
    }
    // `setCamera` started the count at 1 and `iterate` advances it once its passes are issued.
    EXPECT_EQ(c.iteration, 2.0f);
}

// The values bound per launch: the iteration (plus 0.1), the pass flag, the squared radius.
TEST_F(CuLumenCalculatorTest, PerLaunchValuesFollowTheIterationAndThePass)
{
    CU_LUMENCalculator& c = initialised();
    c.setCamera(hostCamera(kW, kH));
    for (int it = 1; it <= 2; ++it) {
        SCOPED_TRACE(it);
        driver.launches.clear();
        c.iterate();
        // 1.1 in the first round and 2.1 in the second, which also shows that the arguments are
        // refreshed and not left from the first binding.
        const float expected = float(it) + 0.1f;
        EXPECT_FLOAT_EQ(argumentAs<float>(launchesOf("generateLightSamplesVCM").at(0), 13), expected);
        EXPECT_FLOAT_EQ(argumentAs<float>(launchesOf("generatePrimaryRayVCM").at(0), 5), expected);
        EXPECT_FLOAT_EQ(argumentAs<float>(launchesOf("connectToCamera").at(0), 11), expected);
        EXPECT_FLOAT_EQ(argumentAs<float>(launchesOf("uniformSampleLight").at(0), 16), expected);
        const std::vector<FakeLaunch> hits = launchesOf("generateHitDataVCM");
        ASSERT_EQ(hits.size(), 15u);  // 1 + 6 in the light pass, 1 + 7 in the camera pass
        for (std::size_t k = 0; k < hits.size(); ++k)
            EXPECT_EQ(argumentAs<std::int32_t>(hits[k], 23), k < 7 ? 1 : 0) << "hit data " << k;
        const std::vector<FakeLaunch> scatter = launchesOf("sampleScattering");
        ASSERT_EQ(scatter.size(), 13u);
        for (std::size_t k = 0; k < scatter.size(); ++k) {
            EXPECT_EQ(argumentAs<std::int32_t>(scatter[k], 9), k < 6 ? 1 : 0) << "scatter " << k;
            EXPECT_FLOAT_EQ(argumentAs<float>(scatter[k], 10), expected);
        }
        // The exponent is (1 - 0.75) / 2 = 0.125, so the second iteration's radius is the first
        // divided by about 1.09. `radius()` still reports the iteration just run, although the
        // counter has moved on.
        const float r = 0.0015f * c.sceneRadius / std::pow(float(it), 0.125f);
        EXPECT_NEAR(c.radius(), r, r * 1e-5);
        EXPECT_NEAR(argumentAs<float>(launchesOf("processHashGrid").at(0), 11), r * r, r * r * 1e-4);
        // Grid cells are two radii wide, hence the inverse 1 / (2r); the tolerance amounts to 0.2
        // percent of it.
        EXPECT_NEAR(argumentAs<float>(launchesOf("setupCellEnds").at(0), 3), 1 / (2 * r), 1e-3 / r);
    }
}

// Every launch hands the kernel as many arguments as its PTX entry declares, each named
// buffer's device address where the binding puts it, the output image's surface in its slot.
TEST_F(CuLumenCalculatorTest, LaunchesCarryTheBoundBuffersInTheKernelsOrder)
{
    CU_LUMENCalculator& c = initialised();
    c.setCamera(hostCamera(kW, kH));
    driver.launches.clear();
    c.iterate();
    std::size_t checked = 0;
    for (const CU_LUMENCalculator::KernelBinding& b : CU_LUMENCalculator::kernelBindings()) {
        SCOPED_TRACE(b.kernel);
        const std::vector<FakeLaunch> launches = launchesOf(b.kernel);
        // These two have bindings but take no part in an iteration; `resetImage` runs when the
        // accumulation restarts.
        if (std::string(b.kernel) == "resetImage" || std::string(b.kernel) == "debugCellEnds") continue;
        ASSERT_FALSE(launches.empty());
        const FakeLaunch& l = launches.front();
        ASSERT_EQ(l.arguments.size(), b.arguments.size());
        for (std::size_t i = 0; i < b.arguments.size(); ++i) {
            const std::string& a = b.arguments[i];
            // Names starting with `=` or `scene:` are not among the calculator's own buffers, so
            // `buffer()` is not asked for them. The scene's triangles are compared separately
            // below.
            if (a[0] == '=' || a.rfind("scene:", 0) == 0) continue;
            if (a == "image") {
                EXPECT_EQ(argumentAs<std::uint64_t>(l, i), c.outputImage()->surfaceObject) << i;
                continue;
            }
            ASSERT_NE(c.buffer(a), nullptr) << a;
            EXPECT_EQ(argumentAs<std::uint64_t>(l, i), c.buffer(a)->devicePointer) << a << " at " << i;
            ++checked;
        }
        const qb::cu::Buffer* triangles = c.raytrace()->triangleBuffer();
        for (std::size_t i = 0; i < b.arguments.size(); ++i)
            if (b.arguments[i] == "scene:triangles") {
                EXPECT_EQ(argumentAs<std::uint64_t>(l, i), triangles->devicePointer);
            }
    }
    // Guards against a vacuous pass: if the bindings shrank or the filter above skipped too much,
    // the loop would have compared next to nothing.
    EXPECT_GT(checked, 100u);
}

struct RadiusCase {
    float factor, sceneRadius, iteration, expected;
};

TEST(MergeRadius, ShrinksWithTheIterationAndStopsAtItsFloor)
{
    // The start radius is factor times scene radius, 0.0015 * 4 = 0.006, and by iteration 100 it
    // is about 0.00337. The last two rows give 4e-9 and 0, both below the floor, so 1e-7 comes
    // back.
    const RadiusCase cases[] = {
        {0.0015f, 4.0f, 1, 0.006f},
        {0.0015f, 4.0f, 2, 0.006f / 1.0905077f},  // 2^0.125
        {0.0015f, 4.0f, 100, 0.006f / 1.7782794f},  // 100^0.125
        {1e-9f, 4.0f, 1, 1e-7f},
        {0.0015f, 0.0f, 5, 1e-7f},
    };
    for (const RadiusCase& k : cases)
        EXPECT_NEAR(vcm::mergeRadius(k.factor, k.sceneRadius, k.iteration, 0.75f), k.expected, k.expected * 1e-5)
            << k.iteration;
}

TEST(MergeRadius, FactorsOfARadius)
{
    // Eta is the disc's area times the path count: pi * 0.01² * 921600 = 289.53. The normalisation
    // is its reciprocal, the merging factor its square, and the connection factor the reciprocal
    // of that square.
    const vcm::MergeFactors f = vcm::mergeFactors(0.01f, 921600);
    EXPECT_NEAR(f.eta, 289.53f, 0.01f);
    EXPECT_FLOAT_EQ(f.inverseCellSize, 50.0f);
    EXPECT_NEAR(f.normalisation * f.eta, 1.0f, 1e-6);
    EXPECT_NEAR(f.mergingFactor, 289.53f * 289.53f, 5.0f);
    EXPECT_NEAR(f.connectionFactor * f.mergingFactor, 1.0f, 1e-5);
}

// Small moves keep the accumulation; larger ones, and the first call after the warm-up,
// restart it (the image is cleared again).
TEST_F(CuLumenCalculatorTest, OnlyARealCameraMoveRestartsTheAccumulation)
{
    CU_LUMENCalculator& c = initialised();
    qb::FreeCamera camera = hostCamera(kW, kH);
    c.setCamera(camera);
    c.warmUp();
    EXPECT_EQ(c.iteration, 0.0f);
    driver.launches.clear();
    // The camera is the same as before the warm-up; the restart comes from the iteration count of
    // 0, not from a move.
    c.setCamera(camera);
    EXPECT_EQ(launchesOf("resetImage").size(), 1u) << "the first call after the warm-up restarts";
    EXPECT_EQ(c.iteration, 1.0f);
    c.iterate();
    // The rows bracket the thresholds: a turn of half a degree is kept and one of two degrees
    // restarts, a lens change of 5e-5 is kept and one of 0.01 restarts. Offsets apply to a fresh
    // copy of the start camera, so they do not add up.
    const struct {
        const char* label;
        float dx, yaw, lens;
        bool restarts;
    } cases[] = {
        {"unmoved", 0, 0, 0, false},
        {"half a degree", 0, 0.5f, 0, false},
        {"lens within 1e-4", 0, 0, 5e-5f, false},
        {"two degrees", 0, 2.0f, 0, true},
        {"a step aside", 0.05f, 0, 0, true},
        {"lens opened", 0, 0, 0.01f, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        qb::FreeCamera moved = camera;
        moved.moveRight(k.dx);
        moved.rotate(k.yaw, 0, 0);
        moved.lensRadius += k.lens;
        moved.updateCornerRays();
        const float before = c.iteration;
        driver.launches.clear();
        c.setCamera(moved);
        EXPECT_EQ(launchesOf("resetImage").size(), k.restarts ? 1u : 0u);
        EXPECT_EQ(c.iteration, k.restarts ? 1.0f : before);
        // Going back is itself a move and restarts once more, but after the launches were counted.
        if (k.restarts) c.setCamera(camera);  // back to the start for the next case
        // Lifts the count above 1, so that in the next case a restart to 1 can be told from an
        // unchanged count.
        c.iterate();
    }
}

TEST_F(CuLumenCalculatorTest, WithoutInteropEveryReadCopiesTheImage)
{
    CU_LUMENCalculator& c = initialised();
    c.setCamera(hostCamera(kW, kH));
    // A second frame is needed to show that the copy is repeated and not made for the first read
    // alone; clearing the calls ties each copy to its own frame.
    for (int frame = 0; frame < 2; ++frame) {
        driver.calls.clear();
        c.mapOutput();
        c.iterate();
        c.unmapOutput();
        c.readOutput();
        EXPECT_FALSE(driver.callNames("Memcpy2D").empty()) << frame;
    }
}

}  // namespace
