// The CUDA optical-flow calculator over the recording fake driver, with the PTX modules the
// build stages: what it loads, the images it makes, and the launches and shapes of a frame
// per pyramid level.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cu_flow_calculator.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "qb/cu/testing/gl_textures.h"
#include "qb/cu/testing/module_folder.h"
#include "qb/device_objects.h"
#include "qb/exception.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"

namespace {

using qb_cu_testing::FakeCudaDriver;
using qb_cu_testing::FakeLaunch;
using Lines = std::vector<std::string>;

constexpr int kW = QB_TVL1Calculator::kWorkWidth;
constexpr int kH = QB_TVL1Calculator::kWorkHeight;
constexpr const char* kModuleSuffix = "_v75_m64_cc53.ptx";

std::uint64_t argument(const FakeLaunch& launch, std::size_t index)
{
    std::uint64_t value = 0;
    const std::vector<std::uint8_t>& bytes = launch.arguments.at(index);
    EXPECT_EQ(bytes.size(), sizeof(value)) << launch.function << " argument " << index;
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(value)));
    return value;
}

class CuFlowCalculatorTest : public ::testing::Test {
protected:
    CuFlowCalculatorTest() { qb::Resources::instance().setReadPath(CU_FLOW_DATA); }
    ~CuFlowCalculatorTest() override
    {
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    CU_FLOWCalculator& initialised(bool interop = false)
    {
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        calculator = std::make_unique<CU_FLOWCalculator>();
        calculator->setTextures(&left, &right);
        calculator->setup(CU_FLOWCalculator::kImageMode, true, true, false, false);
        calculator->setFrameLayout(kW, kW / 2, kW / 2, 1, 1);
        calculator->init(*environment->currentContext(), interop);
        return *calculator;
    }

    void oneFrame()
    {
        const std::vector<std::uint8_t> y(calculator->planeSizeY(), 90), uv(calculator->planeSizeU(), 128);
        calculator->setFrame(y.data(), uv.data(), uv.data());
        calculator->uploadFrame();
        driver.launches.clear();
        calculator->compute();
    }

    // Textures the fake can register: handles with the arrays they stand for.
    void describeGLTextures()
    {
        qb_cu_testing::describeGLTextures(driver, {&left, &right}, 31, CU_AD_FORMAT_UNSIGNED_INT8);
    }

    FakeCudaDriver driver;
    qb::BaseTexture2D left{qb::ImageFormat::RGBA8, kW, kH};
    qb::BaseTexture2D right{qb::ImageFormat::RGBA8, kW, kH};
    std::unique_ptr<CU_FLOWCalculator> calculator;
};

TEST_F(CuFlowCalculatorTest, LoadsTheDecoderAndTheImageFlowModulesUnderTheDevicesNames)
{
    initialised();
    const std::string folder = std::string(CU_FLOW_DATA) + "src_cu/tvl1/";
    EXPECT_EQ(driver.loadedModules, (Lines{folder + "oggDecode" + kModuleSuffix, folder + "tvl1_img" + kModuleSuffix}));
    EXPECT_EQ(driver.liveStreams(), 1u);
}

// Two display images, two frame images, two pyramids and the gradients of five levels, the
// warp image and two dual images, in that order, every array able to take a surface object.
// The display images take the renderer's textures' format and size (RGBA8, four 8-bit
// channels); every pipeline image is four-channel float (8-bit images off),
// the element size of the modules' float4 surface stores, at its level's size.
TEST_F(CuFlowCalculatorTest, EveryImageIsMadeWithSurfaceAccess)
{
    initialised();
    struct Made {
        CUarray_format format;
        std::size_t width, height;
    };
    const auto pipeline = [](int w, int h) { return Made{CU_AD_FORMAT_FLOAT, std::size_t(w), std::size_t(h)}; };
    const int levelW[5] = {1280, 640, 320, 160, 80}, levelH[5] = {720, 360, 180, 90, 45};
    std::vector<Made> expected = {{CU_AD_FORMAT_UNSIGNED_INT8, kW, kH}, {CU_AD_FORMAT_UNSIGNED_INT8, kW, kH},
                                  pipeline(kW, kH), pipeline(kW, kH)};
    for (int set = 0; set < 2; ++set)
        for (int l = 0; l < 5; ++l) expected.push_back(pipeline(levelW[l], levelH[l]));
    for (int l = 0; l < 5; ++l) expected.push_back(pipeline(levelW[l], levelH[l]));
    for (int i = 0; i < 3; ++i) expected.push_back(pipeline(kW, kH));
    ASSERT_EQ(expected.size(), 2u + 2u + 2u * 5u + 5u + 1u + 2u);

    ASSERT_EQ(driver.arrayFlags.size(), expected.size());
    ASSERT_EQ(driver.arrayDescriptors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("array " + std::to_string(i));
        const CUDA_ARRAY_DESCRIPTOR& d = driver.arrayDescriptors[i];
        EXPECT_EQ(driver.arrayFlags[i], unsigned(CUDA_ARRAY3D_SURFACE_LDST));
        EXPECT_EQ(d.Format, expected[i].format);
        EXPECT_EQ(d.NumChannels, 4u);
        EXPECT_EQ(d.Width, expected[i].width);
        EXPECT_EQ(d.Height, expected[i].height);
    }
}

// The flow module stores float4 texels: asked for 8-bit images, init refuses before it makes
// anything, rather than leave kernels to trap on 8-bit arrays.
TEST_F(CuFlowCalculatorTest, EightBitImagesAreRefusedAtInit)
{
    qb::cu::Environment* environment = qb::cu::Environment::instance();
    environment->createContexts();
    environment->setCurrentDevice(0);
    calculator = std::make_unique<CU_FLOWCalculator>();
    calculator->setTextures(&left, &right);
    calculator->setup(CU_FLOWCalculator::kImageMode, true, true, false, true);
    calculator->setFrameLayout(kW, kW / 2, kW / 2, 1, 1);
    try {
        calculator->init(*environment->currentContext(), false);
        ADD_FAILURE() << "init succeeded";
    } catch (const qb::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("[CU_FLOWCalculator] 8-bit images: src_cu/tvl1/tvl1_img.ptx works on "
                                              "four-channel float images",
                                              0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(driver.liveArrays(), 0u);
    EXPECT_TRUE(driver.loadedModules.empty());
}

// A frame: the decode, the Gaussian and four down-samplings, the coarsest flow cleared, then
// from the coarsest level down per level the dual initialisation and five warps (warping,
// residual, five fused updates, median), the up-sampling to the next finer level, and at the
// end the colour code. 8 x 8 blocks over the level padded to 16, the fused update 16 x 16
// blocks over twice the level.
TEST_F(CuFlowCalculatorTest, AFrameLaunchesEachLevelsSolveInItsShape)
{
    initialised();
    oneFrame();
    struct Shape {
        std::string function;
        unsigned int grid[2];
        unsigned int block;
    };
    const unsigned int levelGrid[5][2] = {{160, 90}, {80, 46}, {40, 24}, {20, 12}, {10, 6}};
    const unsigned int fusedGrid[5][2] = {{160, 90}, {80, 45}, {40, 23}, {20, 12}, {10, 6}};
    const auto atLevel = [&](const char* f, int l) { return Shape{f, {levelGrid[l][0], levelGrid[l][1]}, 8}; };
    std::vector<Shape> expected = {atLevel("oggDecodeImg", 0), atLevel("gauss5x5", 0)};
    for (int l = 1; l < 5; ++l) expected.push_back(atLevel("binom5x5DownSample", l));
    expected.push_back(atLevel("init_u", 4));
    for (int l = 4; l >= 0; --l) {
        expected.push_back(atLevel("grad_init_p", l));
        for (int warp = 0; warp < 5; ++warp) {
            expected.push_back(atLevel("warping", l));
            expected.push_back(atLevel("grad_rho_c", l));
            for (int i = 0; i < 5; ++i) expected.push_back(Shape{"update_u_p", {fusedGrid[l][0], fusedGrid[l][1]}, 16});
            expected.push_back(atLevel("median3x3", l));
        }
        if (l > 0) expected.push_back(atLevel("binom5x5UpSample", l - 1));
    }
    expected.push_back(atLevel("color_code", 0));
    ASSERT_EQ(expected.size(), 12u + 5u * 41u);

    ASSERT_EQ(driver.launches.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const FakeLaunch& l = driver.launches[i];
        const Shape& e = expected[i];
        SCOPED_TRACE("launch " + std::to_string(i) + " " + e.function);
        EXPECT_EQ(l.function, e.function);
        EXPECT_EQ(l.grid[0], e.grid[0]);
        EXPECT_EQ(l.grid[1], e.grid[1]);
        EXPECT_EQ(l.grid[2], 1u);
        EXPECT_EQ(l.block[0], e.block);
        EXPECT_EQ(l.block[1], e.block);
        EXPECT_EQ(l.block[2], 1u);
    }
}

// The fused updates of a warp alternate their flow buffers and dual images: each takes the
// outputs of the one before as its inputs.
TEST_F(CuFlowCalculatorTest, TheFusedUpdatesPassTheirOutputsOn)
{
    initialised();
    oneFrame();
    std::vector<const FakeLaunch*> updates;
    for (const FakeLaunch& l : driver.launches)
        if (l.function == "update_u_p") updates.push_back(&l);
    ASSERT_EQ(updates.size(), 5u * 5u * 5u);
    // arguments: warp, rho, p (texture), u, p' (surface), u', ...
    for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
        if ((i + 1) % 5 == 0) continue;  // a median comes between warps
        SCOPED_TRACE(i);
        EXPECT_NE(argument(*updates[i], 3), argument(*updates[i], 5));
        EXPECT_EQ(argument(*updates[i + 1], 3), argument(*updates[i], 5));
        EXPECT_EQ(argument(*updates[i + 1], 5), argument(*updates[i], 3));
        const CUDA_RESOURCE_DESC* read = driver.objectResource(argument(*updates[i + 1], 2));
        const CUDA_RESOURCE_DESC* written = driver.objectResource(argument(*updates[i], 4));
        ASSERT_TRUE(read && written);
        EXPECT_EQ(read->res.array.hArray, written->res.array.hArray);
    }
}

TEST_F(CuFlowCalculatorTest, WithoutInteropSyncImagesCopiesBothDisplayImagesOut)
{
    initialised();
    oneFrame();
    driver.calls.clear();
    calculator->acquireGLObjects();
    calculator->releaseGLObjects();
    EXPECT_EQ(driver.callNames("Graphics"), Lines{});
    calculator->syncImages();
    EXPECT_EQ(driver.callNames("cuMemcpy2D").size(), 2u) << "one copy out of each display image";
}

// The display images are the renderer's textures, registered for surface writes, mapped
// from acquireGLObjects to releaseGLObjects; nothing is copied through the host.
TEST_F(CuFlowCalculatorTest, WithInteropTheDisplayTexturesAreMappedAroundEachFrame)
{
    describeGLTextures();
    initialised(true);
    ASSERT_EQ(driver.imageRegisterFlags.size(), 2u);
    for (unsigned int flags : driver.imageRegisterFlags)
        EXPECT_NE(flags & CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST, 0u);
    driver.calls.clear();
    calculator->acquireGLObjects();
    oneFrame();
    calculator->releaseGLObjects();
    calculator->syncImages();
    EXPECT_EQ(driver.callNames("cuGraphics"), (Lines{"cuGraphicsMapResources", "cuGraphicsMapResources",
                                                     "cuGraphicsUnmapResources", "cuGraphicsUnmapResources"}));
    EXPECT_EQ(driver.callCount("cuMemcpy2D"), 0);
    EXPECT_FALSE(calculator->leftDisplay()->mapped);
    EXPECT_FALSE(calculator->rightDisplay()->mapped);
}

TEST_F(CuFlowCalculatorTest, AKernelOrModuleMissingFromTheDataFolderFailsInit)
{
    struct Case {
        const char* name;
        const char* module;
        const char* kernel;  // renamed away; null: the file is left out
        const char* error;
    };
    const Case cases[] = {
        {"decoder", "oggDecode", "oggDecodeImg", "kernel oggDecodeImg missing from module tvl1_ogg"},
        {"fused update", "tvl1_img", "update_u_p", "kernel update_u_p missing from module tvl1_img"},
        {"up-sampling", "tvl1_img", "binom5x5UpSample", "kernel binom5x5UpSample missing from module tvl1_img"},
        {"no flow module", "tvl1_img", nullptr, "CUDA error: [CUDA_ERROR_FILE_NOT_FOUND]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        qb::testing::TempFolder data{"cu flow data"};
        const auto file = [](const char* module) { return std::string("src_cu/tvl1/") + module + kModuleSuffix; };
        qb_cu_testing::copyModulesWithout(CU_FLOW_DATA, data, {file("oggDecode"), file("tvl1_img")}, file(k.module),
                                          k.kernel);
        qb::Resources::instance().setReadPath(data.path() + "/");
        try {
            initialised();
            ADD_FAILURE() << "init succeeded";
        } catch (const qb::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(k.error, 0), 0u) << e.what();
        }
        EXPECT_TRUE(driver.launches.empty());
        EXPECT_EQ(driver.liveArrays(), 0u) << "nothing made before the kernels are found";
        calculator.reset();
        qb::cu::Environment::instance()->releaseContexts();
        qb::cu::Environment::release();
    }
}

}  // namespace
