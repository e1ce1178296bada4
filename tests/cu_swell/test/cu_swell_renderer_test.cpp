// The CUDA back end feeding the ocean renderer in a real OpenGL context (under an X server)
// without interop, over the recording fake driver: a stand-in for the device writes each
// step's images, and the textures and the drawn picture follow them.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cu_swell_calculator.h"
#include "cudaw/cudaw.h"
#include "ocean_renderer/ocean_renderer.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/testing/fake_cuda_driver.h"
#include "ocean_testing/draw_frame.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/testing/pictures.h"
#include "qb/testing/temp_folder.h"

namespace {

using qb_cu_testing::FakeLaunch;

constexpr int kN = 512;
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Everything is prepared in the constructor body, after the members have been built in declaration
// order: the OpenGL context first, and the fake driver before the calculator that uses it.
class CuOceanGL : public ::testing::Test {
protected:
    CuOceanGL()
    {
        renderer.setApiVersions(qb::ApiVersion{4, 1}, qb::ApiVersion{3, 0});
        renderer.setup(kWidth, kHeight);
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        // The calculator is given the renderer's own textures, so the renderer is set up before
        // this.
        calculator.setTextures(renderer.displacementTexture(), renderer.normalTexture());
        calculator.initSpectrum(kN);
        calculator.init(*environment->currentContext(), false);
        // Installed last, because the executor reaches into the calculator's images, which should
        // exist by the time it handles a launch.
        driver.executor = [this](const FakeLaunch& launch) { return writeImages(launch); };
    }
    ~CuOceanGL() override
    {
        qb::cu::Environment::instance()->releaseContexts();
        qb::cu::Environment::release();
    }

    // The height map launch writes a wave of the step's time into the displacement image,
    // the normal map launch its normals.
    CUresult writeImages(const FakeLaunch& launch)
    {
        // The time is the seventh argument of generateSpectrum, held as raw bytes. It is kept for
        // the two image launches, so they must come after it within a step; other kernels just
        // report success.
        if (launch.function == "generateSpectrum") std::memcpy(&time, launch.arguments.at(6).data(), sizeof(float));
        if (launch.function == "updateHeightMap") return fill(calculator.displacementImage(), wave(time));
        if (launch.function == "updateNormalMap") return fill(calculator.normalImage(), normals(time));
        return CUDA_SUCCESS;
    }
    // Height goes into the second channel and depends on x alone. One period is 2 pi / 0.05, about
    // 126 texels, so roughly four waves cross the 512 texels.
    static std::vector<float> wave(float t)
    {
        std::vector<float> pixels(std::size_t(kN) * kN * 4, 0.0f);
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) pixels[(std::size_t(y) * kN + x) * 4 + 1] = 40.0f * std::sin(0.05f * x + 3.0f * t);
        return pixels;
    }
    // The wave's normals: (-slope, 1, 0), normalised.
    static std::vector<float> normals(float t)
    {
        std::vector<float> pixels(std::size_t(kN) * kN * 4, 0.0f);
        for (int y = 0; y < kN; ++y)
            for (int x = 0; x < kN; ++x) {
                // The derivative of the wave along x: 40 * 0.05 = 2. At x = 0 and t = 0 the slope
                // is 2 and the length about 2.236, giving the normal (-0.894, 0.447, 0).
                const float slope = 2.0f * std::cos(0.05f * x + 3.0f * t);
                const float length = std::sqrt(slope * slope + 1.0f);
                float* n = &pixels[(std::size_t(y) * kN + x) * 4];
                n[0] = -slope / length;
                n[1] = 1.0f / length;
            }
        return pixels;
    }
    // Copies tightly packed host rows into the image's array. The result is handed back as the
    // launch's own, so a failed copy shows up as a failed launch.
    static CUresult fill(const qb::cu::Image2D* image, const std::vector<float>& pixels)
    {
        // Zeroing the structure sets the offsets and pitches to zero, so the copy starts at the
        // first texel and takes the rows as contiguous.
        CUDA_MEMCPY2D copy{};
        copy.srcMemoryType = CU_MEMORYTYPE_HOST;
        copy.srcHost = pixels.data();
        copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.dstArray = image->array;
        // Four floats of four bytes make 16 bytes a texel, so a row is 512 * 16 = 8192 bytes.
        copy.WidthInBytes = std::size_t(kN) * 16;
        copy.Height = kN;
        return cudaw::cuMemcpy2D(&copy);
    }

    std::vector<std::uint8_t> drawFrame(float t)
    {
        return ocean_testing::drawFrame(calculator, renderer, t, kWidth, kHeight);
    }

    qb::testing::GLTestContext gl{qb::testing::GLTestContext::DESKTOP_45, kWidth, kHeight};
    qb::testing::StagedReadPath data;
    qb_cu_testing::FakeCudaDriver driver;
    qb::gl::FFTRenderer renderer;
    qb::CmwcRandom random;
    CU_FFTCalculator calculator{random};
    float time = 0.0f;
    qb::testing::TempFolder pictures{"cu_swell pictures"};
};

// Without interop, syncImages is what carries the images to the textures, so it follows compute.
// The floats should arrive unchanged, hence exact equality, and the second time shows that the
// first step's contents are replaced.
TEST_F(CuOceanGL, WithoutInteropTheTexturesReceiveEachStepsImages)
{
    std::vector<float> texture(std::size_t(kN) * kN * 4, 0.0f);
    for (float t : {0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        calculator.compute(t);
        calculator.syncImages();
        renderer.displacementTexture()->read(texture.data());
        EXPECT_EQ(texture, wave(t));
        renderer.normalTexture()->read(texture.data());
        EXPECT_EQ(texture, normals(t));
    }
    // OpenGL holds an error flag until it is read, so one check at the end also covers the calls
    // before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Between times 0 and 0.5 the wave's phase moves by 1.5 radians, which is a shift of 30 texels.
// The repeated frame at time 0 rules out that the picture changes from one drawing to the next by
// itself.
TEST_F(CuOceanGL, WithoutInteropTheDrawnPictureMovesWithTheSimulation)
{
    const std::vector<std::uint8_t> first = drawFrame(0.0f);
    const std::vector<std::uint8_t> again = drawFrame(0.0f);
    const std::vector<std::uint8_t> later = drawFrame(0.5f);
    std::size_t changed = 0;
    // Steps through four-byte pixels and counts those whose colour differs, leaving the fourth
    // byte out.
    for (std::size_t i = 0; i < first.size(); i += 4)
        if (first[i] != later[i] || first[i + 1] != later[i + 1] || first[i + 2] != later[i + 2]) ++changed;
    EXPECT_EQ(first, again) << "the same time draws the same picture";
    // More than a tenth of the picture must change: 320 * 180 = 57600 pixels, so over 5760.
    EXPECT_GT(changed, first.size() / 4 / 10);
    // The checks above are not fatal, so the pictures are saved even when one of them fails.
    for (const auto& frame : {std::make_pair("first", &first), std::make_pair("later", &later)})
        qb::testing::savePicture(*frame.second, kWidth, kHeight, pictures.path(),
                                 std::string("cu_swell_host_copy_") + frame.first + ".png", true);
}

}  // namespace
