// The CUDA back end of the level set over the recording fake driver, with the PTX module the
// build stages: what it loads, its arrays and views, the launches and shapes of the initial
// level set and of each frame's updates, the ping-pong of the pair, and the two ways the level
// set reaches the renderer's textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cu_contour_calculator.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/exception.h"
#include "qb/resources.h"

namespace {

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;
using Lines = std::vector<std::string>;
using Size = std::array<std::int32_t, 3>;

constexpr std::uint32_t kTexture0 = 31;
constexpr std::uint32_t kTexture1 = 32;
constexpr unsigned int kGLTexture3D = 0x806F;

class CuContourCalculatorTest : public ::testing::Test {
protected:
    CuContourCalculatorTest() { qb::Resources::instance().setReadPath(CONTOUR_DATA_DIR); }
    ~CuContourCalculatorTest() override
    {
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    qb::cu::Context& context()
    {
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        return *environment->currentContext();
    }

    // Set up as the host does; the volume holds distinct values.
    CU_CONTOURCalculator& initialised(bool interop, const Size& size = {32, 24, 16}, int scale = 4)
    {
        volume.resize(static_cast<std::size_t>(size[0]) * size[1] * size[2]);
        for (std::size_t i = 0; i < volume.size(); ++i) volume[i] = static_cast<float>(i % 251) + 0.25f;
        readBack.assign(volume.size(), -1.0f);
        if (interop) {
            CUDA_ARRAY_DESCRIPTOR r32f{};
            r32f.Width = static_cast<std::size_t>(size[0]);
            r32f.Height = static_cast<std::size_t>(size[1]);
            r32f.Format = CU_AD_FORMAT_FLOAT;
            r32f.NumChannels = 1;
            driver.setGLTexture(kTexture0, r32f, static_cast<std::size_t>(size[2]));
            driver.setGLTexture(kTexture1, r32f, static_cast<std::size_t>(size[2]));
        }
        calculator = std::make_unique<CU_CONTOURCalculator>();
        calculator->volumeData = volume.data();
        calculator->readBack = readBack.data();
        calculator->levelSetTextures = {kTexture0, kTexture1};
        calculator->volumeSize = size;
        calculator->gridSize = size;
        calculator->scale = scale;
        calculator->init(context(), interop);
        return *calculator;
    }

    FakeCudaDriver driver;
    std::vector<float> volume;
    std::vector<float> readBack;
    std::unique_ptr<CU_CONTOURCalculator> calculator;
};

TEST_F(CuContourCalculatorTest, LoadsTheLevelSetModuleUnderTheDevicesName)
{
    initialised(false);
    EXPECT_EQ(driver.loadedModules, (Lines{std::string(CONTOUR_DATA_DIR) + "src_cu/lsseg/lsseg_v75_m64_cc53.ptx"}));
    EXPECT_EQ(driver.liveStreams(), 1u);
    EXPECT_FALSE(calculator->isCPU);
}

// Four float 3-D arrays of the volume size, each with load/store access (a surface object is
// made on every one); clamped point-sampled textures with element reads; the volume copied in
// whole from host rows and slices whose pitch and height the copy names.
TEST_F(CuContourCalculatorTest, TheFourArraysAreFloat3DWithSurfaceAccessAndTheVolumeIsCopiedIn)
{
    const Size size{40, 16, 8};
    CU_CONTOURCalculator& c = initialised(false, size, 4);
    ASSERT_EQ(driver.arrayDescriptors.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(driver.arrayDescriptors[i].Width, 40u);
        EXPECT_EQ(driver.arrayDescriptors[i].Height, 16u);
        EXPECT_EQ(driver.arrayDepths[i], 8u);
        EXPECT_EQ(driver.arrayDescriptors[i].Format, CU_AD_FORMAT_FLOAT);
        EXPECT_EQ(driver.arrayDescriptors[i].NumChannels, 1u);
        EXPECT_EQ(driver.arrayFlags[i], static_cast<unsigned int>(CUDA_ARRAY3D_SURFACE_LDST));
    }
    EXPECT_EQ(driver.callCount("cuSurfObjectCreate"), 4);
    ASSERT_EQ(driver.textureDescriptions.size(), 4u);
    for (const CUDA_TEXTURE_DESC& t : driver.textureDescriptions) {
        EXPECT_EQ(t.addressMode[0], CU_TR_ADDRESS_MODE_CLAMP);
        EXPECT_EQ(t.addressMode[1], CU_TR_ADDRESS_MODE_CLAMP);
        EXPECT_EQ(t.addressMode[2], CU_TR_ADDRESS_MODE_CLAMP);
        EXPECT_EQ(t.filterMode, CU_TR_FILTER_MODE_POINT);
        EXPECT_EQ(t.flags, 0u);
    }
    const std::vector<std::uint8_t>& texels = driver.arrayBytes(c.volume().array);
    ASSERT_EQ(texels.size(), volume.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(texels.data(), volume.data(), texels.size()), 0);
    ASSERT_EQ(driver.copies3D.size(), 1u);
    EXPECT_EQ(driver.copies3D[0].srcPitch, 40u * sizeof(float));
    EXPECT_EQ(driver.copies3D[0].srcHeight, 16u);
}

// The initial level set: smoothing, the outside value, then one seed launch per row of the
// table with its values divided by scale, each from the newest level set into the other;
// every launch covers the grid with (8, 8, 1) blocks and ends with the grid size.
TEST_F(CuContourCalculatorTest, TheInitialLevelSetSmoothsInitialisesAndAddsTheFifteenSeedsInOrder)
{
    const Size size{32, 24, 16};
    CU_CONTOURCalculator& c = initialised(false, size, 4);
    ASSERT_EQ(driver.launches.size(), 17u);
    Lines functions;
    for (const FakeLaunch& l : driver.launches) functions.push_back(l.function);
    Lines expected{"gauss3x3x3", "init_ls"};
    expected.insert(expected.end(), 15, "create_ls");
    EXPECT_EQ(functions, expected);

    const std::uint64_t volumeTexture = c.volume().textureObject, smoothedSurface = c.smoothed().surfaceObject;
    EXPECT_EQ(driver.launches[0].argumentAs<std::uint64_t>(0), volumeTexture);
    EXPECT_EQ(driver.launches[0].argumentAs<std::uint64_t>(1), smoothedSurface);
    // after 15 swaps the other level set is the one init_ls wrote
    const std::uint64_t first = driver.launches[1].argumentAs<std::uint64_t>(0);
    EXPECT_EQ(first, c.otherLevelSet().surfaceObject);
    std::uint64_t newest = first;
    for (std::size_t n = 0; n < 15; ++n) {
        SCOPED_TRACE(n + 1);
        const FakeLaunch& l = driver.launches[2 + n];
        ASSERT_EQ(l.arguments.size(), 11u);
        const LSSegSeed s = kLSSegSeeds[n].scaled(4);
        EXPECT_EQ((LSSegSeed{l.argumentAs<std::int32_t>(2), l.argumentAs<std::int32_t>(3),
                             l.argumentAs<std::int32_t>(4), l.argumentAs<std::int32_t>(5),
                             l.argumentAs<std::int32_t>(6), l.argumentAs<std::int32_t>(7)}),
                  s);
        // reads the texture of the array written last, writes the other one
        const std::uint64_t readTexture = l.argumentAs<std::uint64_t>(0);
        const std::uint64_t written = l.argumentAs<std::uint64_t>(1);
        const bool readsNewest = newest == c.currentLevelSet().surfaceObject ? readTexture == c.currentLevelSet().textureObject
                                                                      : readTexture == c.otherLevelSet().textureObject;
        EXPECT_TRUE(readsNewest);
        EXPECT_NE(written, newest);
        newest = written;
    }
    EXPECT_EQ(newest, c.currentLevelSet().surfaceObject) << "current names the newest level set";
    EXPECT_EQ(c.levelSetTextures, (std::array<std::uint32_t, 2>{kTexture1, kTexture0})) << "15 swaps";
    for (const FakeLaunch& l : driver.launches) {
        SCOPED_TRACE(l.function);
        EXPECT_EQ(std::vector<unsigned int>(l.block, l.block + 3), (std::vector<unsigned int>{8, 8, 1}));
        EXPECT_EQ(std::vector<unsigned int>(l.grid, l.grid + 3), (std::vector<unsigned int>{4, 3, 16}));
        const std::size_t n = l.arguments.size();
        EXPECT_EQ(l.argumentAs<std::int32_t>(n - 3), 32);
        EXPECT_EQ(l.argumentAs<std::int32_t>(n - 2), 24);
        EXPECT_EQ(l.argumentAs<std::int32_t>(n - 1), 16);
    }
}

// One frame: 64 updates with the selected candidate's blocks, each from the newest level set
// into the other with the smoothed volume; the texture names end as they started. In z the
// grid has one item per eight layers (each marches through them), in whole blocks.
TEST_F(CuContourCalculatorTest, EachFrameRunsSixtyFourUpdatesThatPingPongTheLevelSets)
{
    CU_CONTOURCalculator& c = initialised(false, {32, 24, 16}, 4);
    ASSERT_EQ(c.candidates.size(), 3u);
    const struct {
        std::uint32_t selected;
        std::vector<unsigned int> block, grid;
    } cases[] = {{0, {4, 4, 4}, {8, 6, 1}}, {1, {8, 8, 1}, {4, 3, 2}}, {2, {8, 8, 4}, {4, 3, 1}}};
    for (const auto& frame : cases) {
        SCOPED_TRACE(frame.selected);
        c.selected = frame.selected;
        driver.launches.clear();
        const auto namesBefore = c.levelSetTextures;
        const std::uint64_t newestBefore = c.currentLevelSet().surfaceObject;
        c.acquireGLObjects();
        c.compute();
        c.releaseGLObjects();
        ASSERT_EQ(driver.launches.size(), 64u);
        std::uint64_t newest = newestBefore;
        for (const FakeLaunch& l : driver.launches) {
            ASSERT_EQ(l.function, "update_ls");
            ASSERT_EQ(l.arguments.size(), 6u);
            EXPECT_EQ(std::vector<unsigned int>(l.block, l.block + 3), frame.block);
            EXPECT_EQ(std::vector<unsigned int>(l.grid, l.grid + 3), frame.grid);
            EXPECT_EQ(l.argumentAs<std::uint64_t>(2), c.smoothed().textureObject);
            const std::uint64_t written = l.argumentAs<std::uint64_t>(1);
            ASSERT_NE(written, newest) << "an update wrote the level set it read";
            newest = written;
        }
        EXPECT_EQ(newest, newestBefore) << "64 swaps: current is where it started";
        EXPECT_EQ(c.levelSetTextures, namesBefore);
    }
    EXPECT_EQ(driver.callCount("cuGraphicsMapResources"), 0) << "without interop nothing is mapped";
}

// Every candidate divides both host grid sizes, so no work item is lost to the launch's
// integer division; in z the update's items march through eight layers each, which covers the
// grid's depth exactly.
TEST_F(CuContourCalculatorTest, TheCandidatesCoverTheFullAndHalvedGridsExactly)
{
    CU_CONTOURCalculator& c = initialised(false, {96, 112, 96}, 2);
    ASSERT_EQ(c.candidates.size(), 3u);
    std::vector<std::vector<std::uint64_t>> sizes;
    for (const qb::WorkSize& w : c.candidates) sizes.push_back({w.x(), w.y(), w.z()});
    EXPECT_EQ(sizes, (std::vector<std::vector<std::uint64_t>>{{4, 4, 4}, {8, 8, 1}, {8, 8, 4}}));
    for (const Size& grid : {Size{192, 224, 192}, Size{96, 112, 96}})
        for (const qb::WorkSize& w : c.candidates)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(grid[axis] % static_cast<std::int32_t>(w[axis]), 0) << grid[0] << " axis " << axis;
    c.selected = 2;
    driver.launches.clear();
    c.iterations = 2;
    c.compute();
    ASSERT_EQ(driver.launches.size(), 2u);
    for (const FakeLaunch& l : driver.launches) {
        for (int axis = 0; axis < 2; ++axis)
            EXPECT_EQ(std::uint64_t(l.grid[axis]) * l.block[axis], static_cast<std::uint64_t>(c.gridSize[axis]));
        EXPECT_EQ(std::uint64_t(l.grid[2]) * l.block[2] * QB_LSSegCalculator::kUpdateLayers,
                  static_cast<std::uint64_t>(c.gridSize[2]));
    }
}

// Without interop the host reads the newest level set back (to upload it into the texture it
// draws): syncImages copies current's array whole, after every swap, into host rows and
// slices whose pitch and height the copy names.
TEST_F(CuContourCalculatorTest, WithoutInteropSyncImagesReadsTheNewestLevelSetWhole)
{
    const Size size{16, 8, 8};
    CU_CONTOURCalculator& c = initialised(false, size, 8);
    for (const char* step : {"after init", "after one update"}) {
        SCOPED_TRACE(step);
        for (const qb::cu::Image3D* v : {&c.currentLevelSet(), &c.otherLevelSet()}) {
            FakeCudaDriver::Array* array = driver.findArray(v->array);
            const float mark = v == &c.currentLevelSet() ? 1.5f : -7.0f;
            for (std::size_t i = 0; i < volume.size(); ++i) {
                const float value = mark + static_cast<float>(i);
                std::memcpy(array->bytes.data() + 4 * i, &value, 4);
            }
        }
        c.syncImages();
        for (std::size_t i = 0; i < readBack.size(); ++i) ASSERT_EQ(readBack[i], 1.5f + static_cast<float>(i)) << i;
        EXPECT_EQ(driver.copies3D.back().dstPitch, 16u * sizeof(float));
        EXPECT_EQ(driver.copies3D.back().dstHeight, 8u);
        c.iterations = 1;
        c.compute();
    }
}

// With interop the pair are the renderer's textures, registered for surface access as 3-D
// textures; unmapped after init, mapped around each frame's launches; the destructor
// unregisters them and destroys the volume's arrays.
TEST_F(CuContourCalculatorTest, WithInteropTheTexturesAreRegisteredMappedAroundEachFrameAndReleased)
{
    CU_CONTOURCalculator& c = initialised(true, {16, 16, 8}, 8);
    EXPECT_EQ(driver.imageRegisterFlags,
              (std::vector<unsigned int>{CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST, CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST}));
    EXPECT_EQ(driver.arrayDepths, (std::vector<std::size_t>{8, 8, 8, 8}));
    EXPECT_EQ(driver.liveResources(), 2u);
    EXPECT_EQ(driver.callCount("cuSurfObjectCreate"), 4);

    // the first launch follows the mapping; unmapped again at the end of init
    const Lines calls = driver.callNames();
    const auto firstLaunch = std::find(calls.begin(), calls.end(), "cuLaunchKernel") - calls.begin();
    const auto lastLaunch = calls.rend() - std::find(calls.rbegin(), calls.rend(), "cuLaunchKernel") - 1;
    const Lines before(calls.begin(), calls.begin() + firstLaunch), after(calls.begin() + lastLaunch, calls.end());
    EXPECT_EQ(std::count(before.begin(), before.end(), "cuGraphicsMapResources"), 4) << "two at registration, two to launch";
    EXPECT_EQ(std::count(after.begin(), after.end(), "cuGraphicsUnmapResources"), 2);
    // mapped twice over would fail: init left both unmapped
    c.acquireGLObjects();
    driver.calls.clear();
    c.compute();
    c.releaseGLObjects();
    EXPECT_EQ(driver.callNames("cuGraphics"), (Lines{"cuGraphicsUnmapResources", "cuGraphicsUnmapResources"}));

    calculator.reset();
    EXPECT_EQ(driver.liveResources(), 0u);
    EXPECT_EQ(driver.liveArrays(), 0u);
    EXPECT_EQ(driver.callCount("cuGraphicsUnregisterResource"), 2);
    EXPECT_EQ(driver.callCount("cuArrayDestroy"), 2);
}

TEST_F(CuContourCalculatorTest, WithoutInteropTheDestructorDestroysAllFourArrays)
{
    initialised(false);
    EXPECT_EQ(driver.liveArrays(), 4u);
    calculator.reset();
    EXPECT_EQ(driver.liveArrays(), 0u);
    EXPECT_EQ(driver.callCount("cuArrayDestroy"), 4);
    EXPECT_EQ(driver.callCount("cuGraphicsUnregisterResource"), 0);
}

// A failing driver call fails init with its result name; what init made is freed.
TEST_F(CuContourCalculatorTest, AFailingDriverCallFailsInitWithItsResultName)
{
    const struct {
        const char* call;
        CUresult result;
        const char* name;
    } cases[] = {{"cuArray3DCreate", CUDA_ERROR_OUT_OF_MEMORY, "CUDA_ERROR_OUT_OF_MEMORY"},
                 {"cuMemcpy3D", CUDA_ERROR_INVALID_VALUE, "CUDA_ERROR_INVALID_VALUE"},
                 {"cuTexObjectCreate", CUDA_ERROR_INVALID_HANDLE, "CUDA_ERROR_INVALID_HANDLE"},
                 {"cuLaunchKernel", CUDA_ERROR_LAUNCH_FAILED, "CUDA_ERROR_LAUNCH_FAILED"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        driver.failCall(c.call, c.result);
        try {
            initialised(false);
            FAIL() << "init succeeded";
        } catch (const qb::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
        calculator.reset();
        EXPECT_EQ(driver.liveArrays(), 0u) << "the arrays made before the failure are freed";
        qb::cu::Environment::instance()->releaseContexts();
        qb::cu::Environment::release();
    }
}

}  // namespace
