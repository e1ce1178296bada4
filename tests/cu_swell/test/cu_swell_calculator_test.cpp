// The CUDA back end of the ocean over the recording fake driver, with the PTX modules the
// build stages: what it loads, the launches and shapes of each step, its images and the
// two ways the results reach the renderer's textures.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "cu_swell_calculator.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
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

constexpr int kN = 512;
constexpr const char* kModuleSuffix = "_v75_m64_cc53.ptx";

// The calculator with the batch count in reach.
class Calculator : public CU_FFTCalculator {
public:
    void setBatchCount(int count) { batchCount_ = count; }
};

std::uint64_t pointerOf(const qb::cu::Buffer* buffer) { return buffer->devicePointer; }

class CuSwellCalculatorTest : public ::testing::Test {
protected:
    CuSwellCalculatorTest() { useDataFolder(OCEAN_DATA_DIR); }
    ~CuSwellCalculatorTest() override
    {
        calculator.reset();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

    static void useDataFolder(const std::string& path) { qb::Resources::instance().setReadPath(path); }

    qb::cu::Context& context()
    {
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        return *environment->currentContext();
    }

    Calculator& initialised(bool interop)
    {
        calculator = std::make_unique<Calculator>();
        calculator->setTextures(&displacement, &normal);
        calculator->initSpectrum(kN);
        calculator->init(context(), interop);
        return *calculator;
    }

    // Textures the fake can register: handles with the arrays they stand for.
    void describeGLTextures()
    {
        qb_cu_testing::describeGLTextures(driver, {&displacement, &normal}, 21, CU_AD_FORMAT_FLOAT);
    }

    FakeCudaDriver driver;
    qb::BaseTexture2D displacement{qb::ImageFormat::RGBA32F, kN, kN};
    qb::BaseTexture2D normal{qb::ImageFormat::RGBA32F, kN, kN};
    std::unique_ptr<Calculator> calculator;
};

TEST_F(CuSwellCalculatorTest, LoadsTheThreeOceanModulesUnderTheDevicesNames)
{
    initialised(false);
    const std::string folder = std::string(OCEAN_DATA_DIR) + "src_cu/ocean/";
    EXPECT_EQ(driver.loadedModules, (Lines{folder + "ocean" + kModuleSuffix, folder + "fftradix" + kModuleSuffix,
                                           folder + "transpose" + kModuleSuffix}));
    EXPECT_FALSE(calculator->isCPUDevice());
    EXPECT_EQ(driver.liveStreams(), 1u);
}

// One step: the spectrum, per field the row kernel, the tiled transpose, the row kernel and
// the scaling transpose, then the height map and the normal map; every grid covers N x N
// exactly; arguments in the kernels' order, the time as given to compute.
TEST_F(CuSwellCalculatorTest, EachStepLaunchesTheSpectrumTheFFTPassesAndTheMapsInTheirShapes)
{
    Calculator& c = initialised(false);
    c.setBatchCount(2);
    driver.launches.clear();
    c.compute(1.25f);

    const Lines fft = {"fftRadix8LDS512", "transpose16x16Local", "fftRadix8LDS512", "transposeScale16x16Local"};
    Lines step = {"generateSpectrum"};
    for (int field = 0; field < 3; ++field) step.insert(step.end(), fft.begin(), fft.end());
    step.push_back("updateHeightMap");
    step.push_back("updateNormalMap");
    Lines expected = step;
    expected.insert(expected.end(), step.begin(), step.end());
    Lines launched;
    for (const FakeLaunch& l : driver.launches) launched.push_back(l.function);
    ASSERT_EQ(launched, expected);

    struct Shape {
        const char* function;
        unsigned int grid[3];
        unsigned int block[3];
    };
    const Shape shapes[] = {{"generateSpectrum", {32, 32, 1}, {16, 16, 1}},
                            {"fftRadix8LDS512", {512, 1, 1}, {64, 1, 1}},
                            {"transpose16x16Local", {32, 32, 1}, {16, 16, 1}},
                            {"transposeScale16x16Local", {32, 32, 1}, {16, 16, 1}},
                            {"updateHeightMap", {32, 32, 1}, {16, 16, 1}},
                            {"updateNormalMap", {32, 32, 1}, {16, 16, 1}}};
    for (const FakeLaunch& l : driver.launches)
        for (const Shape& s : shapes)
            if (l.function == s.function) {
                for (int axis = 0; axis < 3; ++axis) {
                    EXPECT_EQ(l.grid[axis], s.grid[axis]) << s.function << " grid axis " << axis;
                    EXPECT_EQ(l.block[axis], s.block[axis]) << s.function << " block axis " << axis;
                }
                EXPECT_EQ(l.sharedBytes, 0u) << s.function;
                EXPECT_EQ(l.stream, c.stream()->handle()) << s.function;
            }

    const FakeLaunch& spectrum = driver.launches[0];
    ASSERT_EQ(spectrum.arguments.size(), 7u);
    const std::uint64_t fields[3] = {pointerOf(c.field(0)), pointerOf(c.field(1)), pointerOf(c.field(2))};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spectrum.argumentAs<std::uint64_t>(2 + i), fields[i]) << "field " << i;
    EXPECT_EQ(spectrum.argumentAs<std::int32_t>(5), kN + 1);
    EXPECT_EQ(spectrum.argumentAs<float>(6), 1.25f);
    const std::uint64_t h0 = spectrum.argumentAs<std::uint64_t>(0);
    const std::uint64_t omega = spectrum.argumentAs<std::uint64_t>(1);
    EXPECT_EQ(driver.allocations().at(h0), std::size_t(kN + 1) * (kN + 1) * 8);
    EXPECT_EQ(driver.allocations().at(omega), std::size_t(kN + 1) * (kN + 1) * 4);
    std::vector<float> uploaded(c.h0().size());
    std::memcpy(uploaded.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(h0)), uploaded.size() * sizeof(float));
    EXPECT_EQ(uploaded, c.h0());

    // Each field through the scratch buffer and back into itself.
    const std::uint64_t scratch = pointerOf(c.scratch());
    for (int field = 0; field < 3; ++field) {
        SCOPED_TRACE(field);
        const std::uint64_t f = fields[field];
        const std::pair<std::uint64_t, std::uint64_t> ends[4] = {{f, scratch}, {scratch, f}, {f, scratch}, {scratch, f}};
        for (int pass = 0; pass < 4; ++pass) {
            const FakeLaunch& l = driver.launches.at(1 + 4 * field + pass);
            EXPECT_EQ(l.argumentAs<std::uint64_t>(0), ends[pass].first) << l.function;
            EXPECT_EQ(l.argumentAs<std::uint64_t>(1), ends[pass].second) << l.function;
        }
    }
    const FakeLaunch& height = driver.launches[13];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(height.argumentAs<std::uint64_t>(i), fields[i]) << "height field " << i;
    EXPECT_EQ(height.argumentAs<CUsurfObject>(3), c.displacementImage()->surfaceObject);
    const FakeLaunch& normals = driver.launches[14];
    EXPECT_EQ(normals.argumentAs<CUtexObject>(0), c.displacementImage()->textureObject);
    EXPECT_EQ(normals.argumentAs<CUsurfObject>(1), c.normalImage()->surfaceObject);
    EXPECT_EQ(driver.launches[15].argumentAs<float>(6), 1.25f) << "the second step at the same time";
    EXPECT_EQ(driver.callNames().back(), "cuStreamSynchronize");
}

// Both images carry surface objects, so their arrays need load/store access: own arrays
// without interop, registered textures with it.
TEST_F(CuSwellCalculatorTest, TheImagesAreMadeWithSurfaceAccessInBothModes)
{
    struct Case {
        const char* name;
        bool interop;
    };
    for (const Case& mode : {Case{"host copy", false}, Case{"interop", true}}) {
        SCOPED_TRACE(mode.name);
        driver.arrayFlags.clear();
        driver.imageRegisterFlags.clear();
        if (mode.interop) describeGLTextures();
        Calculator& c = initialised(mode.interop);
        EXPECT_EQ(driver.arrayFlags, (std::vector<unsigned int>(2, CUDA_ARRAY3D_SURFACE_LDST)));
        EXPECT_EQ(driver.imageRegisterFlags.size(), mode.interop ? 2u : 0u);
        for (unsigned int flags : driver.imageRegisterFlags)
            EXPECT_TRUE(flags & CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST);
        for (const qb::cu::Image2D* image : {c.displacementImage(), c.normalImage()}) {
            EXPECT_EQ(image->interop, mode.interop);
            EXPECT_EQ(image->width, std::uint64_t(kN));
            EXPECT_EQ(image->format, static_cast<std::int32_t>(qb::ImageFormat::RGBA32F));
            EXPECT_NE(image->surfaceObject, 0u);
        }
    }
}

// Interop off: the images keep host copies, and syncImages brings the device's pixels into
// them (and from there into the textures), so the picture follows the simulation.
TEST_F(CuSwellCalculatorTest, WithoutInteropSyncImagesCopiesTheDevicePixelsOut)
{
    Calculator& c = initialised(false);
    c.compute(0.5f);
    c.acquireGLObjects();
    c.releaseGLObjects();
    driver.calls.clear();
    c.syncImages();
    EXPECT_EQ(driver.callNames(), (Lines{"cuMemcpy2D", "cuMemcpy2D", "cuStreamSynchronize"}));
    for (const qb::cu::Image2D* image : {c.displacementImage(), c.normalImage()}) {
        ASSERT_FALSE(image->deviceOnly());
        const std::vector<std::uint8_t>& device = driver.arrayBytes(image->array);
        ASSERT_EQ(device.size(), image->size);
        EXPECT_EQ(std::memcmp(image->hostData, device.data(), device.size()), 0);
    }
    EXPECT_EQ(driver.callCount("cuGraphicsMapResources"), 0);
}

// Interop on: acquire maps the displacement image, then the normal image, release unmaps
// them in that order, each followed by a stream synchronisation; syncImages copies nothing.
TEST_F(CuSwellCalculatorTest, WithInteropTheTexturesAreMappedAroundEachCompute)
{
    describeGLTextures();
    Calculator& c = initialised(true);
    driver.calls.clear();
    c.acquireGLObjects();
    c.compute(0.5f);
    c.releaseGLObjects();
    c.syncImages();
    EXPECT_EQ(driver.callNames("cuGraphics"), (Lines{"cuGraphicsMapResources", "cuGraphicsMapResources",
                                                     "cuGraphicsUnmapResources", "cuGraphicsUnmapResources"}));
    EXPECT_EQ(driver.callCount("cuMemcpy2D"), 0);
    EXPECT_EQ(driver.callCount("cuStreamSynchronize"), 4);
    EXPECT_FALSE(c.displacementImage()->mapped);
    EXPECT_FALSE(c.normalImage()->mapped);

    // A frame that skips its release (as without a picture) still leaves nothing mapped.
    c.acquireGLObjects();
    c.syncImages();
    EXPECT_FALSE(c.displacementImage()->mapped);
    EXPECT_FALSE(c.normalImage()->mapped);
}

// A module without one of the kernels the back end takes fails init with the kernel's and
// the module's name, before any launch; a missing module file fails with the driver's error.
TEST_F(CuSwellCalculatorTest, AKernelOrModuleMissingFromTheDataFolderFailsInit)
{
    struct Case {
        const char* name;
        const char* module;
        const char* kernel;  // renamed away; null: the file is left out
        const char* error;
    };
    const Case cases[] = {
        {"normal map", "ocean", "updateNormalMap", "kernel updateNormalMap missing from module ocean"},
        {"row kernel", "fftradix", "fftRadix8LDS512", "kernel fftRadix8LDS512 missing from module fftradix"},
        {"scaling transpose", "transpose", "transposeScale16x16Local",
         "kernel transposeScale16x16Local missing from module transpose"},
        {"unused plain transpose", "transpose", "transposeScale", "kernel transposeScale missing from module transpose"},
        {"no transpose module", "transpose", nullptr, "CUDA error: [CUDA_ERROR_FILE_NOT_FOUND]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        qb::testing::TempFolder data{"cu swell data"};
        const auto file = [](const char* module) { return std::string("src_cu/ocean/") + module + kModuleSuffix; };
        qb_cu_testing::copyModulesWithout(OCEAN_DATA_DIR, data, {file("ocean"), file("fftradix"), file("transpose")},
                                          file(k.module), k.kernel);
        useDataFolder(data.path() + "/");
        driver.launches.clear();
        try {
            initialised(false);
            ADD_FAILURE() << "init succeeded";
        } catch (const qb::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind(k.error, 0), 0u) << e.what();
        }
        EXPECT_TRUE(driver.launches.empty());
        calculator.reset();
        qb::cu::Environment::instance()->releaseContexts();
        qb::cu::Environment::release();
    }
}


// The row kernel transforms rows of exactly 512 points: another size fails init before
// anything is loaded or launched.
TEST_F(CuSwellCalculatorTest, ASpectrumSizeTheRowKernelCannotTransformFailsInit)
{
    for (int n : {64, 256, 1024}) {
        SCOPED_TRACE(n);
        calculator = std::make_unique<Calculator>();
        calculator->setTextures(&displacement, &normal);
        calculator->initSpectrum(n);
        try {
            calculator->init(context(), false);
            ADD_FAILURE() << "init succeeded";
        } catch (const qb::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("[CU_FFTCalculator] the row kernel transforms rows of 512 points only",
                                                  0),
                      0u)
                << e.what();
        }
        EXPECT_TRUE(driver.loadedModules.empty());
        EXPECT_TRUE(driver.launches.empty());
    }
}

}  // namespace
